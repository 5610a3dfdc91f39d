/*
 * Checks drawing, text, images and palette conversion pixel by pixel against results worked out
 * independently of the rasterizer. Most tests set up a Canvas, draw on it, build the expected
 * pixels as a PixelSet or a second Framebuffer, and require the textual difference to be empty.
 * Lines are judged against the ideal segment in exact integers, text against the font's rows, and
 * clipped drawings against the same drawing made on a whole-screen viewport. Viewport and state
 * have to be set before the drawing call, and an image has to be saved before the frame is
 * repainted.
 */
#include "machine/video/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/video/font.h"
#include "machine/video/framebuffer.h"
#include "machine/video/palette.h"
#include "machine/video/raster_state.h"
#include "support/frame_difference.h"
#include "support/reference_screen.h"

namespace {

using machine::video::Framebuffer;
using machine::video::glyphFor;
using machine::video::kDefaultPalette;
using machine::video::kGlyphSize;
using machine::video::Rasterizer;
using machine::video::Rgb;
using machine::video::Viewport;

// 128 bits, because the line check multiplies differences of int coordinates. With ends at INT_MIN
// and INT_MAX one factor is near 2^31, the other near 2^32, and the product is doubled, so it
// reaches about 2^64, past a long long. The __extension__ marker keeps pedantic builds quiet about
// the non-standard type.
__extension__ typedef __int128 Wide;

// ---------------------------------------------------------------------------------------------
// Helpers

// A framebuffer (kept off the stack: it is 300 KB) and a rasterizer drawing on it, in the state
// a mode set leaves.
struct Canvas {
    // Must stay declared before `raster`: members are initialised in declaration order, and the
    // rasterizer's initialiser dereferences this pointer.
    std::unique_ptr<Framebuffer> frame = std::make_unique<Framebuffer>();
    Rasterizer raster{*frame};
    Canvas() { raster.resetState(); }
};

using Pixel = std::pair<int, int>;  // x, y on the screen
using PixelSet = std::set<Pixel>;

// Every pixel of the frame whose colour is not `background`.
PixelSet pixelsOtherThan(const Framebuffer& frame, std::uint8_t background) {
    // Works only if the drawing uses a colour other than the background, since ink equal to it
    // leaves no trace. The index turns into coordinates by rows: on a 640-pixel row, index 641 is
    // pixel (1,1).
    PixelSet pixels;
    const std::uint8_t* data = frame.data();
    for (int i = 0; i < pc::screen::kWidth * pc::screen::kHeight; ++i) {
        if (data[i] != background) pixels.insert({i % pc::screen::kWidth, i / pc::screen::kWidth});
    }
    return pixels;
}

std::string show(const Pixel& p) {
    return "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
}

// "" when the sets match, else what is missing and what is extra (the first few of each).
std::string setDifference(const PixelSet& actual, const PixelSet& expected) {
    std::vector<Pixel> missing;
    std::vector<Pixel> extra;
    // std::set_difference needs both ranges sorted the same way, which PixelSet provides. The
    // order is by x and then y, so the pixels listed first in a failure are the leftmost ones.
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                        std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    if (missing.empty() && extra.empty()) return "";
    std::ostringstream text;
    text << actual.size() << " pixels drawn, " << expected.size() << " expected";
    // Prints at most 12 pixels of a group, but gives the full count first, so a wholly misplaced
    // shape still shows its scale without flooding the log.
    const auto list = [&text](const char* what, const std::vector<Pixel>& pixels) {
        if (pixels.empty()) return;
        text << "; " << pixels.size() << " " << what << ":";
        for (std::size_t i = 0; i < pixels.size() && i < 12; ++i) text << " " << show(pixels[i]);
        if (pixels.size() > 12) text << " ...";
    };
    list("missing", missing);
    list("extra", extra);
    return text.str();
}

// Two busy backgrounds that differ from each other at every pixel: colours 1..7 and 8..15.
int patternA(int x, int y) { return (x + 2 * y) % 7 + 1; }
// The result depends on x and y not being negative, because % keeps the sign of its left operand.
// For (2,1) it gives 8 + (6 + 1) % 8 = 15. As the value is never 0, an image byte that was read as
// zero stands out against it.
int patternB(int x, int y) { return 8 + (x * 3 + y * y) % 8; }

// Overwrites the whole frame. Painting the actual and the expected frame with the same pattern
// makes them equal before drawing, so whatever differs afterwards comes from the drawing under
// test.
void paint(Framebuffer& frame, test::ReferenceScreen::Pattern pattern) {
    test::ReferenceScreen::painted(pattern).copyTo(frame);
}

// An inclusive rectangle in screen coordinates.
struct Box {
    // Wider than int because callers add a viewport corner to an int coordinate that may be near
    // INT_MAX. Both ends belong to the box, so left == right is one column; with left > right it
    // contains nothing.
    long long left, top, right, bottom;
    bool contains(long long x, long long y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
};

constexpr Box kScreen{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1};

// Where drawing may land: the screen, cut to the viewport when the viewport clips.
Box drawable(const Viewport& v) {
    // Without clipping the viewport is only an offset and the screen is the sole limit. With
    // clipping, {400,300,900,700} becomes 400,300 to 639,479. The explicit <long long> below is
    // needed because the arguments have different integer types, from which std::max could not
    // deduce one.
    if (!v.clip) return kScreen;
    return Box{std::max<long long>(0, v.left), std::max<long long>(0, v.top),
               std::min<long long>(kScreen.right, v.right),
               std::min<long long>(kScreen.bottom, v.bottom)};
}

std::string describe(const Viewport& v) {
    return "viewport " + std::to_string(v.left) + "," + std::to_string(v.top) + "," +
           std::to_string(v.right) + "," + std::to_string(v.bottom) +
           (v.clip ? " clipped" : " unclipped");
}

// The pixels a drawing sets on a fresh black screen with a whole-screen, unclipped viewport.
PixelSet drawnOnFreshScreen(const std::function<void(Rasterizer&)>& draw) {
    // Sets no colour, so the drawing appears in whatever resetState leaves, which has to differ
    // from 0 to be seen. Clipping is off so that the set holds everything the primitive puts on
    // the screen; the clip tests then shift and cut it themselves.
    Canvas canvas;
    canvas.raster.setViewport({0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, false});
    draw(canvas.raster);
    return pixelsOtherThan(*canvas.frame, 0);
}

// Text as the font says it looks: glyph i's top-left corner at (x + 8 * size * i, y) relative
// to the viewport, each set font pixel a size x size block, only where drawing may land.
void referenceText(Framebuffer& expected, const Viewport& v, long long x, long long y,
                   std::string_view text, int size, std::uint8_t color) {
    // An independent model of outText that works one screen pixel at a time. It is slow but has no
    // clipping arithmetic of its own: each pixel is simply tested against the box.
    const Box box = drawable(v);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& rows = glyphFor(static_cast<unsigned char>(text[i])).rows;
        // Computed in long long, so text placed at INT_MAX - 20 lands far to the right instead of
        // wrapping to the left. Example: x = 3, size 2, second glyph gives 3 + 8 * 2 * 1 = 19,
        // plus the viewport's left edge.
        const long long glyphLeft = v.left + x + 8LL * size * static_cast<long long>(i);
        const long long glyphTop = v.top + y;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                // The top bit of a row byte is the leftmost pixel: 0x80 sets column 0 and 0x01
                // sets column 7. Clear bits are skipped rather than painted, so the background has
                // to show through the glyphs.
                if (((rows[static_cast<std::size_t>(row)] >> (7 - column)) & 1) == 0) continue;
                for (int dy = 0; dy < size; ++dy) {
                    for (int dx = 0; dx < size; ++dx) {
                        const long long sx = glyphLeft + column * size + dx;
                        const long long sy = glyphTop + row * size + dy;
                        // Tested before the casts to int: only a coordinate known to be on the
                        // screen is narrowed.
                        if (box.contains(sx, sy)) {
                            expected.set(static_cast<int>(sx), static_cast<int>(sy), color);
                        }
                    }
                }
            }
        }
    }
}

