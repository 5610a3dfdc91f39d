// Raised and sunken bevels: exactly which pixels take the shadow and the light colour, and which
// colour is left current.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "machine/machine.h"
#include "platform/binding/machine_binding.h"
#include "platform/graphics.h"
#include "program/ui/bevel.h"
#include "support/frame_difference.h"
#include "support/reference_screen.h"

namespace {

// A background of colours 1..6, so that the bevel colours used here (0, 8 and up) always show.
int background(int x, int y) { return (x + 3 * y) % 6 + 1; }

enum class Look { kRaised, kSunken };

struct BevelCase {
    const char* name;
    Look look;
    ViewportSettings viewport;
    int x1, y1, x2, y2;
    int shadowWidth, shadowColor, lightWidth, lightColor;
};

std::string describe(const BevelCase& c) {
    std::ostringstream text;
    text << c.name << ": " << (c.look == Look::kRaised ? "raised" : "sunken") << " (" << c.x1 << ","
         << c.y1 << ")-(" << c.x2 << "," << c.y2 << ") shadow " << c.shadowWidth << " x "
         << c.shadowColor << ", light " << c.lightWidth << " x " << c.lightColor << ", viewport "
         << c.viewport.left << "," << c.viewport.top << "," << c.viewport.right << ","
         << c.viewport.bottom << (c.viewport.clip ? " clipped" : " unclipped");
    return text.str();
}

// The colour a bevel gives the pixel at (dx, dy) from its rectangle's top-left corner, or -1
// where it leaves the pixel alone. Judged by the pixel's distance from each edge; the
// rectangles here are larger than the edges are wide.
int referenceColor(const BevelCase& c, int dx, int dy) {
    const int rx = (c.x2 - c.x1) - dx;  // columns to the right edge
    const int ry = (c.y2 - c.y1) - dy;  // rows to the bottom edge
    if (dx < 0 || dy < 0 || rx < 0 || ry < 0) return -1;
    bool light = false;
    bool shadow = false;
    if (c.look == Look::kRaised) {
        // Shadow bands on the right and bottom reach the far corners; the light bands on the
        // left and top stop one pixel short of them.
        shadow = (rx < c.shadowWidth && dy >= rx) || (ry < c.shadowWidth && dx >= ry);
        light = (dx < c.lightWidth && ry > dx) || (dy < c.lightWidth && rx > dy);
    } else {
        // Shadow bands on the left and top reach the far corners; the light bands on the right
        // and bottom start one pixel past them.
        shadow = (dx < c.shadowWidth && ry >= dx) || (dy < c.shadowWidth && rx >= dy);
        light = (rx < c.lightWidth && dy > rx) || (ry < c.lightWidth && dx > ry);
    }
    if (light && shadow) return -2;  // the bands never overlap: a broken reference
    if (light) return c.lightColor;
    if (shadow) return c.shadowColor;
    return -1;
}

void draw(const BevelCase& c) {
    const auto n = [](int v) { return static_cast<std::int16_t>(v); };
    if (c.look == Look::kRaised) {
        drawRaisedBevel(n(c.x1), n(c.y1), n(c.x2), n(c.y2), n(c.shadowWidth), n(c.shadowColor),
                        n(c.lightWidth), n(c.lightColor));
    } else {
        drawSunkenBevel(n(c.x1), n(c.y1), n(c.x2), n(c.y2), n(c.shadowWidth), n(c.shadowColor),
                        n(c.lightWidth), n(c.lightColor));
    }
}

constexpr ViewportSettings kScreen{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, 1};

// The pixels a bevel sets, spelt out for the smallest useful square.
TEST(Bevel, OneLineEachOnATenPixelSquare) {
    machine::Machine m;
    platform::MachineBinding binding(m);
    initgraph(nullptr, nullptr, "");

    // Each row of the square as characters: 'D' shadow, 'L' light, '.' untouched.
    const struct {
        Look look;
        const char* rows[10];
    } cases[] = {
        {Look::kRaised,
         {"LLLLLLLLLD", "L........D", "L........D", "L........D", "L........D", "L........D",
          "L........D", "L........D", "L........D", "DDDDDDDDDD"}},
        {Look::kSunken,
         {"DDDDDDDDDD", "D........L", "D........L", "D........L", "D........L", "D........L",
          "D........L", "D........L", "D........L", "DLLLLLLLLL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look == Look::kRaised ? "raised" : "sunken");
        m.frame().clear(0);
        draw({"square", c.look, kScreen, 0, 0, 9, 9, 1, 8, 1, 15});
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                const char want = x < 10 && y < 10 ? c.rows[y][x] : '.';
                const int colour = want == 'D' ? 8 : want == 'L' ? 15 : 0;
                EXPECT_EQ(int{m.frame().at(x, y)}, colour) << "at (" << x << "," << y << ")";
            }
        }
    }
}

// Every pixel of the screen against the reference: the edges in their colours, nothing else
// touched, the viewport's offset and clip honoured; and the colour left current is the one
// drawn last, even when that edge has no width.
TEST(Bevel, DrawsExactlyItsEdgesAndLeavesTheLastColourCurrent) {
    const ViewportSettings shifted{100, 50, 400, 300, 1};
    const ViewportSettings narrow{100, 50, 130, 300, 1};  // cuts the rectangles at x 130
    const ViewportSettings unclipped{100, 50, 130, 300, 0};
    const BevelCase cases[] = {
        {"button face", Look::kRaised, kScreen, 20, 30, 59, 46, 2, 8, 1, 15},
        {"channel button", Look::kRaised, kScreen, 5, 5, 79, 39, 2, 8, 2, 9},
        {"thick", Look::kRaised, kScreen, 200, 100, 230, 120, 3, 0, 3, 14},
        {"wider shadow", Look::kRaised, kScreen, 300, 300, 340, 312, 3, 8, 1, 15},
        {"wider light", Look::kRaised, kScreen, 300, 300, 340, 312, 1, 8, 3, 15},
        {"no light", Look::kRaised, kScreen, 10, 400, 60, 440, 2, 8, 0, 15},
        {"no shadow", Look::kRaised, kScreen, 10, 400, 60, 440, 0, 8, 2, 15},
        {"neither", Look::kRaised, kScreen, 10, 400, 60, 440, 0, 8, 0, 15},
        {"in a viewport", Look::kRaised, shifted, 10, 20, 40, 35, 2, 8, 3, 15},
        {"cut by the viewport", Look::kRaised, narrow, 10, 20, 40, 35, 2, 8, 2, 15},
        {"past an unclipped viewport", Look::kRaised, unclipped, 10, 20, 40, 35, 2, 8, 2, 15},
        {"name field", Look::kSunken, kScreen, 8, 22, 76, 35, 1, 8, 1, 9},
        {"thick", Look::kSunken, kScreen, 200, 100, 230, 120, 3, 0, 3, 14},
        {"wider shadow", Look::kSunken, kScreen, 300, 300, 340, 312, 3, 8, 2, 15},
        {"wider light", Look::kSunken, kScreen, 300, 300, 340, 312, 1, 8, 3, 15},
        {"no light", Look::kSunken, kScreen, 10, 400, 60, 440, 2, 8, 0, 15},
        {"no shadow", Look::kSunken, kScreen, 10, 400, 60, 440, 0, 8, 2, 15},
        {"neither", Look::kSunken, kScreen, 10, 400, 60, 440, 0, 8, 0, 15},
        {"in a viewport", Look::kSunken, shifted, 10, 20, 40, 35, 3, 8, 2, 15},
        {"cut by the viewport", Look::kSunken, narrow, 10, 20, 40, 35, 2, 8, 2, 15},
        {"past an unclipped viewport", Look::kSunken, unclipped, 10, 20, 40, 35, 2, 8, 2, 15},
    };
    machine::Machine m;
    platform::MachineBinding binding(m);
    for (const BevelCase& c : cases) {
        SCOPED_TRACE(describe(c));
        initgraph(nullptr, nullptr, "");
        test::ReferenceScreen::painted(background).copyTo(m.frame());
        setviewport(c.viewport.left, c.viewport.top, c.viewport.right, c.viewport.bottom,
                    c.viewport.clip);
        setcolor(4);
        draw(c);

        auto expected = test::ReferenceScreen::painted(background);
        const int clipRight = c.viewport.clip ? c.viewport.right : pc::screen::kWidth - 1;
        const int clipBottom = c.viewport.clip ? c.viewport.bottom : pc::screen::kHeight - 1;
        for (int y = c.viewport.top; y <= clipBottom; ++y) {
            for (int x = c.viewport.left; x <= clipRight; ++x) {
                const int colour =
                    referenceColor(c, x - c.viewport.left - c.x1, y - c.viewport.top - c.y1);
                ASSERT_NE(colour, -2) << "reference bands overlap at (" << x << "," << y << ")";
                if (colour >= 0) expected.set(x, y, colour);
            }
        }
        EXPECT_EQ(test::differences(m.frame(), expected.pixels()), "");
        EXPECT_EQ(getcolor(), c.look == Look::kRaised ? c.lightColor : c.shadowColor);
    }
}

}  // namespace
