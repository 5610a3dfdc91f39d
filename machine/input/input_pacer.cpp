#include "machine/input/input_pacer.h"

namespace machine::input {

bool InputPacer::takeHeldButtonChange() {
    if (!buttonChangeHeld_) return false;
    buttonChangeHeld_ = false;
    inputThisPoll_ = true;
    return true;
}

int InputPacer::waitMs(bool closing, bool scriptPlaying) const {
    if (inputLastPoll_ || closing) return 0;
    return scriptPlaying ? kScriptPaceMs : kIdleWaitMs;
}

}  // namespace machine::input