// Floods outwards from the first pixel and compares how many were reached with how many there are.
// An empty set counts as connected, so a line with no visible part is not faulted for it.
bool eightConnected(const PixelSet& pixels) {
    if (pixels.empty()) return true;
    PixelSet seen{*pixels.begin()};
    std::deque<Pixel> queue{*pixels.begin()};
    while (!queue.empty()) {
        const Pixel p = queue.front();
        queue.pop_front();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const Pixel q{p.first + dx, p.second + dy};
                // insert().second is true only the first time, so a pixel enters the queue once
                // and the loop ends. It also disposes of dx = dy = 0, because p itself is already
                // in `seen`.
                if (pixels.count(q) != 0 && seen.insert(q).second) queue.push_back(q);
            }
        }
    }
    return seen.size() == pixels.size();
}

// What is wrong with `drawn` as the on-screen part of the line from (x1,y1) to (x2,y2) drawn
// on a whole-screen viewport; "" when nothing is. Judged against the ideal segment only:
//  - every pixel lies between the ends along the major axis and within half a pixel of the
//    ideal line along the minor axis, and no two share a major coordinate;
//  - every major coordinate on the screen where the ideal line is safely inside the screen
//    holds a pixel (so a wholly visible line has exactly max(|dx|,|dy|) + 1 pixels);
//  - the ends are drawn when they are on the screen, and the pixels are 8-connected.
std::string lineFaults(const PixelSet& drawn, long long x1, long long y1, long long x2,
                       long long y2) {
    std::ostringstream faults;
    // Counts all faults while only the first six are written out; the closing "and N more" is
    // taken from the same counter.
    int count = 0;
    const auto fault = [&](const std::string& what) {
        if (++count <= 6) faults << what << "; ";
    };
    // The major axis is the one with the larger distance, with x winning a tie at 45 degrees.
    // Swapping the axes here lets one set of checks serve steep and shallow lines. It also means
    // dm can be 0 only when both ends are the same point.
    const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    const long long m1 = xMajor ? x1 : y1;
    const long long m2 = xMajor ? x2 : y2;
    const long long n1 = xMajor ? y1 : x1;
    const long long dm = m2 - m1;
    const long long dn = (xMajor ? y2 : x2) - n1;
    const long long majorLow = std::min(m1, m2);
    const long long majorHigh = std::max(m1, m2);

    std::map<long long, int> perMajor;
    for (const Pixel& p : drawn) {
        const long long m = xMajor ? p.first : p.second;
        const long long n = xMajor ? p.second : p.first;
        if (m < majorLow || m > majorHigh) {
            fault(show(p) + " lies beyond the ends");
            continue;
        }
        // Compares with exactly 2 so that a third or fourth pixel at the same coordinate does not
        // report the fault again.
        if (++perMajor[m] == 2) fault("two pixels at major coordinate " + std::to_string(m));
        // |n - (n1 + (m - m1) * dn / dm)| <= 1/2, kept in integers.
        const Wide error =
            dm == 0 ? Wide{2} * (n - n1) : Wide{2} * (n - n1) * dm - Wide{2} * (m - m1) * dn;
        // One half times 2 * |dm| is |dm|. For a single point the limit is 0, so the pixel has to
        // be that very point.
        const Wide limit = dm == 0 ? 0 : (dm < 0 ? -Wide{dm} : Wide{dm});
        if ((error < 0 ? -error : error) > limit) fault(show(p) + " is off the ideal line");
    }

    const long long majorSize = xMajor ? pc::screen::kWidth : pc::screen::kHeight;
    const long long minorSize = xMajor ? pc::screen::kHeight : pc::screen::kWidth;
    // Cut to the screen first. A line across the whole int range would otherwise step through some
    // four billion coordinates; now it takes at most one step per screen column or row.
    for (long long m = std::max(majorLow, 0LL); m <= std::min(majorHigh, majorSize - 1); ++m) {
        if (perMajor.count(m) != 0) continue;
        // The ideal minor coordinate is numerator / denominator; is it within [1, size - 2]?
        Wide numerator = dm == 0 ? Wide{n1} : Wide{n1} * dm + Wide{m - m1} * dn;
        Wide denominator = dm == 0 ? 1 : dm;
        // A line running towards smaller coordinates has a negative dm. Both parts change sign,
        // which leaves the quotient alone but keeps the inequalities below the right way round
        // once multiplied out.
        if (denominator < 0) {
            numerator = -numerator;
            denominator = -denominator;
        }
        // The margin of one pixel leaves out places where rounding decides whether the line is
        // visible. For (0,0)-(639,480) the ideal row at x = 639 is 480, below the screen, so no
        // pixel is demanded there.
        if (numerator >= denominator && numerator <= denominator * (minorSize - 2)) {
            fault("no pixel at major coordinate " + std::to_string(m));
        }
    }

    // Needed besides the loop above, which demands nothing along the screen's border: an end at
    // (0,0) or on the bottom row would otherwise be allowed to go missing.
    for (const auto& [ex, ey] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
        if (kScreen.contains(ex, ey) &&
            drawn.count({static_cast<int>(ex), static_cast<int>(ey)}) == 0) {
            fault("end (" + std::to_string(ex) + "," + std::to_string(ey) + ") not drawn");
        }
    }
    // An exact count is known only when both ends are visible. (10,10)-(16,13) must have max(6,3)
    // + 1 = 7 pixels.
    if (kScreen.contains(x1, y1) && kScreen.contains(x2, y2)) {
        const long long wanted = std::max(std::llabs(x2 - x1), std::llabs(y2 - y1)) + 1;
        if (static_cast<long long>(drawn.size()) != wanted) {
            fault(std::to_string(drawn.size()) + " pixels, not " + std::to_string(wanted));
        }
    }
    // Holds for cut lines too: the screen is a rectangle, so the visible part of a straight line
    // is one unbroken piece.
    if (!eightConnected(drawn)) fault("not 8-connected");
    if (count > 6) faults << "and " << (count - 6) << " more";
    return faults.str();
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
};

