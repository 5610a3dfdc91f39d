#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/input/script.h"

namespace machine::input {

// What a script acts on.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;
    virtual void scriptMove(int x, int y) = 0;
    virtual void scriptButton(int button, bool down) = 0;
    virtual void scriptKey(int code) = 0;
    virtual void scriptShot(const std::string& path, int line) = 0;
    virtual void scriptClose() = 0;
};

// Plays a script as the program asks for input. Each command is due once the milliseconds of
// the waits before it have passed since the command before it took effect. At each poll, the
// shots that are due are written, then at most one due input step (a move, a press, a
// release, a key, or one of a click's three steps) takes effect.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptCommand> commands);

    void poll(std::uint64_t nowMs, ScriptTarget& target);
    // Writes the shots that are due before the next input command; for when the screen is about
    // to go away without another poll.
    void flushShots(std::uint64_t nowMs, ScriptTarget& target);

    bool finished() const { return next_ >= commands_.size(); }
    // When the next command is due, on the clock poll() is given; nothing when the script is over.
    std::optional<std::uint64_t> nextDueMs() const;
    // The line of the first command not yet carried out, or 0 when none is left.
    int pendingLine() const;
    // Whether that command is a click of which some steps have been taken.
    bool pendingStarted() const { return clickStep_ > 0; }

private:
    bool due(std::uint64_t nowMs) const;
    void runShots(std::uint64_t nowMs, ScriptTarget& target);

    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    int clickStep_ = 0;
    std::uint64_t referenceMs_ = 0;
};

}  // namespace machine::input
