#pragma once

#include <cstdint>

#include "pc/mouse_calls.h"

namespace machine::input {

// The resident mouse driver: a pointer position kept inside a range, the buttons held, and the
// show/hide counter. The pointer is visible only while the counter is 0; a reset leaves it at
// -1 (hidden), each hide lowers it, each show raises it back towards 0 and never above.
class MouseDriver {
public:
    explicit MouseDriver(bool devicePresent = true) : present_(devicePresent) { reset(); }

    // Carries out one driver call. Unknown functions leave the registers as they were; with no
    // device, a reset answers 0 in AX and every other call does nothing.
    void call(pc::mouse::Registers& registers);

    // What the pointing device reports: an absolute position on the screen and the buttons
    // held (bit 0 left, bit 1 right, bit 2 middle).
    void moveTo(int x, int y);
    void setButtons(int buttons);

    bool devicePresent() const { return present_; }
    bool pointerVisible() const { return present_ && counter_ == 0; }
    int x() const { return x_; }
    int y() const { return y_; }
    int buttons() const { return buttons_; }
    int counter() const { return counter_; }

private:
    void reset();
    void clampPosition();

    bool present_;
    int x_ = 0, y_ = 0;
    int buttons_ = 0;
    int counter_ = -1;
    int minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    int deviceX_ = 0, deviceY_ = 0;
};

}  // namespace machine::input
