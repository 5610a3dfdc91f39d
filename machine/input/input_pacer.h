#pragma once

#include <deque>

namespace machine::input {

// One piece of input from the user's devices, as it arrived.
struct InputEvent {
    enum class Kind { kMove, kButton, kKey };
    Kind kind = Kind::kMove;
    int x = 0, y = 0;   // kMove
    int button = 0;     // kButton: a mouse button bit
    bool down = false;  // kButton
    int key = 0;        // kKey
};

// Which of the program's polls sees which input, and when a poll may sleep. Input waits here in
// the order it arrived until a poll takes it: a mouse poll takes everything up to and including
// the first change of a button, a key poll everything before it. So each button change reaches
// the program through a mouse poll of its own, however closely a press and its release follow
// each other (a touchpad's tap) and whatever other polls (the key test, a delay) come between:
// a modal wait that reads the button at each mouse poll sees the press before the release.
//
// A poll may sleep only when nothing it could take is waiting and the poll before it brought
// nothing, so that the program has seen the latest input through each of its polls first.
class InputPacer {
public:
    enum class Poll { kMouse, kKey };

    // The longest an idle poll sleeps; input, and a request to close, end the sleep at once.
    static constexpr int kIdleWaitMs = 500;
    // While a script plays, polls come often enough for its waits.
    static constexpr int kScriptPaceMs = 10;

    void arrive(const InputEvent& event);
    // Whether a poll of this kind would take something now.
    bool canTake(Poll poll) const;
    // Hands the input this poll may see to `apply`, in order.
    template <typename Apply>
    void take(Poll poll, Apply&& apply) {
        while (canTake(poll)) {
            const InputEvent event = queue_.front();
            queue_.pop_front();
            inputThisPoll_ = true;
            apply(event);
            if (event.kind == InputEvent::Kind::kButton) break;
        }
    }

    void beginPoll() { inputThisPoll_ = false; }
    // How long this poll may wait for input.
    int waitMs(Poll poll, bool closing, bool scriptPlaying) const;
    // Input that did not come through the queue (a script's) counts for the poll too.
    void inputArrived() { inputThisPoll_ = true; }
    void endPoll() { inputLastPoll_ = inputThisPoll_; }
    // Neither this poll so far nor the one before it brought anything: the program is idle.
    bool idle() const { return !inputLastPoll_ && !inputThisPoll_; }

private:
    std::deque<InputEvent> queue_;
    bool inputThisPoll_ = false;
    bool inputLastPoll_ = false;
};

}  // namespace machine::input