std::string describe(const LineCase& c) {
    return std::string(c.name) + ": line(" + std::to_string(c.x1) + "," + std::to_string(c.y1) +
           "," + std::to_string(c.x2) + "," + std::to_string(c.y2) + ")";
}

// Draws the line both ways and checks each against the ideal segment and the other.
void checkLineBothWays(const LineCase& c) {
    SCOPED_TRACE(describe(c));
    // Each direction gets a fresh canvas, so pixels of one cannot fill gaps in the other.
    const PixelSet forward =
        drawnOnFreshScreen([&](Rasterizer& r) { r.line(c.x1, c.y1, c.x2, c.y2); });
    const PixelSet backward =
        drawnOnFreshScreen([&](Rasterizer& r) { r.line(c.x2, c.y2, c.x1, c.y1); });
    EXPECT_EQ(lineFaults(forward, c.x1, c.y1, c.x2, c.y2), "");
    // Stricter than lineFaults, which accepts either pixel at an exact tie. Both directions have
    // to choose the same one: for (10,10)-(12,11), if the forward line takes (11,10), the reversed
    // line must as well.
    EXPECT_EQ(setDifference(backward, forward), "") << "the reversed line draws other pixels";
}

// ---------------------------------------------------------------------------------------------
// Lines

TEST(RasterizerLines, EveryDirectionMeetsTheIdealLine) {
    constexpr int kCx = 320;
    constexpr int kCy = 240;
    // The octant cases start in mid-screen and go at most 50 pixels, so they stay visible and get
    // the exact pixel count. The int-range cases are there for overflow: INT_MAX - INT_MIN does
    // not fit an int, and a difference taken in int would turn the line's direction round.
    const LineCase cases[] = {
        {"single point", 100, 100, 100, 100},
        {"two pixels across", 100, 100, 101, 100},
        {"two pixels down", 100, 100, 100, 101},
        {"two pixels diagonal", 100, 100, 101, 101},
        {"half-way tie", 10, 10, 12, 11},
        {"half-way ties", 10, 10, 16, 13},
        {"octant 1 (shallow, down-right)", kCx, kCy, kCx + 50, kCy + 13},
        {"octant 2 (steep, down-right)", kCx, kCy, kCx + 13, kCy + 50},
        {"octant 3 (steep, down-left)", kCx, kCy, kCx - 13, kCy + 50},
        {"octant 4 (shallow, down-left)", kCx, kCy, kCx - 50, kCy + 13},
        {"octant 5 (shallow, up-left)", kCx, kCy, kCx - 50, kCy - 13},
        {"octant 6 (steep, up-left)", kCx, kCy, kCx - 13, kCy - 50},
        {"octant 7 (steep, up-right)", kCx, kCy, kCx + 13, kCy - 50},
        {"octant 8 (shallow, up-right)", kCx, kCy, kCx + 50, kCy - 13},
        {"diagonal down-right", kCx, kCy, kCx + 40, kCy + 40},
        {"diagonal up-left", kCx, kCy, kCx - 40, kCy - 40},
        {"diagonal down-left", kCx, kCy, kCx - 40, kCy + 40},
        {"diagonal up-right", kCx, kCy, kCx + 40, kCy - 40},
        {"horizontal", 5, 7, 600, 7},
        {"vertical", 9, 470, 9, 3},
        {"very shallow", 0, 200, 639, 201},
        {"very steep", 300, 0, 301, 479},
        {"one step short of 45 degrees", 50, 50, 150, 149},
        {"screen diagonal", 0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1},
        {"other screen diagonal", pc::screen::kWidth - 1, 0, 0, pc::screen::kHeight - 1},
        {"along the bottom edge", 0, 479, 639, 479},
        {"just past the bottom edge", 0, 0, 639, 480},
        {"crossing the screen sideways", -50, 100, 700, 300},
        {"crossing the screen top to bottom", 320, -1000, 330, 2000},
        {"long, leaving on every side", -30000, -20000, 30000, 25000},
        {"long, other way", 30000, -20000, -30000, 25000},
        {"long and steep", -2000, -30000, 2500, 30000},
        {"half the int range across", INT_MIN / 2, 5, INT_MAX / 2, 7},
        {"half the int range down", 5, INT_MIN / 2, 7, INT_MAX / 2},
        {"whole int range diagonal", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {"whole int range, shallow", INT_MIN, -10, INT_MAX, 470},
    };
    for (const LineCase& c : cases) checkLineBothWays(c);
}

TEST(RasterizerLines, RandomLinesMeetTheIdealLine) {
    // A fixed seed, so a failing line comes up again on the next run with the same standard
    // library.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> xs(-120, pc::screen::kWidth + 120);
    std::uniform_int_distribution<int> ys(-120, pc::screen::kHeight + 120);
    std::uniform_int_distribution<int> shortStep(-6, 6);
    for (int i = 0; i < 300; ++i) {
        LineCase c{"random", xs(random), ys(random), 0, 0};
        // A third of the lines are at most 6 pixels long on each axis. Such short ones often hit
        // single points, exact diagonals and half-way ties, which long random lines seldom do.
        if (i % 3 == 0) {
            c.x2 = c.x1 + shortStep(random);
            c.y2 = c.y1 + shortStep(random);
        } else {
            c.x2 = xs(random);
            c.y2 = ys(random);
        }
        checkLineBothWays(c);
    }
}

TEST(RasterizerLines, LinesWhollyOffTheScreenWriteNothing) {
    // The last case needs more than a bounding-box test: from (-10,5) to (5,-10) the box overlaps
    // the screen's corner, but x + y is -5 all along the ideal line, so no point of it has both
    // coordinates at 0 or more.
    const LineCase cases[] = {
        {"above-left", -100, -100, -10, -50},
        {"right of the screen", 700, 0, 900, 479},
        {"below, crossing under the screen", -500, 480, 1200, 900},
        {"beside the screen, steep", -1, -5000, -3, 5000},
        {"far away", INT_MIN / 2, INT_MIN / 2, INT_MIN / 2 + 100000, INT_MIN / 2 + 3},
        {"along the whole int range, under the screen", INT_MIN, 1000, INT_MAX, 1005},
        {"along the whole int range, left of the screen", -7, INT_MIN, -9, INT_MAX},
        {"passing the corner outside", -10, 5, 5, -10},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(describe(c));
        Canvas canvas;
        canvas.raster.line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(setDifference(pixelsOtherThan(*canvas.frame, 0), {}), "");
    }
}

// ---------------------------------------------------------------------------------------------
// Rectangles and bars

TEST(RasterizerRectangle, OutlinesExactlyTheFourEdges) {
    // The corners may come in any order; the test sorts them itself before working out the
    // expected edges.
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"ordinary", 10, 20, 30, 40},
        {"corners swapped", 30, 40, 10, 20},
        {"bottom-left to top-right", 10, 40, 30, 20},
        {"one pixel", 7, 7, 7, 7},
        {"one row", 5, 9, 50, 9},
        {"one column", 5, 9, 5, 90},
        {"two by two", 100, 100, 101, 101},
        {"whole screen", 0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1},
        {"past the screen", -20, -30, 700, 500},
        {"edges half off", -5, 470, 20, 490},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int left = std::min(c.x1, c.x2);
        const int right = std::max(c.x1, c.x2);
        const int top = std::min(c.y1, c.y2);
        const int bottom = std::max(c.y1, c.y2);
        PixelSet expected;
        for (int y = 0; y < pc::screen::kHeight; ++y) {
            for (int x = 0; x < pc::screen::kWidth; ++x) {
                // Both conditions are needed, since `onEdge` alone would hold for the whole column
                // x == left down the screen. For "edges half off", (-5,470)-(20,490), what remains
                // is row 470 from x = 0 to 20 and column 20 down to row 479; the left and bottom
                // edges lie off the screen and must not be pulled in to its border.
                const bool inside = x >= left && x <= right && y >= top && y <= bottom;
                const bool onEdge = x == left || x == right || y == top || y == bottom;
                if (inside && onEdge) expected.insert({x, y});
            }
        }
        const PixelSet drawn =
            drawnOnFreshScreen([&](Rasterizer& r) { r.rectangle(c.x1, c.y1, c.x2, c.y2); });
        EXPECT_EQ(setDifference(drawn, expected), "");
    }
}

