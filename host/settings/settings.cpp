/*
 * Checks the text of each setting and merges what several sources give into one Settings. A source
 * hands its values to SourceRead::take, which has readSetting parse them into optional fields and
 * gathers problems and warnings instead of stopping at the first. layered then picks a value per
 * setting from the sources, and SourceRead::error decides which problem still matters once higher
 * sources are known. readSettings runs this path for the environment alone.
 */
#include "host/settings/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "machine/text/printable.h"
#include "machine/text/spaces.h"

namespace host {

using machine::text::withoutSurroundingSpaces;

namespace {

std::string quoted(std::string_view label, std::string_view value) {
    return std::string(label) + "='" + machine::text::printable(value) + "'";
}

// Keywords are ASCII: their case is ASCII's.
std::string asciiLower(std::string_view value) {
    std::string text(value);
    // The cast matters: std::tolower is undefined for a negative char other than EOF, which a
    // UTF-8 byte in a port name can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

constexpr std::string_view kMidiPrefixes[] = {"file:", "alsa:", "jack:"};

// The keyword a MIDI value (without the spaces around it) is taken as a port name for, but
// differs from only in case: "None", "FILE:x".
std::optional<std::string> likelyKeyword(std::string_view value) {
    // The two bare keywords match here even when their case is right, so the caller must ask only
    // about a value already taken as a port name.
    const std::string plain = asciiLower(value);
    for (const char* keyword : {"none", "virtual"}) {
        if (plain == keyword) return std::string(keyword);
    }
    for (const std::string_view prefix : kMidiPrefixes) {
        if (value.starts_with(prefix)) return std::nullopt;  // as it should be
        if (plain.starts_with(prefix)) {
            // The rest is cut from value, not from the lowered copy, so a path keeps its case:
            // "FILE: /Tmp/A" suggests "file:/Tmp/A".
            return std::string(prefix) +
                   std::string(withoutSurroundingSpaces(value.substr(prefix.size())));
        }
    }
    return std::nullopt;
}

std::optional<bool> zeroOrOne(std::string_view value) {
    if (value == "1") return true;
    if (value == "0") return false;
    return std::nullopt;
}

}  // namespace

// A bad 0-or-1 or MIDI value clears what `values` held for that setting; a bad display, scale,
// script or map leaves the earlier one in place.
SettingRead readSetting(Setting setting, std::string_view value, std::string_view label,
                        SettingValues& values) {
    SettingRead read;
    const auto fail = [&](const std::string& why) {
        read.error = quoted(label, value) + " " + why;
    };
    switch (setting) {
        case Setting::kDisplay:
            if (value == "window") {
                values.display = DisplayKind::kWindow;
            } else if (value == "headless") {
                values.display = DisplayKind::kHeadless;
            } else {
                fail("is not a display: use window or headless");
            }
            break;
        case Setting::kScale: {
            int scale = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), scale);
            // from_chars stops at the first character it cannot use, so the end is checked too:
            // "4x" parses as 4 but stops before the x. Empty text, a leading space or '+', and a
            // number too large for int fail as well, while "-1" and "9" parse and fall to the
            // range test.
            if (ec != std::errc{} || end != value.data() + value.size() || scale < 1 ||
                scale > kMaxScale) {
                fail("is not a scale: use a whole number from 1 to " + std::to_string(kMaxScale));
            } else {
                values.scale = scale;
            }
            break;
        }
        case Setting::kFullscreen:
            values.fullscreen = zeroOrOne(value);
            if (!values.fullscreen) fail("is not allowed: use 0 or 1");
            break;
        case Setting::kLine:
            values.line = zeroOrOne(value);
            if (!values.line) fail("is not allowed: use 0 or 1");
            break;
        case Setting::kMidi:
            values.midi = midiChoiceOf(value);
            if (!values.midi) {
                fail("names no file: use file:PATH");
                break;
            }
            values.midiNamedBy = std::string(label);
            // The value stays a port name even when it draws the warning, since a port may really
            // be called that.
            if (values.midi->kind == MidiChoice::Kind::kName) {
                if (const auto keyword = likelyKeyword(withoutSurroundingSpaces(value))) {
                    read.warning = quoted(label, value) +
                                   " is taken as a port name; did you mean '" +
                                   machine::text::printable(*keyword) + "'?";
                }
            }
            break;
        case Setting::kScript:
            if (value.empty()) {
                fail("names no script: use the path of one");
            } else {
                values.scriptPath = std::string(value);
                values.scriptNamedBy = std::string(label);
            }
            break;
        case Setting::kTrace:
            values.trace = zeroOrOne(value);
            if (!values.trace) fail("is not allowed: use 1 to trace, or 0");
            break;
        case Setting::kMap:
            if (value == "gm") {
                values.map = ProgramMapKind::kGeneralMidi;
            } else if (value == "mt32") {
                values.map = ProgramMapKind::kMt32;
            } else {
                fail("is not a map: use gm (General MIDI) or mt32 (the MT-32's own numbers)");
            }
            break;
        case Setting::kAudition:
            values.audition = zeroOrOne(value);
            if (!values.audition) fail("is not allowed: use 0 or 1");
            break;
        case Setting::kRemember:
            values.remember = zeroOrOne(value);
            if (!values.remember) fail("is not allowed: use 0 or 1");
            break;
    }
    return read;
}

