/*
 * Wraps the mouse driver's register interface: each request loads a function number and arguments,
 * raises the interrupt and reads back the registers. Construction runs a reset, which records in a
 * shared flag whether a driver answered; the other methods test that flag before calling the
 * driver.
 */
#include "ui/mouse.h"

#include "platform/graphics.h"
#include "platform/mouse_driver.h"

namespace {

constexpr std::uint16_t kReset = 0;
constexpr std::uint16_t kShow = 1;
constexpr std::uint16_t kHide = 2;
constexpr std::uint16_t kStatus = 3;
constexpr std::uint16_t kSetPosition = 4;
constexpr std::uint16_t kSetHorizontalRange = 7;
constexpr std::uint16_t kSetVerticalRange = 8;
constexpr std::uint16_t kDriverInstalled = 0xFFFF;

MouseRegisters call(std::uint16_t function, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    MouseRegisters registers{function, 0, cx, dx};
    mouseInterrupt(registers);
    return registers;
}

// Keeps the bit pattern, so -1 travels as 0xFFFF; status() casts the other way.
std::uint16_t reg(std::int16_t value) { return static_cast<std::uint16_t>(value); }

}  // namespace

// Made before every other static object of the program, so that the machine it brings up
// outlives the buttons, whose destructors give their saved backgrounds back to it.
#if defined(__GNUC__)
Mouse mouse __attribute__((init_priority(200)));
#else
Mouse mouse;
#endif

Mouse::Mouse() : present(0) { reset(); }

void Mouse::reset() {
    present = 0;
    if (call(kReset).ax == kDriverInstalled) {
        // Must precede setRange(), which returns early while the flag is zero.
        present = 1;
        setRange(0, 0, static_cast<std::int16_t>(getmaxx()), static_cast<std::int16_t>(getmaxy()));
    }
}

void Mouse::show() {
    if (present) call(kShow);
}

void Mouse::hide() {
    if (present) call(kHide);
}

void Mouse::status(std::int16_t& x, std::int16_t& y, std::int16_t& buttons) {
    if (!present) {
        // Button values are masked to 0..7, so -1 there unambiguously means no driver. Check it
        // before testing bits, since -1 has them all set.
        x = y = buttons = -1;
        return;
    }
    const MouseRegisters r = call(kStatus);
    x = static_cast<std::int16_t>(r.cx);
    y = static_cast<std::int16_t>(r.dx);
    buttons = static_cast<std::int16_t>(r.bx & 7);
}

void Mouse::setPosition(std::int16_t x, std::int16_t y) {
    if (present) call(kSetPosition, reg(x), reg(y));
}

void Mouse::setRange(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!present) return;
    // Each axis takes its own call, minimum in cx and maximum in dx.
    call(kSetHorizontalRange, reg(x1), reg(x2));
    call(kSetVerticalRange, reg(y1), reg(y2));
}