TEST(RasterizerBar, FillsTheFillColourOrTheBackgroundForTheEmptyPattern) {
    struct Case {
        int pattern;
        int fillColor;
        int backgroundColor;
        std::uint8_t expected;
    };
    // Pattern 0 has to take the background colour, as in {0, 4, 6, 6}, where fill colour 4 must
    // not appear. The other patterns listed are expected to give a solid area of the fill colour.
    const Case cases[] = {
        {0, 4, 0, 0},   {0, 4, 6, 6},  {1, 4, 6, 4},    {2, 9, 1, 9},
        {5, 14, 1, 14}, {11, 2, 3, 2}, {12, 13, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pattern " + std::to_string(c.pattern) + ", fill colour " +
                     std::to_string(c.fillColor) + ", background " +
                     std::to_string(c.backgroundColor));
        Canvas canvas;
        paint(*canvas.frame, patternB);
        // The drawing colour is set to 15, which no case expects, so a bar that used it instead of
        // the fill colour would fail.
        canvas.raster.state().color = 15;
        canvas.raster.state().fillPattern = c.pattern;
        canvas.raster.state().fillColor = c.fillColor;
        canvas.raster.state().backgroundColor = c.backgroundColor;
        canvas.raster.bar(40, 30, 90, 60);

        Framebuffer expected;
        paint(expected, patternB);
        // Both corners are part of the bar: 40 to 90 is 51 columns and 30 to 60 is 31 rows.
        for (int y = 30; y <= 60; ++y) {
            for (int x = 40; x <= 90; ++x) expected.set(x, y, c.expected);
        }
        EXPECT_EQ(test::differences(*canvas.frame, expected), "");
    }
}