// Each setting is settled separately, so one source can give the scale and another the display.
// The pointers must not be null. listMidi, exportSetup and settingsFile are not layered and keep
// their defaults here.
Settings layered(const std::vector<const SettingValues*>& highestFirst) {
    Settings s;
    const auto take = [&](auto member, auto& into) -> const SettingValues* {
        for (const SettingValues* source : highestFirst) {
            // Tests whether the optional is set, not what it holds: a false from --no-line ends
            // the search, even if KORVATUN_LINE=1 lies below it.
            if (const auto& value = source->*member) {
                into = *value;
                return source;
            }
        }
        return nullptr;
    };
    take(&SettingValues::display, s.display);
    take(&SettingValues::scale, s.scale);
    take(&SettingValues::fullscreen, s.fullscreen);
    take(&SettingValues::line, s.line);
    // The origin and label must come from the source that won, or messages would blame the wrong
    // one. When no source sets MIDI they stay kDefault and empty.
    if (const SettingValues* source = take(&SettingValues::midi, s.midi)) {
        s.midiFrom = source->from;
        s.midiNamedBy = source->midiNamedBy;
    }
    if (const SettingValues* source = take(&SettingValues::scriptPath, s.scriptPath)) {
        s.scriptNamedBy = source->scriptNamedBy;
    }
    take(&SettingValues::trace, s.trace);
    take(&SettingValues::map, s.map);
    take(&SettingValues::audition, s.audition);
    take(&SettingValues::remember, s.remember);
    return s;
}

// A new Setting needs a case here: without one it would count as unset, and a bad value of it
// could not be overruled by a higher source.
bool sets(const SettingValues& values, Setting setting) {
    switch (setting) {
        case Setting::kDisplay: return values.display.has_value();
        case Setting::kScale: return values.scale.has_value();
        case Setting::kFullscreen: return values.fullscreen.has_value();
        case Setting::kLine: return values.line.has_value();
        case Setting::kMidi: return values.midi.has_value();
        case Setting::kScript: return values.scriptPath.has_value();
        case Setting::kTrace: return values.trace.has_value();
        case Setting::kMap: return values.map.has_value();
        case Setting::kAudition: return values.audition.has_value();
        case Setting::kRemember: return values.remember.has_value();
    }
    return false;
}

void SourceRead::take(Setting setting, std::string_view value, std::string_view label) {
    const SettingRead read = readSetting(setting, value, label, values);
    if (read.error) problems.push_back({setting, *read.error});
    if (read.warning) warnings.push_back(*read.warning);
}

// Records the line without a setting, which keeps error() from overruling it. Ending the reading
// is up to the caller.
void SourceRead::stop(std::string line) { problems.push_back({std::nullopt, std::move(line)}); }

std::optional<std::string> SourceRead::error(const std::vector<const SettingValues*>& above) const {
    for (const Problem& problem : problems) {
        // With KORVATUN_SCALE=9 and a good --scale 2 above it, the environment's problem is passed
        // over. A higher source whose own scale was bad has none set, so it overrules nothing. The
        // test of problem.setting comes first because the lambda dereferences it.
        const bool overruled =
            problem.setting && std::any_of(above.begin(), above.end(), [&](const auto* source) {
                return sets(*source, *problem.setting);
            });
        if (!overruled) return problem.line;
    }
    return std::nullopt;
}

SourceRead readEnvironment(const Environment& environment) {
    SourceRead source;
    source.values.from = SettingFrom::kEnvironment;
    // Problems are found in the table's order, so a bad KORVATUN_MIDI is reported ahead of a bad
    // KORVATUN_SCALE.
    for (const SettingNames& names : kSettingNames) {
        const char* value = environment(names.variable);
        // Skipping empty text here matters, as readSetting would refuse it for most settings and
        // take it as a choice for MIDI.
        if (value && *value != '\0') source.take(names.setting, value, names.variable);
    }
    return source;
}

SettingsResult readSettings(const Environment& environment) {
    const SourceRead source = readEnvironment(environment);
    // Nothing lies above the environment here, so its first problem stands; the settings are
    // filled in even then, and a caller must look at the error first.
    return {layered({&source.values}), source.error(), source.warnings};
}

}  // namespace host
