#pragma once

#include <cstdint>

// A small labelled push button with a raised and a pressed look. Its position is relative to
// the viewport in force when it is drawn. It keeps what the screen held under it from its first
// show(), and its drawing leaves the caller's graphics settings as they were.
class Button {
public:
    Button();
    Button(std::int16_t left, std::int16_t top, std::int16_t newWidth, std::int16_t newHeight);
    // Gives the saved background back without putting it on the screen.
    ~Button();
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;

    void setSize(std::int16_t width, std::int16_t height);
    void setPosition(std::int16_t x, std::int16_t y);
    // The text is borrowed, not copied: it must outlive the button.
    void setLabel(const char* text);
    // The text colour follows the face when `text` is -1 or when it was the face colour.
    void setColors(std::int16_t face, std::int16_t shadow, std::int16_t light, std::int16_t text);

    // Saves the background the first time it can, then draws the current look.
    void show();
    // Puts the saved background back, when there is one.
    void hide();
    void drawPressed();
    void drawReleased();
    // Pressed for 150 ms, then released.
    void flash();
    // Whether the screen point lies on the button, as placed in the current viewport.
    std::int16_t hit(std::int16_t px, std::int16_t py);
    // Waits until the left button is seen down on this button (it need not be released, nor
    // pressed there) or `key` is typed, dropping other keys, then flashes.
    void waitFor(std::int16_t key);

private:
    // The face in its colour, outlined in the border colour.
    void drawFace();
    // The label, centred, `offset` pixels right of and below its released place.
    void drawLabel(std::int16_t offset);

    std::int16_t width;
    std::int16_t height;
    std::int16_t x;
    std::int16_t y;
    std::int16_t faceColor;
    std::int16_t shadowColor;
    std::int16_t lightColor;
    std::int16_t textColor;
    std::int16_t borderColor;
    std::int16_t pressed;
    const char* label;
    void* under;
};