// Whatever the corners, viewport and clipping, a bar changes exactly the part of its inclusive
// rectangle where drawing may land, and not one pixel more.
TEST(RasterizerBar, ChangesExactlyTheClippedRectangle) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> corner(-150, 800);
    std::uniform_int_distribution<int> origin(-100, 500);
    std::uniform_int_distribution<int> extent(0, 400);
    // Stops at 14 because the drawing colour below is 15, which keeps the two apart in the result.
    std::uniform_int_distribution<int> colour(1, 14);
    std::bernoulli_distribution clip(0.6);
    auto expected = std::make_unique<Framebuffer>();
    for (int i = 0; i < 120; ++i) {
        Canvas canvas;
        paint(*canvas.frame, i % 2 == 0 ? patternA : patternB);
        *expected = *canvas.frame;

        Viewport v;
        // The first round makes sure the plain clipped whole-screen viewport is tested. The random
        // ones have their right and bottom edges derived from left and top, so they are never
        // inverted, though they may lie partly or wholly off the screen.
        if (i == 0) {
            v = {0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, true};
        } else {
            v.left = origin(random);
            v.top = origin(random);
            v.right = v.left + extent(random);
            v.bottom = v.top + extent(random);
            v.clip = clip(random);
        }
        const int x1 = corner(random);
        const int y1 = corner(random) * 3 / 4;
        // Equal coordinates are rare by chance, so they are forced: a fifth of the bars are one
        // column wide, a seventh are one row high, and rounds such as 0 and 35 give a single
        // pixel.
        const int x2 = i % 5 == 0 ? x1 : corner(random);
        const int y2 = i % 7 == 0 ? y1 : corner(random) * 3 / 4;
        const auto fill = static_cast<std::uint8_t>(colour(random));
        canvas.raster.setViewport(v);
        canvas.raster.state().color = 15;
        canvas.raster.state().fillColor = fill;
        canvas.raster.bar(x1, y1, x2, y2);

        const Box box = drawable(v);
        for (int y = 0; y < pc::screen::kHeight; ++y) {
            for (int x = 0; x < pc::screen::kWidth; ++x) {
                // The bar is tested in viewport coordinates and the clip in screen coordinates.
                // Going back from screen to viewport lets the loop visit each screen pixel once
                // and leave the off-screen ones out.
                const int rx = x - v.left;
                const int ry = y - v.top;
                const bool inBar = rx >= std::min(x1, x2) && rx <= std::max(x1, x2) &&
                                   ry >= std::min(y1, y2) && ry <= std::max(y1, y2);
                if (inBar && box.contains(x, y)) expected->set(x, y, fill);
            }
        }
        SCOPED_TRACE("bar(" + std::to_string(x1) + "," + std::to_string(y1) + "," +
                     std::to_string(x2) + "," + std::to_string(y2) + ") in " + describe(v));
        EXPECT_EQ(test::differences(*canvas.frame, *expected), "");
    }
}

// ---------------------------------------------------------------------------------------------
// Viewports and clipping

