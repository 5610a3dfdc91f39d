/*
 * Turns a close request into alternating button states and keys. After start(), mousePoll()
 * records whether it just released the left button, and the next keyPoll() uses up that record to
 * choose its key.
 */
#include "machine/input/close_sequence.h"

#include "pc/mouse_calls.h"

namespace machine::input {

void CloseSequence::start(KeyboardBuffer& keyboard) {
    if (closing_) return;
    closing_ = true;
    keyboard.clear();
    lastPollReleased_ = false;
}

void CloseSequence::mousePoll(MouseDriver& mouse) {
    const bool press = (mouse.buttons() & pc::mouse::button::kLeft) == 0;
    mouse.setButtons(press ? pc::mouse::button::kLeft : 0);
    lastPollReleased_ = !press;
}

void CloseSequence::keyPoll(KeyboardBuffer& keyboard, bool mousePresent) {
    const bool afterRelease = lastPollReleased_;
    // Used up even when a key is already waiting, so only the first key poll after a release sees
    // it.
    lastPollReleased_ = false;
    if (keyboard.keyWaiting()) return;
    int key = 0;
    if (!mousePresent) {
        lastKeyWasOther_ = !lastKeyWasOther_;
        key = lastKeyWasOther_ ? gesture_.keyOtherwise : gesture_.keyAfterRelease;
    } else {
        key = afterRelease ? gesture_.keyAfterRelease : gesture_.keyOtherwise;
    }
    if (key != 0) keyboard.press(key);
}

}  // namespace machine::input
