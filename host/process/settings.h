#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class DisplayKind { kWindow, kHeadless };

// Which MIDI output to open.
struct MidiChoice {
    enum class Kind {
        kDefault,  // a port named like an MT-32, else the first that is not a "through" port
        kName,     // the port whose name matches `value`
        kVirtual,  // a virtual output port other programs connect to
        kFile,     // raw bytes to the file, FIFO or device at `value`
        kNone,     // no MIDI interface at all
    };
    enum class Api { kAny, kAlsa, kJack };

    Kind kind = Kind::kDefault;
    Api api = Api::kAny;
    std::string value;
};

struct Settings {
    DisplayKind display = DisplayKind::kWindow;
    std::optional<int> scale;  // 1..8; none: the largest that fits the desktop
    bool fullscreen = false;
    MidiChoice midi;
    std::string scriptPath;  // empty: no script
    bool trace = false;
};

inline constexpr int kMaxScale = 8;

// Looks a variable up; null when it is not set.
using Environment = std::function<const char*(const char* name)>;

struct SettingsResult {
    Settings settings;
    // One line naming the variable, its value and what is allowed, for the first bad value.
    std::optional<std::string> error;
    // Values taken as they stand that look like a slip (a keyword in the wrong case, say).
    std::vector<std::string> warnings;
};

// Reads the KORVATUN_* variables. A variable set to the empty string counts as not set.
SettingsResult readSettings(const Environment& environment);

}  // namespace host
