#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::input {

// One line of an input script, with the milliseconds of `wait` that stood before it.
struct ScriptCommand {
    enum class Kind { kMove, kDown, kUp, kClick, kKey, kShot, kClose };

    Kind kind = Kind::kClose;
    int x = 0, y = 0;
    int button = 1;  // mouse_button bit
    int key = 0;
    std::string path;
    std::uint64_t delayMs = 0;
    int line = 0;  // 1-based; 0 for the close that ends every script
};

struct ScriptError {
    int line = 0;
    std::string message;
};

struct ParsedScript {
    std::vector<ScriptCommand> commands;  // without an error, always ends with a close
    std::optional<ScriptError> error;     // the first malformed line, if any
};

// Parses a script: one command a line, '#' to the end of the line is a comment, blank lines
// are skipped. The end of the script is a close, after any trailing waits.
ParsedScript parseScript(std::string_view text);

// Screen limits of `move` and `click` coordinates, and of the other numbers a script takes.
inline constexpr int kMaxKeyCode = 255;
inline constexpr std::uint64_t kMaxWaitMs = 86'400'000;  // a day

}  // namespace machine::input
