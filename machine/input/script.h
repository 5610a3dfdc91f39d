#pragma once

#include <cstddef>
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

// Parses a script as its text arrives, in pieces cut anywhere: a line's command is made as soon
// as its line feed has arrived, so that it can be played before the rest of the script is
// there. Fed the same text, in one piece or in many, it makes what parseScript makes.
class ScriptParser {
public:
    // Parses the lines `text` completes and keeps the start of the next; nothing once there is
    // an error or the text has ended.
    void add(std::string_view text);
    // The text is over: its last line, if no line feed ended it, then the close that ends every
    // script.
    void end();

    // The commands made since the last call, in order.
    std::vector<ScriptCommand> takeCommands();
    // The first malformed line, once it has arrived.
    const std::optional<ScriptError>& error() const { return error_; }
    bool ended() const { return ended_; }

private:
    void completeLine();
    void parseLine(std::string_view line);

    std::vector<ScriptCommand> commands_;
    std::optional<ScriptError> error_;
    bool ended_ = false;
    // The line that has begun to arrive, up to its comment: the rest of it is never kept.
    std::string line_;
    bool inComment_ = false;
    bool lineBegun_ = false;
    int lineNumber_ = 0;  // of the last whole line
    std::uint64_t pendingWaitMs_ = 0;
};

// Screen limits of `move` and `click` coordinates, and of the other numbers a script takes.
inline constexpr int kMaxKeyCode = 255;
inline constexpr std::uint64_t kMaxWaitMs = 86'400'000;  // a day
// The most of a line, before its comment, that a script may have: far more than any command
// needs, and a bound on what a script that never sends a line feed can make the parser keep.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

}  // namespace machine::input
