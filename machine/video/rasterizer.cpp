/*
 * Draws lines, rectangles, bars, text and images into the framebuffer, in the colours and viewport
 * held in the current state. Solid shapes and text all end in fillRect(), which takes viewport
 * coordinates, moves them to the screen, clips them and writes the pixels. Images go row by row
 * through getImage() and putImage(), which add the viewport's origin but cut at the screen's edges
 * alone. outText() also reports each text to texts_, and code that writes pixels calls
 * frame_.touch() so that a display can notice the change.
 */
#include "machine/video/rasterizer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "machine/video/font.h"

namespace machine::video {

namespace {

// line() multiplies two distances that can each approach 2^32 and doubles the result, which does
// not fit in 64 bits.
__extension__ typedef __int128 Wide;

// An image buffer is this header followed by one byte per pixel, row after row with no padding.
struct ImageHeader {
    std::uint16_t width;
    std::uint16_t height;
};
static_assert(sizeof(ImageHeader) == 4);

}  // namespace

void Rasterizer::resetState() {
    state_ = RasterState{};
    // A default Viewport is the single pixel (0, 0) with clipping on, so the full screen has to be
    // set here.
    state_.viewport = Viewport{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, true};
}

void Rasterizer::setViewport(const Viewport& viewport) {
    // Stored as given, even when it reaches past the screen; clipRect() does the limiting at each
    // drawing call.
    state_.viewport = viewport;
    state_.positionX = 0;
    state_.positionY = 0;
}

void Rasterizer::setTextStyle(int font, int direction, int size) {
    state_.textFont = font;
    state_.textDirection = direction;
    // At least 1, because the text code steps by the size and DrawnTexts divides by it.
    state_.textSize = std::clamp(size, 1, 10);
}

// Not inline on purpose: where GCC can see that a clipped row is at most 640 bytes long, it writes
// fillRect's memset inline as `rep stos`, several times slower here than the C library's memset.
Rasterizer::Rect Rasterizer::clipRect() const {
    // The result may be empty (left > right or top > bottom) when the viewport lies off the
    // screen, so users of it must allow for that.
    Rect r{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1};
    const Viewport& v = state_.viewport;
    if (v.clip) {
        r.left = std::max(r.left, v.left);
        r.top = std::max(r.top, v.top);
        r.right = std::min(r.right, v.right);
        r.bottom = std::min(r.bottom, v.bottom);
    }
    return r;
}

// Corners may come in either order and are both included. The sums are 64-bit so that adding the
// viewport's origin to an extreme int cannot overflow.
void Rasterizer::fillRect(long long x1, long long y1, long long x2, long long y2, int color) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const Viewport& v = state_.viewport;
    const Rect clip = clipRect();
    // With a viewport from 100 and clipping on, x from -5 to 10 becomes 95 to 110 on the screen
    // and is cut to 100 to 110, a count of 11.
    const long long left = std::max<long long>(clip.left, x1 + v.left);
    const long long right = std::min<long long>(clip.right, x2 + v.left);
    const long long top = std::max<long long>(clip.top, y1 + v.top);
    const long long bottom = std::min<long long>(clip.bottom, y2 + v.top);
    // Nothing is visible, so the version stays as it is.
    if (left > right || top > bottom) return;
    const auto value = static_cast<std::uint8_t>(color & 0x0F);
    const auto count = static_cast<std::size_t>(right - left + 1);
    // The clip never exceeds the screen, so a full-width count means left is 0.
    if (count == pc::screen::kWidth) {
        // Whole rows lie end to end in the framebuffer: one memset covers them all.
        std::memset(frame_.row(static_cast<int>(top)), value,
                    count * static_cast<std::size_t>(bottom - top + 1));
    } else if (count == 1) {
        // A column (a vertical line, a pixel of text) is a byte a row, too short for memset.
        for (long long y = top; y <= bottom; ++y) frame_.row(static_cast<int>(y))[left] = value;
    } else {
        for (long long y = top; y <= bottom; ++y) {
            std::memset(frame_.row(static_cast<int>(y)) + left, value, count);
        }
    }
    frame_.touch();
}