// Drawing is translation-invariant: in any viewport a primitive sets the pixels it sets on a
// whole-screen viewport, moved by the viewport's corner and cut to where drawing may land.
TEST(RasterizerClip, EveryPrimitiveIsOffsetByTheViewportAndCutToTheClip) {
    struct Primitive {
        const char* name;
        std::function<void(Rasterizer&)> draw;
    };
    // Each primitive has to fit wholly on the screen when drawn from the screen's origin. A part
    // cut off in the reference would be missing from the expectation, yet a viewport with a
    // negative corner could bring it into view.
    const Primitive primitives[] = {
        {"steep line", [](Rasterizer& r) { r.line(30, 20, 90, 250); }},
        {"shallow line", [](Rasterizer& r) { r.line(10, 200, 390, 140); }},
        {"horizontal line", [](Rasterizer& r) { r.line(0, 100, 400, 100); }},
        {"vertical line", [](Rasterizer& r) { r.line(150, 0, 150, 300); }},
        {"rectangle", [](Rasterizer& r) { r.rectangle(20, 30, 350, 260); }},
        {"bar", [](Rasterizer& r) { r.bar(60, 40, 250, 290); }},
        {"text",
         [](Rasterizer& r) {
             // The size is rasterizer state, so the primitive sets it itself; each run uses a new
             // canvas.
             r.setTextStyle(0, 0, 2);
             r.outText(10, 120, "Clip me!");
         }},
    };
    // Chosen to cut on different sides: partly off the top left, partly off the bottom right, a
    // narrow strip, and one pixel. With clipping, that last viewport could keep only reference
    // pixel (0,0), which none of the primitives sets, so nothing at all may be drawn.
    const Viewport viewports[] = {
        {0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, true},
        {100, 80, 300, 200, true},
        {-40, -30, 200, 150, true},
        {400, 300, 900, 700, true},
        {250, 10, 260, 470, true},
        {33, 140, 33, 140, true},
    };
    for (const Primitive& primitive : primitives) {
        const PixelSet reference = drawnOnFreshScreen(primitive.draw);
        // Without this, a primitive that drew nothing would pass all the viewports below, empty
        // set against empty set.
        ASSERT_FALSE(reference.empty()) << primitive.name;
        for (const Viewport& base : viewports) {
            for (const bool clip : {true, false}) {
                Viewport v = base;
                v.clip = clip;
                SCOPED_TRACE(std::string(primitive.name) + " in " + describe(v));
                const Box box = drawable(v);
                PixelSet expected;
                for (const Pixel& p : reference) {
                    const long long x = static_cast<long long>(p.first) + v.left;
                    const long long y = static_cast<long long>(p.second) + v.top;
                    // For the viewport at -40,-30, reference pixel (30,20) moves to (-10,-10) and
                    // is dropped, while (90,250) moves to (50,220). The latter is kept only
                    // without clipping, as the viewport ends at row 150.
                    if (box.contains(x, y))
                        expected.insert({static_cast<int>(x), static_cast<int>(y)});
                }
                Canvas canvas;
                canvas.raster.setViewport(v);
                primitive.draw(canvas.raster);
                EXPECT_EQ(setDifference(pixelsOtherThan(*canvas.frame, 0), expected), "");
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Text

TEST(RasterizerText, DrawsEachGlyphAtItsCellInTheCurrentColourOnly) {
    std::string printable;
    // That makes 95 characters, 760 pixels at size 1. From x = 0, the character at index 80 starts
    // at column 640, so the rest of the text has to vanish without continuing on the next row.
    for (int c = 32; c <= 126; ++c) printable += static_cast<char>(c);
    const Viewport screen{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, true};
    struct Case {
        const char* name;
        Viewport viewport;
        int x, y;
        std::string text;
        int size;
    };
    // The literal for codes without a glyph is split because a hex escape takes in as many hex
    // digits as follow, and 'b' is one. The positions near INT_MIN and INT_MAX catch sums that
    // wrap round and bring far-off text back onto the screen.
    const Case cases[] = {
        {"plain", screen, 10, 10, "Hello, World!", 1},
        {"every printable character, off the right edge", screen, 0, 200, printable, 1},
        {"codes without a glyph", screen, 50, 300,
         std::string("a\x01\x7f\xff"
                     "b"),
         1},
        {"size 2", screen, 3, 30, "Big {text} |_|", 2},
        {"size 3", screen, 101, 77, "g@#", 3},
        {"size 10", screen, 20, 200, "W8", 10},
        {"left of the screen", screen, -13, 50, "Edge", 2},
        {"at the right edge", screen, 635, 100, "Right", 1},
        {"at the bottom edge", screen, 100, 475, "Bottom", 1},
        {"large, at the bottom edge", screen, 300, 455, "Low", 4},
        {"above the top-left corner", screen, -75, -75, "WM", 10},
        {"at the far right", screen, INT_MAX - 20, 0, "XYZ", 1},
        {"at the far left", screen, INT_MIN, 0, "XYZ", 3},
        {"far below", screen, 0, INT_MAX - 3, "XYZ", 10},
        {"far above-left", screen, INT_MIN + 5, INT_MIN + 5, "XYZ", 2},
        {"clipped on all sides", {100, 100, 200, 150, true}, -20, -4, "Clipped text", 2},
        {"viewport without clipping", {600, 460, 700, 500, false}, 0, 0, "Off", 1},
        {"viewport left of the screen", {-100, 0, 639, 479, false}, 90, 10, "Shifted", 1},
        {"clipped viewport left of the screen", {-100, 20, 60, 200, true}, 90, 10, "Shifted", 1},
        {"clipped viewport, far right", {50, 50, 300, 300, true}, INT_MAX - 10, 0, "Far", 1},
        {"clipped viewport, negative text", {300, 300, 639, 479, true}, -10, -10, "Neg", 3},
    };
    constexpr std::uint8_t kInk = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": outText(" + std::to_string(c.x) + "," +
                     std::to_string(c.y) + ") size " + std::to_string(c.size) + " in " +
                     describe(c.viewport));
        Canvas canvas;
        paint(*canvas.frame, patternA);  // colours 1..7: every ink pixel shows
        canvas.raster.setViewport(c.viewport);
        // The size has to be set before outText, which is given only a position and the text.
        canvas.raster.setTextStyle(0, 0, c.size);
        canvas.raster.state().color = kInk;
        canvas.raster.outText(c.x, c.y, c.text);

        Framebuffer expected;
        paint(expected, patternA);
        referenceText(expected, c.viewport, c.x, c.y, c.text, c.size, kInk);
        EXPECT_EQ(test::differences(*canvas.frame, expected), "");
    }
}

// The measured size is 8 * size per character by 8 * size, and the drawn text stays inside it.
TEST(RasterizerText, WidthAndHeightBoundTheDrawnText) {
    // The empty text has width 0, so a single drawn pixel would fail the check below. The long row
    // of @ runs past the right edge at the larger sizes; its measured width must still be the full
    // one, not the visible part.
    const std::string_view texts[] = {"", "A", "Hg_|", "jqy,;", "@@@@@@@@@@@@@@@@@@@@"};
    for (int size = 1; size <= 10; ++size) {
        for (const std::string_view text : texts) {
            SCOPED_TRACE("\"" + std::string(text) + "\" at size " + std::to_string(size));
            Canvas canvas;
            canvas.raster.setTextStyle(0, 0, size);
            const int width = canvas.raster.textWidth(text);
            const int height = canvas.raster.textHeight();
            EXPECT_EQ(width, kGlyphSize * size * static_cast<int>(text.size()));
            EXPECT_EQ(height, kGlyphSize * size);

            constexpr int kX = 3;
            constexpr int kY = 5;
            canvas.raster.outText(kX, kY, text);
            // A one-way check: ink may not leave the measured box, but it need not fill it, as
            // many glyphs have blank rows or columns.
            for (const Pixel& p : pixelsOtherThan(*canvas.frame, 0)) {
                EXPECT_TRUE(p.first >= kX && p.first < kX + width && p.second >= kY &&
                            p.second < kY + height)
                    << show(p) << " is outside the measured " << width << " x " << height;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Images

struct Corners {
    // Two opposite corners, both included, in either order. As arguments to the image calls they
    // are relative to the current viewport.
    int x1, y1, x2, y2;
};

std::string describe(const Corners& c) {
    return "(" + std::to_string(c.x1) + "," + std::to_string(c.y1) + ")-(" + std::to_string(c.x2) +
           "," + std::to_string(c.y2) + ")";
}

// getImage's buffer, sized as imageSize says.
std::vector<std::uint8_t> saveImage(const Rasterizer& r, const Corners& c) {
    // imageSize is static and knows neither viewport nor screen, so the buffer has room for the
    // whole rectangle even where parts of it lie off the screen. getImage is given only a pointer
    // and cannot check the length, so both calls must use the same corners.
    std::vector<std::uint8_t> image(Rasterizer::imageSize(c.x1, c.y1, c.x2, c.y2));
    r.getImage(c.x1, c.y1, c.x2, c.y2, image.data());
    return image;
}

TEST(RasterizerImages, GetImageStaysWithinImageSize) {
    const Corners cases[] = {
        {0, 0, 0, 0},
        {10, 20, 50, 60},
        {50, 60, 10, 20},
        {50, 20, 10, 60},
        {100, 50, 100, 300},
        {0, 0, 639, 479},
        {600, 470, 700, 520},
        {-5, -5, 5, 5},
        {-100, -100, 739, 579},
        {-30, 200, -10, 210},
        {INT_MAX - 3, 0, INT_MAX, 2},
    };
    constexpr std::uint8_t kGuard = 0xA5;
    constexpr std::size_t kGuardBytes = 64;
    // The same corners are tried with a second, offset viewport. There INT_MAX + 200 no longer
    // fits an int, and a wrapped coordinate could make getImage read or write in the wrong place.
    for (const Viewport& v : {Viewport{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, true},
                              Viewport{200, 100, 260, 160, true}}) {
        for (const Corners& c : cases) {
            SCOPED_TRACE(describe(c) + " in " + describe(v));
            Canvas canvas;
            paint(*canvas.frame, patternA);
            canvas.raster.setViewport(v);
            const std::size_t size = Rasterizer::imageSize(c.x1, c.y1, c.x2, c.y2);
            // Corners are inclusive and may be swapped, hence the absolute value and the + 1:
            // {50,60,10,20} is 41 x 41, so at least 1681 bytes.
            const auto width = static_cast<std::size_t>(std::abs(c.x2 - c.x1)) + 1;
            const auto height = static_cast<std::size_t>(std::abs(c.y2 - c.y1)) + 1;
            EXPECT_GE(size, width * height) << "no room for one byte a pixel";
            // The bytes past the image size hold a known value. After the call they must be
            // unchanged, which shows that getImage kept within the size it was promised.
            std::vector<std::uint8_t> buffer(size + kGuardBytes, kGuard);
            canvas.raster.getImage(c.x1, c.y1, c.x2, c.y2, buffer.data());
            for (std::size_t i = size; i < buffer.size(); ++i) {
                ASSERT_EQ(buffer[i], kGuard) << "byte " << i << " written, image size " << size;
            }
        }
    }
}

// Saving a rectangle, scribbling over the screen and putting the image back at the same place
// restores exactly the rectangle's on-screen pixels, in or out of the viewport, and nothing else.
TEST(RasterizerImages, PutImageRestoresWhatGetImageSaved) {
    struct Case {
        Viewport viewport;
        Corners corners;
    };
    const Viewport screen{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, true};
    // The cases in offset viewports reach outside them on purpose. {-20,-20,30,30} in the viewport
    // at 100,100 covers screen pixels 80 to 130, so saving and restoring have to work left of and
    // above the clip too.
    const Case cases[] = {
        {screen, {10, 20, 50, 60}},
        {screen, {50, 60, 10, 20}},
        {screen, {7, 9, 7, 9}},
        {screen, {0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1}},
        {screen, {-10, -10, 20, 20}},
        {screen, {620, 300, 660, 320}},
        {screen, {300, 470, 350, 500}},
        {screen, {-50, -50, 700, 530}},
        {{100, 100, 300, 300, true}, {-20, -20, 30, 30}},
        {{100, 100, 300, 300, true}, {150, 150, 250, 250}},
        {{500, 400, 600, 450, false}, {100, 50, 160, 90}},
        {{-40, -40, 100, 100, true}, {0, 0, 60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.corners) + " in " + describe(c.viewport));
        Canvas canvas;
        paint(*canvas.frame, patternA);
        // A copy, not a reference: the frame is repainted before the comparison, and this is the
        // only record of what was saved.
        Framebuffer original = *canvas.frame;
        canvas.raster.setViewport(c.viewport);
        const std::vector<std::uint8_t> image = saveImage(canvas.raster, c.corners);

        paint(*canvas.frame, patternB);
        // putImage takes the top-left corner, while the saved corners may be in any order, so the
        // smaller coordinate of each pair is passed.
        canvas.raster.putImage(std::min(c.corners.x1, c.corners.x2),
                               std::min(c.corners.y1, c.corners.y2), image.data(),
                               machine::video::image_op::kCopy);

        Framebuffer expected;
        paint(expected, patternB);
        const Box saved{c.viewport.left + std::min(c.corners.x1, c.corners.x2),
                        c.viewport.top + std::min(c.corners.y1, c.corners.y2),
                        c.viewport.left + std::max(c.corners.x1, c.corners.x2),
                        c.viewport.top + std::max(c.corners.y1, c.corners.y2)};
        // Loops over the screen rather than the saved box. Parts of the image that were off the
        // screen are thus neither looked up in `original` nor expected in the result.
        for (int y = 0; y < pc::screen::kHeight; ++y) {
            for (int x = 0; x < pc::screen::kWidth; ++x) {
                if (saved.contains(x, y)) expected.set(x, y, original.at(x, y));
            }
        }
        EXPECT_EQ(test::differences(*canvas.frame, expected), "");
    }
}

// An image taken at `from` (screen coordinates) and put at `to` in `viewport`: which pixels
// change, and to what, whatever the clipping.
struct PlacementCase {
    const char* name;
    Viewport viewport;
    Corners from;  // where the image is taken, on a whole-screen viewport
    int x, y;      // where it is put, relative to `viewport`
};

TEST(RasterizerImages, PutImageIgnoresTheClipAndNeverWritesOffTheScreen) {
    const Viewport screen{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, true};
    // The image is 20 x 6, so at x = 630 ten columns fit and ten do not. In a frame stored row by
    // row, an uncut row would spill onto the left of the next one; at y = 474 the last image row
    // is the last screen row, and the spill would run past the end of the frame.
    const PlacementCase cases[] = {
        {"inside the screen", screen, {10, 10, 29, 15}, 100, 100},
        {"beyond a small clipped viewport", {200, 200, 220, 220, true}, {0, 0, 49, 39}, 5, 5},
        {"before a small clipped viewport", {200, 200, 220, 220, true}, {0, 0, 49, 39}, -60, -50},
        {"across the right edge", screen, {10, 10, 29, 15}, 630, 100},
        {"across the right edge, last row", screen, {10, 10, 29, 15}, 630, 474},
        {"across the left edge", screen, {10, 10, 29, 15}, -15, 200},
        {"across the bottom-left corner", screen, {40, 40, 69, 59}, -15, 470},
        {"across the top edge", screen, {40, 40, 69, 59}, 300, -12},
        {"across the right edge via the viewport",
         {620, 0, 639, 479, true},
         {10, 10, 29, 15},
         10,
         3},
        {"far right", screen, {10, 10, 29, 15}, INT_MAX - 5, 0},
        {"far left", screen, {10, 10, 29, 15}, INT_MIN, 0},
        {"far down", screen, {10, 10, 29, 15}, 0, INT_MAX - 2},
        {"far up-left", screen, {10, 10, 29, 15}, INT_MIN, INT_MIN},
        {"far right of a shifted viewport",
         {300, 0, 639, 479, false},
         {10, 10, 29, 15},
         INT_MAX - 100,
         0},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + describe(c.from) + " put at (" +
                     std::to_string(c.x) + "," + std::to_string(c.y) + ") in " +
                     describe(c.viewport));
        Canvas canvas;
        paint(*canvas.frame, patternA);
        const Framebuffer source = *canvas.frame;
        // Saved before setViewport, so `from` is read relative to the viewport the canvas starts
        // with and not the one under test.
        const std::vector<std::uint8_t> image = saveImage(canvas.raster, c.from);

        paint(*canvas.frame, patternB);
        canvas.raster.setViewport(c.viewport);
        canvas.raster.putImage(c.x, c.y, image.data(), machine::video::image_op::kCopy);

        Framebuffer expected;
        paint(expected, patternB);
        // Plain subtraction is enough here because the `from` corners in the table are given
        // top-left first.
        const int width = c.from.x2 - c.from.x1 + 1;
        const int height = c.from.y2 - c.from.y1 + 1;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                // The cast comes first so that the whole sum is done in long long. INT_MAX - 100
                // in a viewport at 300 would overflow an int and could come out as a position on
                // the screen.
                const long long sx = static_cast<long long>(c.viewport.left) + c.x + column;
                const long long sy = static_cast<long long>(c.viewport.top) + c.y + row;
                if (!kScreen.contains(sx, sy)) continue;
                expected.set(static_cast<int>(sx), static_cast<int>(sy),
                             source.at(c.from.x1 + column, c.from.y1 + row));
            }
        }
        EXPECT_EQ(test::differences(*canvas.frame, expected), "");
    }
}

TEST(RasterizerImages, PixelsOffTheScreenReadAsZero) {
    Canvas canvas;
    paint(*canvas.frame, patternB);  // no zeros on the screen
    // Columns -4 to 3 and rows -3 to 2 give an 8 x 6 image whose top-left part lies off the
    // screen. The image keeps its full size, with the missing part stored as zeros rather than cut
    // away.
    const std::vector<std::uint8_t> image = saveImage(canvas.raster, {-4, -3, 3, 2});
    canvas.raster.putImage(100, 100, image.data(), machine::video::image_op::kCopy);
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int fromX = column - 4;
            const int fromY = row - 3;
            // Image pixel (4,3) comes from screen (0,0), where patternB is 8; pixel (3,3) comes
            // from x = -1 and must be 0.
            const int want = fromX >= 0 && fromY >= 0 ? patternB(fromX, fromY) : 0;
            EXPECT_EQ(int{canvas.frame->at(100 + column, 100 + row)}, want)
                << "image pixel " << column << "," << row;
        }
    }
}

TEST(RasterizerImages, OperationsCombineImageAndScreen) {
    namespace op = machine::video::image_op;
    struct Case {
        const char* name;
        int operation;
        // A plain function pointer is enough, because lambdas without captures convert to it. The
        // screen pixel comes first and the image pixel second; copy and not ignore the first.
        std::uint8_t (*combine)(std::uint8_t screen, std::uint8_t image);
    };
    // At image pixel (0,0) the screen holds 12 and the image 1, so the results are copy 1, xor 13,
    // or 13, and 0, not 14. Inverting has to be masked to four bits, since ~1 would otherwise
    // leave 254, which is no colour of the palette.
    const Case cases[] = {
        {"copy", op::kCopy, [](std::uint8_t, std::uint8_t i) { return i; }},
        {"xor", op::kXor,
         [](std::uint8_t s, std::uint8_t i) { return static_cast<std::uint8_t>(s ^ i); }},
        {"or", op::kOr,
         [](std::uint8_t s, std::uint8_t i) { return static_cast<std::uint8_t>(s | i); }},
        {"and", op::kAnd,
         [](std::uint8_t s, std::uint8_t i) { return static_cast<std::uint8_t>(s & i); }},
        {"not", op::kNot,
         [](std::uint8_t, std::uint8_t i) { return static_cast<std::uint8_t>(~i & 0x0F); }},
    };
    const Corners from{0, 0, 39, 29};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        paint(*canvas.frame, patternA);
        const Framebuffer source = *canvas.frame;
        const std::vector<std::uint8_t> image = saveImage(canvas.raster, from);
        paint(*canvas.frame, patternB);
        canvas.raster.putImage(200, 150, image.data(), c.operation);

        Framebuffer expected;
        paint(expected, patternB);
        for (int y = 0; y <= from.y2; ++y) {
            for (int x = 0; x <= from.x2; ++x) {
                // The old screen colour is taken from the pattern function, as the frame itself
                // has already been changed by putImage.
                const auto under = static_cast<std::uint8_t>(patternB(200 + x, 150 + y));
                expected.set(200 + x, 150 + y, c.combine(under, source.at(x, y)));
            }
        }
        EXPECT_EQ(test::differences(*canvas.frame, expected), "");
    }
}

