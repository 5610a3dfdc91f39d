/*
 * Plays queued commands into a ScriptTarget as the program polls. The queue is filled at
 * construction or, for a live script, by receive(), which moves text from the feed through the
 * parser. poll() takes new text, runs the shots that are due, then at most one step of another
 * command. Delays count from referenceMs_, the time the last step ran.
 */
#include "machine/input/script_player.h"

#include <utility>

namespace machine::input {

using Kind = ScriptCommand::Kind;

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands)
    : commands_(std::make_move_iterator(commands.begin()),
                std::make_move_iterator(commands.end())) {}

ScriptPlayer::ScriptPlayer(std::unique_ptr<ScriptFeed> feed, std::function<void()> arrived)
    : feed_(std::move(feed)) {
    feed_->start(std::move(arrived));
}

int ScriptPlayer::pendingLine() const { return commands_.empty() ? 0 : commands_.front().line; }

std::optional<std::uint64_t> ScriptPlayer::nextDueMs() const {
    if (commands_.empty()) return std::nullopt;
    // Between click steps the reference is the last step's time, so the next step counts as due
    // already.
    if (clickStep_ > 0) return referenceMs_;
    return referenceMs_ + commands_.front().delayMs;
}

// Nothing more is played, and nothing more of a live script is read.
void ScriptPlayer::stop() {
    commands_.clear();
    clickStep_ = 0;
    feed_.reset();
}

void ScriptPlayer::receive(ScriptTarget& target) {
    // A full queue leaves further text with the feed until polls have drained some commands.
    if (!feed_ || commands_.size() >= kMaxQueuedCommands) return;
    ScriptFeed::Arrival arrival = feed_->take();
    parser_.add(arrival.text);
    if (arrival.ended && !arrival.error) parser_.end();
    for (ScriptCommand& command : parser_.takeCommands()) commands_.push_back(std::move(command));
    if (parser_.error() || arrival.error) {
        // A malformed line is reported in preference to a feed error, which has no line number and
        // gives 0.
        const ScriptError error =
            parser_.error() ? *parser_.error() : ScriptError{0, *arrival.error};
        stop();
        target.scriptFailed(error);
        return;
    }
    if (parser_.ended()) feed_.reset();
}

void ScriptPlayer::awaitText(int ms) {
    if (waitingForText()) feed_->await(ms);
}

bool ScriptPlayer::due(std::uint64_t nowMs) const {
    // The steps of a click after the first follow at the next polls, without waiting.
    if (clickStep_ > 0) return true;
    // Reads the front command, so the queue must not be empty; the callers check that first.
    return nowMs >= referenceMs_ + commands_.front().delayMs;
}

void ScriptPlayer::runShots(std::uint64_t nowMs, ScriptTarget& target) {
    while (!commands_.empty() && commands_.front().kind == Kind::kShot && due(nowMs)) {
        const ScriptCommand shot = std::move(commands_.front());
        commands_.pop_front();
        // The next delay counts from when this ran, not from when it was due: due at 100 but run
        // at 130, a following delay of 50 ends at 180.
        referenceMs_ = nowMs;
        target.scriptShot(shot.path, shot.line);
    }
}

void ScriptPlayer::flushShots(std::uint64_t nowMs, ScriptTarget& target) {
    runShots(nowMs, target);
}

void ScriptPlayer::poll(std::uint64_t nowMs, ScriptTarget& target) {
    receive(target);
    runShots(nowMs, target);
    if (commands_.empty() || !due(nowMs)) return;
    const ScriptCommand& command = commands_.front();
    bool done = true;
    switch (command.kind) {
        case Kind::kMove: target.scriptMove(command.x, command.y); break;
        case Kind::kDown: target.scriptButton(command.button, true); break;
        case Kind::kUp: target.scriptButton(command.button, false); break;
        case Kind::kKey: target.scriptKey(command.key); break;
        case Kind::kClose:
            // Empties the queue, so the command reference must not be used after it.
            stop();  // what follows a close never runs
            target.scriptClose();
            return;
        case Kind::kShot: return;  // not due yet; runShots took every due one
        case Kind::kClick:
            // A click takes three polls: step 0 moves, step 1 presses, step 2 releases, and only
            // then is the command removed.
            if (clickStep_ == 0) {
                target.scriptMove(command.x, command.y);
            } else {
                target.scriptButton(command.button, clickStep_ == 1);
            }
            done = ++clickStep_ == 3;
            if (done) clickStep_ = 0;
            break;
    }
    referenceMs_ = nowMs;
    if (done) commands_.pop_front();
}

}  // namespace machine::input
