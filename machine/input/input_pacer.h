#pragma once

namespace machine::input {

// Which of the program's polls sees which input, and when a poll may sleep. The program polls the
// mouse and the keyboard in turn, as DOS programs do; a poll sleeps in the display's wait only
// when the poll before it brought nothing, so that the program has seen the latest input through
// each of its polls first. A button that changes while the program sits in a delay is held back,
// with what comes after it, for the program's next poll, so that a click made during a flash is
// not lost.
class InputPacer {
public:
    // The longest an idle poll sleeps; input, and a request to close, end the sleep at once.
    static constexpr int kIdleWaitMs = 500;
    // While a script plays, polls come often enough for its waits.
    static constexpr int kScriptPaceMs = 10;

    void beginPoll() { inputThisPoll_ = false; }
    // True, once, when a button change held back from a delay is this poll's input: the display
    // is then not asked for more.
    bool takeHeldButtonChange();
    // How long this poll may wait for input.
    int waitMs(bool closing, bool scriptPlaying) const;
    void endPoll() { inputLastPoll_ = inputThisPoll_; }

    void inputArrived() { inputThisPoll_ = true; }
    void buttonChanged() {
        inputThisPoll_ = true;
        buttonChangedInDelay_ = true;
    }

    void beginDelay() { buttonChangedInDelay_ = false; }
    // Once a button has changed in a delay, the rest of the delay takes no input.
    bool delayHasButtonChange() const { return buttonChangedInDelay_; }
    void endDelay() { buttonChangeHeld_ = buttonChangedInDelay_; }

private:
    bool inputThisPoll_ = false;
    bool inputLastPoll_ = false;
    bool buttonChangedInDelay_ = false;
    bool buttonChangeHeld_ = false;
};

}  // namespace machine::input
