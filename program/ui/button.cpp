/*
 * Draws a push button in two looks, keeps the picture beneath it and tells whether a point falls
 * on it. show() captures the background before it draws, and hide() puts it back and drops it, so
 * that a later show() captures afresh. Both looks are drawn between a GraphState save and restore
 * with the pointer hidden, and each records itself in pressed, from which show() chooses the look
 * to draw.
 */
#include "program/ui/button.h"

#include "pc/colors.h"
#include "pc/mouse_calls.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/timer.h"
#include "program/ui/bevel.h"
#include "program/ui/graph_state.h"
#include "program/ui/mouse.h"

namespace {

constexpr unsigned kFlashMs = 150;

}  // namespace

Button::Button()
    : width(40),
      height(17),
      x(0),
      y(0),
      faceColor(pc::color::kLightGrey),
      shadowColor(pc::color::kDarkGrey),
      lightColor(pc::color::kWhite),
      textColor(pc::color::kWhite),
      borderColor(pc::color::kBlack),
      pressed(0),
      label(nullptr),
      under(nullptr) {}

Button::Button(std::int16_t left, std::int16_t top, std::int16_t newWidth, std::int16_t newHeight)
    : Button() {
    x = left;
    y = top;
    width = newWidth;
    height = newHeight;
}

Button::~Button() { freeMemory(under); }

void Button::setSize(std::int16_t newWidth, std::int16_t newHeight) {
    width = newWidth;
    height = newHeight;
}

void Button::setPosition(std::int16_t newX, std::int16_t newY) {
    x = newX;
    y = newY;
}

void Button::setLabel(const char* text) { label = text; }

void Button::setColors(std::int16_t face, std::int16_t shadow, std::int16_t light,
                       std::int16_t text) {
    // Tests the old face colour, so it must stand before faceColor changes. Once text and face
    // match, later calls ignore the text argument: with both blue, a red face and white text give
    // red text.
    textColor = (text == -1 || textColor == faceColor) ? face : text;
    faceColor = face;
    shadowColor = shadow;
    lightColor = light;
}

// A background that cannot be saved is tried again at the next show; the button is drawn
// anyway.
void Button::show() {
    mouse.hide();
    // Captured only while nothing is held, so a repeated show() does not save the button's own
    // picture. Moving the button before hide() would put the old background at the new place.
    if (!under) {
        under = allocateMemory(imagesize(x, y, x + width - 1, y + height - 1));
        if (under) getimage(x, y, x + width - 1, y + height - 1, under);
    }
    mouse.show();
    if (pressed) {
        drawPressed();
    } else {
        drawReleased();
    }
}

void Button::hide() {
    if (!under) return;
    mouse.hide();
    putimage(x, y, under, graphics::kCopyPut);
    freeMemory(under);
    under = nullptr;
    mouse.show();
}

void Button::drawReleased() {
    GraphState state;
    state.save();
    mouse.hide();
    drawFace();
    drawRaisedBevel(static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y + 1),
                    static_cast<std::int16_t>(x + width - 2),
                    static_cast<std::int16_t>(y + height - 2), 2, shadowColor, 1, lightColor);
    drawLabel(0);
    pressed = 0;
    mouse.show();
    state.restore();
}

void Button::drawPressed() {
    GraphState state;
    state.save();
    mouse.hide();
    drawFace();
    // Still in the border colour left by drawFace, these two lines thicken the top and left edges
    // to two pixels; the bevel then starts one pixel further in.
    line(x, y + 1, x + width - 1, y + 1);
    line(x + 1, y, x + 1, y + height - 1);
    drawRaisedBevel(static_cast<std::int16_t>(x + 2), static_cast<std::int16_t>(y + 2),
                    static_cast<std::int16_t>(x + width - 2),
                    static_cast<std::int16_t>(y + height - 2), 1, shadowColor, 1, lightColor);
    drawLabel(1);
    pressed = 1;
    mouse.show();
    state.restore();
}

void Button::drawFace() {
    setfillstyle(graphics::kSolidFill, faceColor);
    bar(x, y, x + width - 1, y + height - 1);
    setcolor(borderColor);
    rectangle(x, y, x + width - 1, y + height - 1);
}

void Button::drawLabel(std::int16_t offset) {
    if (!label) return;
    settextstyle(graphics::kDefaultFont, graphics::kHorizontal, 1);
    const int tx = x + (width - textwidth(label)) / 2 + offset;
    const int ty = y + (height - textheight(label)) / 2 + offset;
    // The shadow copy goes first so that the text covers it where they overlap.
    setcolor(shadowColor);
    outtextxy(tx + 1, ty + 1, label);
    setcolor(textColor);
    outtextxy(tx, ty, label);
}

void Button::flash() {
    drawPressed();
    delayMs(kFlashMs);
    drawReleased();
}

std::int16_t Button::hit(std::int16_t px, std::int16_t py) {
    // The point is in screen coordinates, while x and y are relative to the viewport. With x = 10
    // and width 40 in a viewport starting at 100, columns 110 to 149 hit and 150 misses.
    ViewportSettings view;
    getviewsettings(&view);
    const int left = x + view.left;
    const int top = y + view.top;
    return px >= left && px < left + width && py >= top && py < top + height;
}

// Reacts to the left button being down on the button, not to its release.
void Button::waitFor(std::int16_t key) {
    for (;;) {
        if (keyWaiting() && readKey() == key) break;
        std::int16_t px = 0, py = 0, buttons = 0;
        mouse.status(px, py, buttons);
        if ((buttons & pc::mouse::button::kLeft) && hit(px, py)) break;
    }
    flash();
}
