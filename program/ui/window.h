#pragma once

#include <cstdint>

#include "program/ui/graph_state.h"

// A rectangle drawn over the screen, in screen coordinates. Opening it saves what it covers and
// the caller's graphics settings, paints the background and the frame, and narrows the viewport
// to the client area inside the margins, where text is written at a character cursor. Closing
// it puts everything back.
class Window {
public:
    Window();
    Window(std::int16_t left, std::int16_t top, std::int16_t newWidth, std::int16_t newHeight);
    // Gives the saved screen back without putting it on the screen.
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void setSize(std::int16_t newWidth, std::int16_t newHeight);
    void setPosition(std::int16_t left, std::int16_t top);
    void setColors(std::int16_t back, std::int16_t text, std::int16_t frame);
    void setMargins(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
    void setCursor(std::int16_t newX, std::int16_t newY);

    // Without memory for the screen under it, the window is drawn anyway and close() then does
    // nothing.
    void open();
    void close();
    virtual void drawFrame();

    // Writes one character at the cursor, wrapping at the client area's right edge; once the
    // client area is full, further lines overwrite the last. The caller hides the pointer.
    void putChar(char ch);
    void putCharShown(char ch);
    // Formatted text at the cursor; longer than 401 characters it is cut there.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same, centred on the current line when it fits.
    void printCentered(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Whether the screen point lies within the outer rectangle.
    std::int16_t contains(std::int16_t px, std::int16_t py);

protected:
    // Writes text already formatted, with the pointer hidden.
    void write(const char* text);
    std::int16_t clientWidth() const;
    std::int16_t clientHeight() const;

    std::int16_t width, height;
    std::int16_t x, y;
    std::int16_t backColor;
    std::int16_t frameColor;
    std::int16_t textColor;
    std::int16_t marginLeft, marginTop, marginRight, marginBottom;
    std::int16_t cursorX, cursorY;
    GraphState savedState;
    void* under;
};

// A window with a two-line outline, a coloured band between the lines, and a centred title.
class TitledWindow : public Window {
public:
    TitledWindow();
    TitledWindow(std::int16_t left, std::int16_t top, std::int16_t newWidth,
                 std::int16_t newHeight);

    void setColors(std::int16_t back, std::int16_t text, std::int16_t frame, std::int16_t outline,
                   std::int16_t newTitleColor);
    // The text is borrowed, not copied; null for no title.
    void setTitle(const char* text);
    void drawFrame() override;

private:
    std::int16_t outlineColor;
    std::int16_t titleColor;
    const char* title;
};