// ---------------------------------------------------------------------------------------------
// Palette

TEST(RasterizerPalette, ConversionsMapEveryColourThroughTheDefaultPalette) {
    EXPECT_EQ(kDefaultPalette[8], (Rgb{85, 85, 85}));
    EXPECT_EQ(kDefaultPalette[3], (Rgb{0, 170, 170}));

    auto frame = std::make_unique<Framebuffer>();
    for (int y = 0; y < pc::screen::kHeight; ++y) {
        for (int x = 0; x < pc::screen::kWidth; ++x) {
            // Each row runs through the colours in turn and starts five further on than the row
            // above, so a conversion that mixed up rows or columns would show wrong colours, not
            // just a shifted picture.
            frame->set(x, y, static_cast<std::uint8_t>((x + 5 * y) % pc::color::kCount));
        }
    }
    const std::vector<std::uint8_t> rgb = machine::video::toRgb(*frame);
    // toXrgb8888 gets only a pointer, so the caller has to provide one 32-bit value per pixel. The
    // cast makes the product a std::size_t.
    std::vector<std::uint32_t> xrgb(static_cast<std::size_t>(pc::screen::kWidth) *
                                    pc::screen::kHeight);
    machine::video::toXrgb8888(*frame, xrgb.data());
    // Checked before the loops because they index `rgb` up to three times the pixel number plus 2.
    ASSERT_EQ(rgb.size(), xrgb.size() * 3);
    for (int y = 0; y < pc::screen::kHeight; ++y) {
        for (int x = 0; x < pc::screen::kWidth; ++x) {
            const auto i =
                static_cast<std::size_t>(y) * pc::screen::kWidth + static_cast<std::size_t>(x);
            const Rgb& want = kDefaultPalette[frame->at(x, y)];
            // ASSERT rather than EXPECT: a wrong palette entry would fail at thousands of pixels,
            // and the first one already names the place and the colour.
            ASSERT_EQ((Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), want)
                << "toRgb at " << show({x, y}) << ", colour " << int{frame->at(x, y)};
            // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7, and the top byte must
            // be zero. Colour 3, (0,170,170), becomes 0x0000AAAA, and colour 8 becomes 0x00555555.
            ASSERT_EQ(xrgb[i],
                      (std::uint32_t{want.r} << 16) | (std::uint32_t{want.g} << 8) | want.b)
                << "toXrgb8888 at " << show({x, y}) << ", colour " << int{frame->at(x, y)};
        }
    }
}

}  // namespace
