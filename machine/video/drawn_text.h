#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/video/framebuffer.h"

namespace machine::video {

// A text that shows on the screen as it was drawn: its characters, with the spaces at either
// end left out, and the box of its character cells that lies on the screen, in screen pixels,
// corners included.
struct ShownText {
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0;
    int color = 0;
    int centerX() const { return (left + right) / 2; }
    int centerY() const { return (top + bottom) / 2; }
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const ShownText&) const = default;
};

// Every text drawn on the screen, with its place, so that what the screen shows can be read
// without reading the pixels' shapes: a text shows for as long as each of its glyphs' pixels
// still has its colour and the text can still be told from what lies behind it. So a text drawn
// over, cleared, or covered by a window is not read, and one that a window's close puts back is
// read again.
class DrawnTexts {
public:
    // The most texts kept; past it, those that no longer show go first, then the oldest.
    static constexpr std::size_t kMostKept = 2048;

    explicit DrawnTexts(const Framebuffer& frame) : frame_(frame) {}

    // `text` was drawn with its top-left corner at screen pixel (x, y), each glyph `size` times
    // the font's, in `color`, cut at the screen rectangle from (clipLeft, clipTop) to
    // (clipRight, clipBottom).
    struct Drawing {
        long long x = 0, y = 0;
        int size = 1;
        int color = 0;
        int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    };
    void drawn(const Drawing& drawing, std::string_view text);
    // The screen was cleared: no text shows.
    void clear();

    // The texts that show now, in the order they were drawn. Of texts whose boxes overlap, only
    // the one drawn last is read (a text's shadow, a name drawn over another).
    std::vector<ShownText> shown() const;
    // Counts the texts drawn and the clears.
    std::uint64_t version() const { return version_; }

private:
    struct Kept {
        Drawing drawing;
        std::string text;
    };
    // The text's box on the screen, from where it was drawn alone; false when none of it is
    // there to show.
    bool placed(const Kept& kept, ShownText* box) const;
    // Whether the pixels in its box still show it.
    bool shows(const Kept& kept, const ShownText& box) const;
    bool showsNow(const Kept& kept) const;
    void makeRoom();

    const Framebuffer& frame_;
    std::vector<Kept> kept_;
    std::uint64_t version_ = 0;
};

}  // namespace machine::video
