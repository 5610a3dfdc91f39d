#pragma once

#include <cstdint>

// Three-dimensional edges of a rectangle (corners inclusive), drawn with one-pixel lines in the
// current viewport; nothing is filled. Where dark and light edges meet, the corner pixels are
// the shadow's. The last colour used stays current.

// Dark lines along the right and bottom, light ones along the left and top.
void drawRaisedBevel(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                     std::int16_t shadowWidth, std::int16_t shadowColor, std::int16_t lightWidth,
                     std::int16_t lightColor);
// Light lines along the right and bottom, dark ones along the left and top.
void drawSunkenBevel(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                     std::int16_t shadowWidth, std::int16_t shadowColor, std::int16_t lightWidth,
                     std::int16_t lightColor);
