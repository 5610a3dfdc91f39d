/*
 * Turns each pointer operation into one mouse interrupt, or two for a range: numbers go in as
 * registers and the answer comes back in them. reset() finds out whether a driver answers and
 * records it in `present`, which the other operations test first, so without a driver only reset()
 * reaches the interrupt.
 */
#include "program/ui/mouse.h"

#include "platform/graphics.h"
#include "platform/mouse_interrupt.h"

namespace {

namespace function = pc::mouse::function;

pc::mouse::Registers call(std::uint16_t number, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    pc::mouse::Registers registers{number, 0, cx, dx};
    mouseInterrupt(registers);
    return registers;
}

// Keeps the bit pattern: -1 travels as 0xFFFF, and the cast in status() turns it back into -1.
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
    if (call(function::kReset).ax == pc::mouse::kDriverInstalled) {
        // Must come before setRange(), which returns at once while `present` is 0.
        present = 1;
        setRange(0, 0, static_cast<std::int16_t>(getmaxx()), static_cast<std::int16_t>(getmaxy()));
    }
}

void Mouse::show() {
    if (present) call(function::kShow);
}

void Mouse::hide() {
    if (present) call(function::kHide);
}

void Mouse::status(std::int16_t& x, std::int16_t& y, std::int16_t& buttons) {
    if (!present) {
        // As a mask, -1 has every button bit set, so compare the whole value before testing single
        // bits.
        x = y = buttons = -1;
        return;
    }
    const pc::mouse::Registers r = call(function::kStatus);
    x = static_cast<std::int16_t>(r.cx);
    y = static_cast<std::int16_t>(r.dx);
    buttons = static_cast<std::int16_t>(r.bx & pc::mouse::button::kAll);
}

void Mouse::setPosition(std::int16_t x, std::int16_t y) {
    if (present) call(function::kSetPosition, reg(x), reg(y));
}

void Mouse::setRange(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!present) return;
    call(function::kSetHorizontalRange, reg(x1), reg(x2));
    call(function::kSetVerticalRange, reg(y1), reg(y2));
}
