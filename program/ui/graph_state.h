#pragma once

#include <cstdint>

// The caller's graphics settings, taken by save() and put back by restore(). Meaningful only
// after a save().
class GraphState {
public:
    GraphState() {}

    void save();
    // Applies the viewport, fill, line style, text style and justification, position, aspect
    // ratio, colour and background colour, in that order.
    void restore();

private:
    std::int16_t viewLeft, viewTop, viewRight, viewBottom, viewClip;
    std::int16_t fillPattern, fillColor;
    std::int16_t lineStyle;
    std::uint16_t linePattern;
    std::int16_t lineThickness;
    std::int16_t textFont, textDirection, textSize, textHorizontal, textVertical;
    std::int16_t positionX, positionY;
    std::int16_t aspectX, aspectY;
    std::int16_t color;
    std::int16_t bkColor;
};
