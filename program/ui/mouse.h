#pragma once

#include <cstdint>

// The program's one handle on the mouse driver. Show and hide are not counted here: the
// driver's own counter applies, so every hide() is matched by one show(). With no driver
// every call is harmless and status() reports -1 for everything.
class Mouse {
public:
    // Resets the driver.
    Mouse();

    // Resets the driver (which leaves the pointer hidden) and, when it answers, sets the
    // pointer's range to the whole graphics screen.
    void reset();
    void show();
    void hide();
    // Position in screen pixels; buttons: bit 0 left, bit 1 right, bit 2 middle.
    void status(std::int16_t& x, std::int16_t& y, std::int16_t& buttons);
    void setPosition(std::int16_t x, std::int16_t y);
    void setRange(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
    std::int16_t isPresent() const { return present; }

private:
    std::int16_t present;
};

extern Mouse mouse;
