/*
 * Emulates a mouse driver called through registers: call() picks the function from AX and answers
 * in the same registers. The device position is stored raw, and the reported position is derived
 * from it by clamping whenever the device moves, the range changes or the driver is reset.
 */
#include "machine/input/mouse_driver.h"

#include <algorithm>
#include <utility>

#include "machine/video/framebuffer.h"

namespace machine::input {

namespace {

// Positions and ranges may be negative: register FFFF hex becomes -1, not 65535.
int asSigned(std::uint16_t value) { return static_cast<std::int16_t>(value); }
std::uint16_t asRegister(int value) { return static_cast<std::uint16_t>(value); }

}  // namespace

void MouseDriver::reset() {
    counter_ = -1;
    minX_ = 0;
    maxX_ = pc::screen::kWidth - 1;
    minY_ = 0;
    maxY_ = pc::screen::kHeight - 1;
    clampPosition();
}

void MouseDriver::clampPosition() {
    // The raw position survives a narrow range: with the device at 500 and a range of 0 to 300, x
    // is 300, and widening the range to 0 to 639 brings it back to 500.
    x_ = std::clamp(deviceX_, minX_, maxX_);
    y_ = std::clamp(deviceY_, minY_, maxY_);
}

void MouseDriver::moveTo(int x, int y) {
    deviceX_ = x;
    deviceY_ = y;
    clampPosition();
}

void MouseDriver::setButtons(int buttons) { buttons_ = buttons & 7; }

void MouseDriver::call(pc::mouse::Registers& r) {
    if (!present_) {
        if (r.ax == pc::mouse::function::kReset) r.ax = 0;
        return;
    }
    switch (r.ax) {
        case pc::mouse::function::kReset:
            reset();
            r.ax = pc::mouse::kDriverInstalled;
            r.bx = 3;  // buttons on the device
            break;
        // Capped at 0, so an extra show cannot cancel a later hide.
        case pc::mouse::function::kShow: counter_ = std::min(counter_ + 1, 0); break;
        case pc::mouse::function::kHide:
            // A floor keeps a runaway caller from wrapping the counter.
            counter_ = std::max(counter_ - 1, -32768);
            break;
        case pc::mouse::function::kStatus:
            r.bx = asRegister(buttons_);
            r.cx = asRegister(x_);
            r.dx = asRegister(y_);
            break;
        case pc::mouse::function::kSetPosition: moveTo(asSigned(r.cx), asSigned(r.dx)); break;
        case pc::mouse::function::kSetHorizontalRange:
            // Takes the two bounds in either order, since std::clamp needs the low one first.
            minX_ = std::min(asSigned(r.cx), asSigned(r.dx));
            maxX_ = std::max(asSigned(r.cx), asSigned(r.dx));
            clampPosition();
            break;
        case pc::mouse::function::kSetVerticalRange:
            minY_ = std::min(asSigned(r.cx), asSigned(r.dx));
            maxY_ = std::max(asSigned(r.cx), asSigned(r.dx));
            clampPosition();
            break;
        default: break;
    }
}

}  // namespace machine::input
