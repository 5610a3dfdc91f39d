#pragma once

#include "machine/input/keyboard_buffer.h"
#include "machine/input/mouse_driver.h"

namespace machine::input {

// The keys a program takes as "quit", told to the machine by the code that knows the program:
// one for a key poll that comes right after a mouse poll that released the left button (where a
// main loop looks for a key), one for every other key poll (a dialog's wait). 0 offers no key.
struct CloseGesture {
    int keyAfterRelease = 0;
    int keyOtherwise = 0;
};

// How a request to close reaches the program as the input it already understands. Once the
// sequence has started, the keys typed ahead are dropped, input from the user is ignored, each
// mouse status poll turns the left button over (pressed, then released, then pressed...), and
// each key poll that finds no key waiting is given one of the gesture's keys. Without a pointing
// device, where nothing is ever released, the two keys take turns.
class CloseSequence {
public:
    explicit CloseSequence(CloseGesture gesture = {}) : gesture_(gesture) {}

    // The user asked; the sequence starts at the machine's next poll.
    void request() { requested_ = true; }
    bool requested() const { return requested_; }
    void start(KeyboardBuffer& keyboard);
    bool closing() const { return closing_; }

    // At each mouse status poll and each key poll while closing.
    void mousePoll(MouseDriver& mouse);
    void keyPoll(KeyboardBuffer& keyboard, bool mousePresent);

private:
    CloseGesture gesture_;
    bool requested_ = false;
    bool closing_ = false;
    bool lastPollReleased_ = false;
    bool lastKeyWasOther_ = false;
};

}  // namespace machine::input
