#include "host/process/settings.h"

#include <charconv>
#include <string_view>

namespace host {

namespace {

std::string quoted(std::string_view name, std::string_view value) {
    return std::string(name) + "='" + std::string(value) + "'";
}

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
        midi.kind = midi.value.empty() ? MidiChoice::Kind::kDefault : MidiChoice::Kind::kName;
    } else {
        midi.kind = MidiChoice::Kind::kName;
        midi.value = std::string(value);
    }
    return std::nullopt;
}

}  // namespace

SettingsResult readSettings(const Environment& environment) {
    SettingsResult result;
    Settings& s = result.settings;
    const auto get = [&](const char* name) -> std::string_view {
        const char* value = environment(name);
        return value ? std::string_view(value) : std::string_view();
    };
    const auto fail = [&](std::string message) {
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
        if (ec != std::errc{} || end != v.data() + v.size() || scale < 1 || scale > kMaxScale) {
            fail(quoted("KORVATUN_SCALE", v) + " is not a scale: use a whole number from 1 to " + std::to_string(kMaxScale));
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

    s.scriptPath = std::string(get("KORVATUN_SCRIPT"));

    if (const auto v = get("KORVATUN_TRACE"); v == "1") {
        s.trace = true;
    } else if (!v.empty() && v != "0") {
        fail(quoted("KORVATUN_TRACE", v) + " is not allowed: use 1 to trace, or 0");
    }
    return result;
}

}  // namespace host
