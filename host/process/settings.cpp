/*
 * Turns the KORVATUN_* variables into a Settings value, without ending the process or printing
 * anything itself. readSettings() looks at each variable in turn through the given environment
 * function, keeps the first error and collects warnings beside it. The MIDI value takes two steps:
 * readMidi() decides what it means, then midiWarning() checks whether a value taken as a port name
 * looks like a mistyped keyword.
 */
#include "host/process/settings.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "machine/text/printable.h"

namespace host {

namespace {

// The value goes through printable because it comes from the user and ends up in a message.
std::string quoted(std::string_view name, std::string_view value) {
    return std::string(name) + "='" + machine::text::printable(value) + "'";
}

std::string lowerTrimmed(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t");
    // A value of blanks only has no first character to cut from, so it becomes empty.
    std::string text(first == std::string_view::npos ? "" : value.substr(first, last - first + 1));
    // tolower is undefined for negative values, which a plain char above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The keyword a MIDI value is taken as a port name for, but differs from only in case or spaces
// around it: "None", " none", "FILE:x".
std::optional<std::string> likelyKeyword(std::string_view value) {
    const std::string plain = lowerTrimmed(value);
    for (const char* keyword : {"none", "virtual"}) {
        // An exact "none" or "virtual" does not get here from midiWarning, because readMidi did
        // not make it a port name.
        if (plain == keyword) return std::string(keyword);
    }
    for (const std::string prefix : {"file:", "alsa:", "jack:"}) {
        if (value.substr(0, prefix.size()) == prefix) return std::nullopt;  // as it should be
        if (plain.substr(0, prefix.size()) == prefix) {
            const auto start = value.find_first_not_of(" \t");
            // Only the prefix is corrected; the rest keeps its case, since it may be a path or a
            // port name. " ALSA:Synth" has start 1 and gives "alsa:Synth".
            return prefix + std::string(value.substr(start + prefix.size()));
        }
    }
    return std::nullopt;
}

// Matching is exact, in case and spaces, and whatever fits no keyword becomes a port name. The one
// value refused is "file:" with no path.
std::optional<std::string> readMidi(std::string_view value, MidiChoice& midi) {
    const auto startsWith = [&](std::string_view prefix) {
        return value.substr(0, prefix.size()) == prefix;
    };
    if (value.empty()) {
        midi.kind = MidiChoice::Kind::kDefault;
    } else if (value == "none") {
        midi.kind = MidiChoice::Kind::kNone;
    } else if (value == "virtual") {
        midi.kind = MidiChoice::Kind::kVirtual;
    } else if (startsWith("file:")) {
        midi.kind = MidiChoice::Kind::kFile;
        midi.value = std::string(value.substr(5));
        if (midi.value.empty()) {
            return quoted("KORVATUN_MIDI", value) + " names no file: use file:PATH";
        }
    } else if (startsWith("alsa:") || startsWith("jack:")) {
        midi.api = startsWith("alsa:") ? MidiChoice::Api::kAlsa : MidiChoice::Api::kJack;
        midi.value = std::string(value.substr(5));
        // A bare "alsa:" means the automatic choice on that service alone, while "jack:synth"
        // looks for a port named synth there.
        midi.kind = midi.value.empty() ? MidiChoice::Kind::kDefault : MidiChoice::Kind::kName;
    } else {
        midi.kind = MidiChoice::Kind::kName;
        midi.value = std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> midiWarning(std::string_view value, const MidiChoice& midi) {
    // Only a port name can be a misspelt keyword; the other kinds were recognised as written.
    if (midi.kind != MidiChoice::Kind::kName) return std::nullopt;
    const auto keyword = likelyKeyword(value);
    if (!keyword) return std::nullopt;
    return quoted("KORVATUN_MIDI", value) + " is taken as a port name; did you mean '" +
           machine::text::printable(*keyword) + "'?";
}

}  // namespace

SettingsResult readSettings(const Environment& environment) {
    SettingsResult result;
    Settings& s = result.settings;
    // An unset variable and an empty one are treated alike, so both leave the default in place.
    const auto get = [&](const char* name) -> std::string_view {
        const char* value = environment(name);
        return value ? std::string_view(value) : std::string_view();
    };
    const auto fail = [&](std::string message) {
        // Later errors are dropped, so the user is told of the first bad setting in the order read
        // here.
        if (!result.error) result.error = std::move(message);
    };

    if (const auto v = get("KORVATUN_DISPLAY"); v == "headless") {
        s.display = DisplayKind::kHeadless;
    } else if (!v.empty() && v != "window") {
        fail(quoted("KORVATUN_DISPLAY", v) + " is not a display: use window or headless");
    }

    if (const auto v = get("KORVATUN_SCALE"); !v.empty()) {
        int scale = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), scale);
        // The end must be reached as well, or "2x" would pass as 2. A number too large for int
        // sets ec, and "-1" parses but falls below 1.
        if (ec != std::errc{} || end != v.data() + v.size() || scale < 1 || scale > kMaxScale) {
            fail(quoted("KORVATUN_SCALE", v) + " is not a scale: use a whole number from 1 to " +
                 std::to_string(kMaxScale));
        } else {
            s.scale = scale;
        }
    }

    if (const auto v = get("KORVATUN_FULLSCREEN"); v == "1") {
        s.fullscreen = true;
    } else if (!v.empty() && v != "0") {
        fail(quoted("KORVATUN_FULLSCREEN", v) + " is not allowed: use 0 or 1");
    }

    if (const auto error = readMidi(get("KORVATUN_MIDI"), s.midi)) fail(*error);
    // A doubtful name is only warned about, because a port may really be called "None".
    if (const auto warning = midiWarning(get("KORVATUN_MIDI"), s.midi)) {
        result.warnings.push_back(*warning);
    }

    // Taken as it stands; whether the script can be read is found out when it is loaded.
    s.scriptPath = std::string(get("KORVATUN_SCRIPT"));

    if (const auto v = get("KORVATUN_TRACE"); v == "1") {
        s.trace = true;
    } else if (!v.empty() && v != "0") {
        fail(quoted("KORVATUN_TRACE", v) + " is not allowed: use 1 to trace, or 0");
    }
    return result;
}

}  // namespace host
