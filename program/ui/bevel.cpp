#include "program/ui/bevel.h"

#include "platform/graphics.h"

// Each line starts and ends where the i-th line of its edge must, so that the corners fall to
// the shadow.
void drawRaisedBevel(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                     std::int16_t shadowWidth, std::int16_t shadowColor, std::int16_t lightWidth,
                     std::int16_t lightColor) {
    setcolor(shadowColor);
    for (int i = 0; i < shadowWidth; ++i) {
        line(x2 - i, y1 + i, x2 - i, y2);  // right
        line(x1 + i, y2 - i, x2, y2 - i);  // bottom
    }
    setcolor(lightColor);
    for (int i = 0; i < lightWidth; ++i) {
        line(x1 + i, y1, x1 + i, y2 - i - 1);  // left
        line(x1, y1 + i, x2 - i - 1, y1 + i);  // top
    }
}

void drawSunkenBevel(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                     std::int16_t shadowWidth, std::int16_t shadowColor, std::int16_t lightWidth,
                     std::int16_t lightColor) {
    setcolor(lightColor);
    for (int i = 0; i < lightWidth; ++i) {
        line(x2 - i, y1 + i + 1, x2 - i, y2);  // right
        line(x1 + i + 1, y2 - i, x2, y2 - i);  // bottom
    }
    setcolor(shadowColor);
    for (int i = 0; i < shadowWidth; ++i) {
        line(x1 + i, y1, x1 + i, y2 - i);  // left
        line(x1, y1 + i, x2 - i, y1 + i);  // top
    }
}
