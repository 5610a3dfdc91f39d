/*
 * Draws framed text windows straight onto the screen and puts back what they covered. open() works
 * in screen coordinates, then moves the viewport to the client area, so the text cursor counts
 * from that area's corner. Formatted text passes through a fixed buffer to write(), which hands it
 * to putChar() one character at a time. A non-null `under` marks a saved background, which close()
 * needs. TitledWindow changes the defaults and the frame, which open() draws through the virtual
 * drawFrame().
 */
#include "program/ui/window.h"

#include <cstdarg>
#include <cstdio>

#include "pc/colors.h"
#include "platform/graphics.h"
#include "platform/memory.h"
#include "program/ui/mouse.h"

namespace {

// Formatted text is held in this many bytes: at most 401 characters and the end.
constexpr int kTextBytes = 402;
constexpr char kLineFeed = '\n';

using Text = char[kTextBytes];

// Longer text is cut, never written past the end.
void format(Text& text, const char* format, va_list arguments) {
    // The reference to an array keeps its size, so sizeof gives 402 and not the size of a pointer.
    std::vsnprintf(text, sizeof text, format, arguments);
}

}  // namespace

Window::Window()
    : width(0),
      height(0),
      x(0),
      y(0),
      backColor(pc::color::kLightGrey),
      frameColor(pc::color::kBlue),
      textColor(pc::color::kBlack),
      marginLeft(1),
      marginTop(1),
      marginRight(1),
      marginBottom(1),
      cursorX(1),
      cursorY(1),
      under(nullptr) {}

Window::Window(std::int16_t left, std::int16_t top, std::int16_t newWidth, std::int16_t newHeight)
    : Window() {
    width = newWidth;
    height = newHeight;
    x = left;
    y = top;
}

// Destroying an open window also leaves the viewport and drawing settings as they are; only
// close() restores them.
Window::~Window() { freeMemory(under); }

void Window::setSize(std::int16_t newWidth, std::int16_t newHeight) {
    width = newWidth;
    height = newHeight;
}

// Call this while the window is closed: close() puts the saved image at the current x and y, not
// where it was taken.
void Window::setPosition(std::int16_t left, std::int16_t top) {
    x = left;
    y = top;
}

void Window::setColors(std::int16_t back, std::int16_t text, std::int16_t frame) {
    backColor = back;
    textColor = text;
    frameColor = frame;
}

void Window::setMargins(std::int16_t left, std::int16_t top, std::int16_t right,
                        std::int16_t bottom) {
    marginLeft = left;
    marginTop = top;
    marginRight = right;
    marginBottom = bottom;
}

void Window::setCursor(std::int16_t newX, std::int16_t newY) {
    cursorX = newX;
    cursorY = newY;
}

std::int16_t Window::clientWidth() const {
    return static_cast<std::int16_t>(width - marginLeft - marginRight);
}

std::int16_t Window::clientHeight() const {
    return static_cast<std::int16_t>(height - marginTop - marginBottom);
}

// From here until close() the viewport is the client area, with clipping on.
void Window::open() {
    savedState.save();
    // Makes x and y screen coordinates whatever viewport the caller had, which is why the settings
    // are saved first.
    setviewport(0, 0, getmaxx(), getmaxy(), 0);
    // The pointer must be off the screen before getimage(), or it would be saved as part of the
    // background.
    mouse.hide();
    if (!under) {
        // Corners are inclusive, hence the -1: x 10 and width 100 cover columns 10 to 109.
        under = allocateMemory(imagesize(x, y, x + width - 1, y + height - 1));
        if (under) getimage(x, y, x + width - 1, y + height - 1, under);
    }
    setfillstyle(graphics::kSolidFill, backColor);
    bar(x, y, x + width - 1, y + height - 1);
    drawFrame();
    // Set after drawFrame(), which leaves its own colour behind.
    setcolor(textColor);
    mouse.show();
    // Comes last, since all the drawing above uses screen coordinates. With x 10, width 100 and
    // side margins of 5, the columns are 15 to 104, the 90 that clientWidth() gives.
    setviewport(x + marginLeft, y + marginTop, x + width - marginRight - 1,
                y + height - marginBottom - 1, 1);
}

// Puts back the screen and the caller's settings; does nothing when nothing was saved.
void Window::close() {
    if (!under) return;
    // The window's own viewport would shift and clip the image.
    setviewport(0, 0, getmaxx(), getmaxy(), 0);
    mouse.hide();
    putimage(x, y, under, graphics::kCopyPut);
    freeMemory(under);
    // Lets the next open() save a fresh background.
    under = nullptr;
    mouse.show();
    savedState.restore();
}

// Each margin becomes a solid band of lines.
void Window::drawFrame() {
    setcolor(frameColor);
    for (int i = 0; i < marginLeft; ++i) line(x + i, y, x + i, y + height - 1);
    for (int i = 0; i < marginTop; ++i) line(x, y + i, x + width - 1, y + i);
    for (int i = 0; i < marginRight; ++i) {
        line(x + width - i - 1, y, x + width - i - 1, y + height - 1);
    }
    for (int i = 0; i < marginBottom; ++i) {
        line(x, y + height - i - 1, x + width - 1, y + height - i - 1);
    }
}

