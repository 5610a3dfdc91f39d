#pragma once

#include <cstddef>
#include <string_view>

#include "machine/video/drawn_text.h"
#include "machine/video/framebuffer.h"
#include "machine/video/raster_state.h"

namespace machine::video {

namespace image_op {
inline constexpr int kCopy = 0;
inline constexpr int kXor = 1;
inline constexpr int kOr = 2;
inline constexpr int kAnd = 3;
inline constexpr int kNot = 4;
}  // namespace image_op

// The drawing operations of the graphics screen, done exactly in software. All coordinates are
// relative to the viewport; rectangles given by corners include both corners, in either order;
// nothing is ever written outside the framebuffer. Lines are drawn solid and one pixel wide
// whatever the line style, and text left/top justified in the 8 x 8 font, horizontally.
class Rasterizer {
public:
    explicit Rasterizer(Framebuffer& frame) : frame_(frame), texts_(frame) {}

    RasterState& state() { return state_; }
    const RasterState& state() const { return state_; }
    // The settings a mode set leaves: whole-screen clipped viewport, white on black, solid fill,
    // the 8 x 8 font at size 1.
    void resetState();

    // Also moves the current position to the viewport's corner.
    void setViewport(const Viewport& viewport);
    // Sizes are kept within 1..10, the range of the scalable bitmap font.
    void setTextStyle(int font, int direction, int size);

    void line(int x1, int y1, int x2, int y2);
    void rectangle(int x1, int y1, int x2, int y2);
    // Fills in the fill colour, no outline; the empty pattern fills in the background colour
    // and every other pattern fills solid.
    void bar(int x1, int y1, int x2, int y2);
    // Also keeps the text, with its place, among the texts drawn.
    void outText(int x, int y, std::string_view text);
    int textWidth(std::string_view text) const;
    int textHeight() const;

    // A saved image is a small header (width and height) and one byte a pixel. Images are
    // placed relative to the viewport and are not clipped to it; pixels off the screen read as
    // 0 and are never written.
    static std::size_t imageSize(int x1, int y1, int x2, int y2);
    void getImage(int x1, int y1, int x2, int y2, void* buffer) const;
    void putImage(int x, int y, const void* buffer, int operation);

    // The texts drawn, and which of them the screen shows.
    const DrawnTexts& texts() const { return texts_; }
    // The screen was cleared.
    void forgetTexts() { texts_.clear(); }

private:
    struct Rect {
        int left, top, right, bottom;
    };
    // Where drawing may land, in screen coordinates: the viewport when clipping, else the screen.
    Rect clipRect() const;
    // Every pixel-setting primitive ends here: translate to the viewport, clip, fill.
    void fillRect(long long x1, long long y1, long long x2, long long y2, int color);

    Framebuffer& frame_;
    RasterState state_;
    DrawnTexts texts_;
};

}  // namespace machine::video
