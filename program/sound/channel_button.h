#pragma once

#include <cstdint>

// One MIDI channel of the sound module: its number, the program number last chosen for it, and a
// tall bevelled button showing the channel digit above and that timbre's name in a sunken field
// below.
class ChannelButton {
public:
    // Sets the size, the blue look and no program; channel and position are the caller's.
    ChannelButton();

    void setPosition(std::int16_t x, std::int16_t y);
    // Nothing is redrawn.
    void setColors(std::int16_t face, std::int16_t shadow, std::int16_t light);
    // The channel as musicians count it, 1-16.
    void setChannel(std::int16_t channel);
    // Stores the program and, for 0-127, sends the Program Change on this channel at once;
    // -1 sends nothing. Nothing is redrawn.
    void setProgram(std::int16_t p);
    // The program last stored, or -1.
    std::int16_t programNumber() const { return program; }
    // Draws the button. The text style, fill and colour it sets stay in force.
    void draw();
    // Whether the screen point lies on the button; the viewport is not consulted.
    std::int16_t hit(std::int16_t px, std::int16_t py);

private:
    std::int16_t program;
    std::int16_t channel;
    std::int16_t x;
    std::int16_t y;
    std::int16_t height;
    std::int16_t width;
    std::int16_t faceColor;
    std::int16_t shadowColor;
    std::int16_t lightColor;
};
