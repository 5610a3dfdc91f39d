/*
 * Decides from the front of the queue and the result of the last poll whether a poll takes input
 * or sleeps.
 */
#include "machine/input/input_pacer.h"

namespace machine::input {

void InputPacer::arrive(const InputEvent& event) {
    queue_.push_back(event);
    inputThisPoll_ = true;
}

bool InputPacer::canTake(Poll poll) const {
    if (queue_.empty()) return false;
    // A button change at the front holds back a key poll even when keys are queued behind it.
    return poll == Poll::kMouse || queue_.front().kind != InputEvent::Kind::kButton;
}

int InputPacer::waitMs(Poll poll, bool closing, bool scriptPlaying) const {
    if (inputLastPoll_ || closing || canTake(poll)) return 0;
    return scriptPlaying ? kScriptPaceMs : kIdleWaitMs;
}

}  // namespace machine::input
