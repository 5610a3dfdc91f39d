#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
    // A live script's malformed line has arrived, or its text could not be read further (line
    // 0): the script is over, and nothing of it runs any more.
    virtual void scriptFailed(const ScriptError& error) = 0;
};

// The text of a script that arrives while the program runs, as a pipe's does.
class ScriptFeed {
public:
    struct Arrival {
        std::string text;                  // what has arrived since the last take
        bool ended = false;                // the text is over: nothing more will come
        std::optional<std::string> error;  // why the text could not be read further
    };

    virtual ~ScriptFeed() = default;
    // Starts reading. `arrived` is called, from any thread, whenever there is something new to
    // take, so that a wait for input can end at once.
    virtual void start(std::function<void()> arrived) = 0;
    // What has arrived since the last take; never waits.
    virtual Arrival take() = 0;
    // Waits up to `ms` for something new to take; returns at once when there is.
    virtual void await(int ms) = 0;
};

// Plays a script as the program asks for input. Each command is due once the milliseconds of
// the waits before it have passed since the command before it took effect. At each poll, the
// shots that are due are written, then at most one due input step (a move, a press, a
// release, a key, or one of a click's three steps) takes effect.
//
// A live script's commands are parsed as its text arrives and join the queue as their lines
// are whole; a command whose waits have passed by then is due at once. The script is over when
// its text ends, at its first malformed line, or at a close.
class ScriptPlayer {
public:
    // A whole script, parsed before the program starts.
    explicit ScriptPlayer(std::vector<ScriptCommand> commands);
    // A live script, read from `feed` as it arrives; the feed is started here.
    ScriptPlayer(std::unique_ptr<ScriptFeed> feed, std::function<void()> arrived);

    // Takes what a live script's feed has brought; a malformed line ends the script there, and
    // is told to `target`.
    void receive(ScriptTarget& target);
    // Receives, then plays what is due.
    void poll(std::uint64_t nowMs, ScriptTarget& target);
    // Writes the shots that are due before the next input command; for when the screen is about
    // to go away without another poll.
    void flushShots(std::uint64_t nowMs, ScriptTarget& target);

    bool finished() const { return commands_.empty() && !feed_; }
    // A live script that has nothing to play until more of its text arrives.
    bool waitingForText() const { return commands_.empty() && feed_; }
    // While waitingForText(), waits up to `ms` for more of it; otherwise returns at once.
    void awaitText(int ms);
    // When the next command is due, on the clock poll() is given; nothing when there is none.
    std::optional<std::uint64_t> nextDueMs() const;
    // The line of the first command not yet carried out, or 0 when none is left.
    int pendingLine() const;
    // Whether that command is a click of which some steps have been taken.
    bool pendingStarted() const { return clickStep_ > 0; }

private:
    bool due(std::uint64_t nowMs) const;
    void runShots(std::uint64_t nowMs, ScriptTarget& target);
    void stop();

    std::deque<ScriptCommand> commands_;
    // While more of a live script may arrive.
    std::unique_ptr<ScriptFeed> feed_;
    ScriptParser parser_;
    int clickStep_ = 0;
    std::uint64_t referenceMs_ = 0;
};

// A live script's commands wait here, parsed, for at most about this many before the player
// takes more of its text, so that a writer far ahead of the program is held back by its pipe.
inline constexpr std::size_t kMaxQueuedCommands = 1024;

}  // namespace machine::input