// Lines start one pixel in from the client area's left edge.
void Window::putChar(char ch) {
    const char text[2] = {ch, '\0'};
    const int cw = textwidth(text);
    const int chh = textheight(text);
    // With a client width of 90 and characters 8 wide, one at 81 ends at 89 and fits; the next, at
    // 89, would reach 97 and wraps.
    if (ch == kLineFeed || clientWidth() < cursorX + cw) {
        cursorX = 1;
        // Moves down only if another whole line fits below. With height 40 and characters 8 high,
        // 17 goes to 25 (33 < 40), but 25 stays (41 > 40).
        if (clientHeight() > cursorY + 2 * chh) cursorY = static_cast<std::int16_t>(cursorY + chh);
    }
    if (ch != kLineFeed) {
        outtextxy(cursorX, cursorY, text);
        cursorX = static_cast<std::int16_t>(cursorX + cw);
    }
}

void Window::putCharShown(char ch) {
    mouse.hide();
    putChar(ch);
    mouse.show();
}

void Window::write(const char* text) {
    // One hide covers the whole text; as the driver counts, this also nests inside a caller's own
    // hide.
    mouse.hide();
    for (const char* c = text; *c; ++c) putChar(*c);
    mouse.show();
}

void Window::print(const char* formatText, ...) {
    Text text;
    va_list arguments;
    va_start(arguments, formatText);
    format(text, formatText, arguments);
    va_end(arguments);
    // The result goes on as plain text, so a '%' in it is not interpreted again.
    write(text);
}

// A text as wide as the client area or wider keeps the cursor where it was, and wraps.
void Window::printCentered(const char* formatText, ...) {
    Text text;
    va_list arguments;
    va_start(arguments, formatText);
    format(text, formatText, arguments);
    va_end(arguments);
    const int w = clientWidth();
    const int t = textwidth(text);
    // Width 90 and text 40 put the cursor at 25. It ends up after the text, so the next line needs
    // a line feed.
    if (t < w) setCursor(static_cast<std::int16_t>((w - t) / 2), cursorY);
    write(text);
}

std::int16_t Window::contains(std::int16_t px, std::int16_t py) {
    return px >= x && px < x + width && py >= y && py < y + height;
}

TitledWindow::TitledWindow()
    : Window(), outlineColor(pc::color::kBlue), titleColor(pc::color::kLightGreen), title(nullptr) {
    // These members belong to the base class, so they are assigned here and cannot stand in the
    // initialiser list.
    backColor = pc::color::kLightGrey;
    frameColor = pc::color::kGreen;
    marginLeft = 5;
    marginTop = 14;
    marginRight = 5;
    marginBottom = 5;
}

TitledWindow::TitledWindow(std::int16_t left, std::int16_t top, std::int16_t newWidth,
                           std::int16_t newHeight)
    : TitledWindow() {
    width = newWidth;
    height = newHeight;
    x = left;
    y = top;
}

// Hides the three-colour version rather than overriding it: a call through a Window reference
// leaves the outline and title colours alone.
void TitledWindow::setColors(std::int16_t back, std::int16_t text, std::int16_t frame,
                             std::int16_t outline, std::int16_t newTitleColor) {
    Window::setColors(back, text, frame);
    outlineColor = outline;
    titleColor = newTitleColor;
}

void TitledWindow::setTitle(const char* text) { title = text; }

// The band between the outer and inner outlines is filled with lines of the frame colour.
void TitledWindow::drawFrame() {
    setcolor(outlineColor);
    rectangle(x, y, x + width - 1, y + height - 1);
    // Runs one pixel outside the client area, so text cannot touch it. With a left margin of 5 the
    // outlines are at offsets 0 and 4, and the band fills 1 to 3.
    rectangle(x + marginLeft - 1, y + marginTop - 1, x + width - marginRight,
              y + height - marginBottom);
    setcolor(frameColor);
    for (int i = 1; i <= marginLeft - 2; ++i) line(x + i, y + 1, x + i, y + height - 2);
    for (int i = 1; i <= marginTop - 2; ++i) line(x + 1, y + i, x + width - 2, y + i);
    for (int i = 1; i <= marginRight - 2; ++i) {
        line(x + width - i - 1, y + 1, x + width - i - 1, y + height - 2);
    }
    for (int i = 1; i <= marginBottom - 2; ++i) {
        line(x + 1, y + height - i - 1, x + width - 2, y + height - i - 1);
    }
    if (title) {
        // Must precede textwidth() and textheight(), which measure in the current style. The style
        // then also applies to the window's text.
        settextstyle(graphics::kDefaultFont, graphics::kHorizontal, 1);
        setcolor(titleColor);
        // Centred across the full width and within the top margin: a title 8 high in a margin of
        // 14 starts 3 pixels down.
        outtextxy(x + (width - textwidth(title)) / 2, y + (marginTop - textheight(title)) / 2,
                  title);
    }
}
