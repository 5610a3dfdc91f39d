#include "machine/input/script_player.h"

#include <utility>

namespace machine::input {

using Kind = ScriptCommand::Kind;

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands) : commands_(std::move(commands)) {}

int ScriptPlayer::pendingLine() const { return finished() ? 0 : commands_[next_].line; }

std::optional<std::uint64_t> ScriptPlayer::nextDueMs() const {
    if (finished()) return std::nullopt;
    if (clickStep_ > 0) return referenceMs_;
    return referenceMs_ + commands_[next_].delayMs;
}

bool ScriptPlayer::due(std::uint64_t nowMs) const {
    // The steps of a click after the first follow at the next polls, without waiting.
    if (clickStep_ > 0) return true;
    return nowMs >= referenceMs_ + commands_[next_].delayMs;
}

void ScriptPlayer::runShots(std::uint64_t nowMs, ScriptTarget& target) {
    while (!finished() && commands_[next_].kind == Kind::kShot && due(nowMs)) {
        target.scriptShot(commands_[next_].path, commands_[next_].line);
        referenceMs_ = nowMs;
        ++next_;
    }
}

void ScriptPlayer::flushShots(std::uint64_t nowMs, ScriptTarget& target) {
    runShots(nowMs, target);
}

void ScriptPlayer::poll(std::uint64_t nowMs, ScriptTarget& target) {
    runShots(nowMs, target);
    if (finished() || !due(nowMs)) return;
    const ScriptCommand& command = commands_[next_];
    bool done = true;
    switch (command.kind) {
        case Kind::kMove: target.scriptMove(command.x, command.y); break;
        case Kind::kDown: target.scriptButton(command.button, true); break;
        case Kind::kUp: target.scriptButton(command.button, false); break;
        case Kind::kKey: target.scriptKey(command.key); break;
        case Kind::kClose:
            target.scriptClose();
            next_ = commands_.size();  // what follows a close never runs
            return;
        case Kind::kShot: return;  // not due yet; runShots took every due one
        case Kind::kClick:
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
    if (done) ++next_;
}

}  // namespace machine::input
