#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace machine::video {

// One 8 x 8 glyph: rows[0] is the top row; bit 7 of a row is the leftmost pixel.
struct Glyph {
    std::array<std::uint8_t, 8> rows{};
    bool operator==(const Glyph&) const = default;
};

inline constexpr int kGlyphSize = 8;

// The glyph drawn for a character code 0..255. Printable ASCII (32..126) each have their own
// glyph; every other code draws the same "missing character" glyph, distinct from all of them.
const Glyph& glyphFor(unsigned char code);

// A rectangle of a glyph's set pixels, in pixels from the glyph's top-left corner.
struct GlyphRect {
    std::uint8_t left, top, width, height;
};

// The set pixels of glyphFor(code) as rectangles that do not overlap: each run of set pixels in
// a row, joined with the same run in the rows below it.
std::span<const GlyphRect> glyphRects(unsigned char code);

}  // namespace machine::video
