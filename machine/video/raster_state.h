#pragma once

#include <cstdint>

namespace machine::video {

// Drawing coordinates are relative to the viewport's top-left corner; with clip set, lines,
// rectangles, bars and text are cut at its edges.
struct Viewport {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool clip = true;
};

namespace fill {
inline constexpr int kEmpty = 0;  // the background colour
inline constexpr int kSolid = 1;
}  // namespace fill

namespace justify {
inline constexpr int kLeft = 0;
inline constexpr int kTop = 2;
}  // namespace justify

inline constexpr int kDefaultAspect = 10000;

// Everything the graphics calls remember between calls. A plain struct: saving and restoring
// it is a copy.
struct RasterState {
    Viewport viewport;
    int color = 15;
    int backgroundColor = 0;
    int fillPattern = fill::kSolid;
    int fillColor = 15;
    int lineStyle = 0;
    unsigned linePattern = 0xFFFF;
    int lineThickness = 1;
    int textFont = 0;
    int textDirection = 0;
    int textSize = 1;
    int textHorizontal = justify::kLeft;
    int textVertical = justify::kTop;
    int positionX = 0;
    int positionY = 0;
    int aspectX = kDefaultAspect;
    int aspectY = kDefaultAspect;
};

}  // namespace machine::video
