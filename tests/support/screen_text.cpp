/*
 * Reads text back out of a picture by rebuilding each character cell as a glyph and comparing it
 * with the font's glyphs for the printable ASCII codes, 32 to 126.
 */
#include "support/screen_text.h"

#include "machine/video/font.h"

namespace test {

std::string textAt(const std::vector<int>& pixels, int width, int x, int y, int count,
                   int background, int scale) {
    using machine::video::kGlyphSize;
    std::string text;
    for (int i = 0; i < count; ++i) {
        machine::video::Glyph seen;
        for (int row = 0; row < kGlyphSize; ++row) {
            for (int column = 0; column < kGlyphSize; ++column) {
                // Only the top-left pixel of each scaled block is looked at. With x = 10 and scale
                // 2, column 3 of character 2 is at 10 + (16 + 3) * 2 = 48.
                const long px = x + static_cast<long>(i * kGlyphSize + column) * scale;
                const long py = y + static_cast<long>(row) * scale;
                const long at = py * width + px;
                // Without the test against `width`, a cell past the right edge would read the
                // start of the next row. Pixels outside the picture count as background.
                const bool ink = px < width && at >= 0 && at < static_cast<long>(pixels.size()) &&
                                 pixels[static_cast<std::size_t>(at)] != background;
                if (ink) seen.rows[row] |= static_cast<std::uint8_t>(0x80 >> column);
            }
        }
        char found = '~';
        for (int code = 32; code < 127; ++code) {
            if (machine::video::glyphFor(static_cast<unsigned char>(code)) == seen) {
                found = static_cast<char>(code);
            }
        }
        text += found;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace test