void Rasterizer::line(int x1, int y1, int x2, int y2) {
    const int color = state_.color;
    // A single point is drawn here too, so the major distance below is at least 1 and can be
    // divided by.
    if (y1 == y2 || x1 == x2) {
        fillRect(x1, y1, x2, y2, color);
        return;
    }
    // Always step along the major axis in increasing order, so that a line and its reverse
    // cover the same pixels.
    const long long dx = std::llabs(static_cast<long long>(x2) - x1);
    const long long dy = std::llabs(static_cast<long long>(y2) - y1);
    const bool xMajor = dx >= dy;
    if ((xMajor && x1 > x2) || (!xMajor && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const long long major = xMajor ? dx : dy;
    const long long minor = xMajor ? dy : dx;
    const long long majorStart = xMajor ? x1 : y1;
    const long long majorEnd = xMajor ? x2 : y2;
    const long long minorStart = xMajor ? y1 : x1;
    const long long minorStep = (xMajor ? y2 > y1 : x2 > x1) ? 1 : -1;
    // Only the steps that can land on the screen are taken. The minor offset at step k is the
    // Bresenham one, floor((2 * minor * k + major - 1) / (2 * major)), computed directly.
    const Rect clip = clipRect();
    const long long origin = xMajor ? state_.viewport.left : state_.viewport.top;
    // Clip edges are screen coordinates while the line's are relative to the viewport, hence the
    // subtraction. A clip from 100 to 199 with the origin at 100 allows steps 0 to 99.
    const long long from = std::max(majorStart, (xMajor ? clip.left : clip.top) - origin);
    const long long to = std::min(majorEnd, (xMajor ? clip.right : clip.bottom) - origin);
    for (long long m = from; m <= to; ++m) {
        const Wide k = m - majorStart;
        // From (0, 0) to (4, 2) the offsets are 3/8, 7/8, 11/8, 15/8 and 19/8 rounded down: 0, 0,
        // 1, 1, 2. Each depends on k alone, so starting partway at a clip edge gives the same
        // pixels as the whole line.
        const auto offset =
            static_cast<long long>((2 * Wide{minor} * k + major - 1) / (2 * Wide{major}));
        // Only the major axis was limited above; fillRect() drops pixels outside the clip on the
        // minor axis.
        const long long n = minorStart + minorStep * offset;
        if (xMajor) {
            fillRect(m, n, m, n, color);
        } else {
            fillRect(n, m, n, m, color);
        }
    }
}

void Rasterizer::rectangle(int x1, int y1, int x2, int y2) {
    // The corners are drawn twice, which changes nothing because each write simply replaces the
    // colour.
    line(x1, y1, x2, y1);
    line(x1, y2, x2, y2);
    line(x1, y1, x1, y2);
    line(x2, y1, x2, y2);
}

void Rasterizer::bar(int x1, int y1, int x2, int y2) {
    // An empty pattern still paints, in the background colour; any other pattern paints solid in
    // the fill colour.
    const int color =
        state_.fillPattern == fill::kEmpty ? state_.backgroundColor : state_.fillColor;
    fillRect(x1, y1, x2, y2, color);
}

int Rasterizer::textWidth(std::string_view text) const {
    // Counts whole cells, blank margins included: three characters at size 2 are 8 * 2 * 3 = 48
    // pixels wide.
    return kGlyphSize * state_.textSize * static_cast<int>(text.size());
}

int Rasterizer::textHeight() const { return kGlyphSize * state_.textSize; }

void Rasterizer::outText(int x, int y, std::string_view text) {
    const int size = state_.textSize;
    const Rect clip = clipRect();
    // These are screen coordinates, so the viewport's origin is added here, while the fillRect()
    // calls below take viewport coordinates and add it themselves.
    texts_.drawn({static_cast<long long>(x) + state_.viewport.left,
                  static_cast<long long>(y) + state_.viewport.top, size, state_.color, clip.left,
                  clip.top, clip.right, clip.bottom},
                 text);
    const int advance = kGlyphSize * size;
    // Characters wholly right of the screen cannot show, whatever the viewport.
    const long long limit = static_cast<long long>(pc::screen::kWidth) - state_.viewport.left;
    long long left = x;
    for (const char ch : text) {
        if (left >= limit) break;
        for (const GlyphRect& r : glyphRects(static_cast<unsigned char>(ch))) {
            // Font pixels scale by the size: a rectangle at left 3, width 2, drawn at size 2
            // covers left + 6 to left + 9. Only set pixels are painted, so the background stays
            // visible around them.
            const long long x1 = left + r.left * size;
            const long long y1 = static_cast<long long>(y) + r.top * size;
            fillRect(x1, y1, x1 + r.width * size - 1, y1 + r.height * size - 1, state_.color);
        }
        left += advance;
    }
}

std::size_t Rasterizer::imageSize(int x1, int y1, int x2, int y2) {
    const auto width = static_cast<std::size_t>(std::llabs(static_cast<long long>(x2) - x1) + 1);
    const auto height = static_cast<std::size_t>(std::llabs(static_cast<long long>(y2) - y1) + 1);
    // The bytes getImage() needs in its buffer. Both corners count: (0, 0) to (9, 4) takes 4 + 10
    // * 5 = 54.
    return sizeof(ImageHeader) + width * height;
}

// Each row is copied as one span: the columns on the screen, with zeros either side.
void Rasterizer::getImage(int x1, int y1, int x2, int y2, void* buffer) const {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const ImageHeader header{static_cast<std::uint16_t>(x2 - x1 + 1),
                             static_cast<std::uint16_t>(y2 - y1 + 1)};
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Copied bytewise, so the caller's buffer needs no particular alignment.
    std::memcpy(bytes, &header, sizeof header);
    std::uint8_t* out = bytes + sizeof header;
    const Viewport& v = state_.viewport;
    const long long sx1 = static_cast<long long>(x1) + v.left;
    const long long sx2 = static_cast<long long>(x2) + v.left;
    // For screen columns -3 to 4, from is 0, to is 4, count is 5 and before is 3: each visible row
    // gets three zeros, then five pixels.
    const long long from = std::max<long long>(sx1, 0);
    const long long to = std::min<long long>(sx2, pc::screen::kWidth - 1);
    const auto width = static_cast<std::size_t>(sx2 - sx1 + 1);
    const auto count = static_cast<std::size_t>(from <= to ? to - from + 1 : 0);
    const auto before = static_cast<std::size_t>(from <= to ? from - sx1 : 0);
    for (long long y = y1; y <= y2; ++y, out += width) {
        const long long sy = y + v.top;
        // Rows off the screen are still written, as colour 0, so that the buffer is filled to its
        // full size.
        if (count == 0 || sy < 0 || sy >= pc::screen::kHeight) {
            std::memset(out, 0, width);
            continue;
        }
        if (before != 0) std::memset(out, 0, before);
        // Not memcpy: GCC writes that inline as `rep movs` (see clipRect), slow for short rows.
        std::copy_n(frame_.row(static_cast<int>(sy)) + from, count, out + before);
        if (before + count != width) std::memset(out + before + count, 0, width - before - count);
    }
}

namespace {

// One row of an image put on the screen: `count` pixels combined as `operation` says.
void combineRow(std::uint8_t* screen, const std::uint8_t* image, std::size_t count, int operation) {
    switch (operation) {
        case image_op::kXor:
            // Putting the same image twice in the same place restores the screen: 5 ^ 12 = 9, then
            // 9 ^ 12 = 5.
            for (std::size_t i = 0; i < count; ++i) screen[i] = (screen[i] ^ image[i]) & 0x0F;
            break;
        case image_op::kOr:
            for (std::size_t i = 0; i < count; ++i) screen[i] = (screen[i] | image[i]) & 0x0F;
            break;
        case image_op::kAnd:
            for (std::size_t i = 0; i < count; ++i) screen[i] = (screen[i] & image[i]) & 0x0F;
            break;
        case image_op::kNot:
            // What was on the screen is ignored; image colour 3 becomes 12.
            for (std::size_t i = 0; i < count; ++i) screen[i] = ~image[i] & 0x0F;
            break;
        default:
            // Any operation not listed above is a plain copy.
            for (std::size_t i = 0; i < count; ++i) screen[i] = image[i] & 0x0F;
            break;
    }
}

}  // namespace

void Rasterizer::putImage(int x, int y, const void* buffer, int operation) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    ImageHeader header{};
    // The image's size comes from the buffer alone, so it must hold a header and all the pixels
    // that header promises.
    std::memcpy(&header, bytes, sizeof header);
    const std::uint8_t* in = bytes + sizeof header;
    const Viewport& v = state_.viewport;
    const long long sx = static_cast<long long>(x) + v.left;
    const long long from = std::max<long long>(sx, 0);
    // A width of 0 puts to before from, so nothing is drawn.
    const long long to = std::min<long long>(sx + header.width - 1, pc::screen::kWidth - 1);
    if (from <= to) {
        const auto count = static_cast<std::size_t>(to - from + 1);
        // Image columns left of the screen: an image 8 wide at screen column -3 skips 3 and draws
        // 5.
        const auto skip = static_cast<std::size_t>(from - sx);
        // The image pointer moves on in the loop header, so rows skipped by continue still use up
        // their pixels.
        for (int row = 0; row < header.height; ++row, in += header.width) {
            const long long sy = static_cast<long long>(y) + v.top + row;
            if (sy < 0 || sy >= pc::screen::kHeight) continue;
            combineRow(frame_.row(static_cast<int>(sy)) + from, in + skip, count, operation);
        }
    }
    // Reached even when no pixel was visible, unlike in fillRect().
    frame_.touch();
}

}  // namespace machine::video
