/*
 * Draws a picture of colour indices into a window's pixel memory, scaled by nearest neighbour,
 * with black around it. drawPicture clips the picture to the target, works out once which source
 * column each visible window column shows, then goes down the target row by row: black margins
 * first, then the picture's pixels through the colour table. A row that shows the same source row
 * as the one above is copied from it instead.
 */
#include "host/window/picture_drawing.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace host {

namespace {

template <typename Pixel>
void fillPixels(std::uint8_t* line, int count, Pixel value) {
    std::fill_n(reinterpret_cast<Pixel*>(line), count, value);
}

// One row of window pixels from one row of the screen, `sources` giving each pixel's column.
template <typename Pixel>
void drawRow(std::uint8_t* line, const std::uint8_t* screenRow, const std::vector<int>& sources,
             const PixelValues& colors) {
    auto* out = reinterpret_cast<Pixel*>(line);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The low four bits of a screen byte choose the colour, so 0x1F draws as colour 15.
        out[i] = static_cast<Pixel>(colors[screenRow[sources[i]] & 0x0F]);
    }
}

// Packed 24-bit pixels, least significant byte first.
void fillPacked(std::uint8_t* line, int count, std::uint32_t value) {
    // A 4-byte store would spill into the next pixel, and past the row at the last one.
    for (int i = 0; i < count; ++i) std::memcpy(line + 3 * i, &value, 3);
}

void drawPackedRow(std::uint8_t* line, const std::uint8_t* screenRow,
                   const std::vector<int>& sources, const PixelValues& colors) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::memcpy(line + 3 * i, &colors[screenRow[sources[i]] & 0x0F], 3);
    }
}

void fill(std::uint8_t* line, int count, int bytes, std::uint32_t value) {
    // A margin is 0 wide where the picture reaches the target's edge; a negative count would turn
    // huge as memset's size.
    if (count <= 0) return;
    switch (bytes) {
        case 1:
            std::memset(line, static_cast<int>(value & 0xFF), static_cast<std::size_t>(count));
            return;
        case 2: fillPixels(line, count, static_cast<std::uint16_t>(value)); return;
        case 3: fillPacked(line, count, value); return;
        default: fillPixels(line, count, value); return;
    }
}

void draw(std::uint8_t* line, const std::uint8_t* screenRow, const std::vector<int>& sources,
          int bytes, const PixelValues& colors) {
    switch (bytes) {
        case 1: drawRow<std::uint8_t>(line, screenRow, sources, colors); return;
        case 2: drawRow<std::uint16_t>(line, screenRow, sources, colors); return;
        case 3: drawPackedRow(line, screenRow, sources, colors); return;
        default: drawRow<std::uint32_t>(line, screenRow, sources, colors); return;
    }
}

}  // namespace

IndexedPicture screenPicture(const machine::video::Framebuffer& frame) {
    IndexedPicture picture;
    picture.width = pc::screen::kWidth;
    picture.rows.reserve(pc::screen::kHeight);
    // The picture holds pointers to the rows, not their pixels, so it must not outlive them.
    for (int y = 0; y < pc::screen::kHeight; ++y) picture.rows.push_back(frame.row(y));
    return picture;
}

void drawPicture(const IndexedPicture& source, const PictureRect& picture,
                 const PixelValues& colors, const PixelTarget& target) {
    const PictureSize size = source.size();
    const int bytes = target.bytesPerPixel;
    const std::uint32_t black = colors[pc::color::kBlack];
    // The picture's part that lies within the target.
    const int left = std::clamp(picture.left, 0, target.width);
    // With `left` as the lower bound the width cannot be negative, which the casts to size_t below
    // rely on. A picture at -100, 1280 wide, in a target of 1000 gives columns 0 to 999; one
    // wholly beside the target gives left == right.
    const int right = std::clamp(picture.left + picture.width, left, target.width);
    const int top = std::clamp(picture.top, 0, target.height);
    const int bottom = std::clamp(picture.top + picture.height, top, target.height);
    std::vector<int> sources;
    sources.reserve(static_cast<std::size_t>(right - left));
    // Columns map alike in every row. At scale 2 with the picture at 10, window columns 10 to 13
    // show source columns 0, 0, 1, 1.
    for (int x = left; x < right; ++x) sources.push_back(screenPixelAt(picture, x, top, size).x);

    auto* pixels = static_cast<std::uint8_t*>(target.pixels);
    const auto line = [&](int y) { return pixels + static_cast<std::ptrdiff_t>(y) * target.pitch; };
    const std::size_t drawnBytes = static_cast<std::size_t>(right - left) * bytes;
    // Source rows count from 0, so the first picture row is drawn, not copied from the black row
    // above or from before the buffer.
    int previousSource = -1;
    for (int y = 0; y < target.height; ++y) {
        std::uint8_t* row = line(y);
        if (y < top || y >= bottom || left == right) {
            fill(row, target.width, bytes, black);
            continue;
        }
        fill(row, left, bytes, black);
        fill(row + static_cast<std::ptrdiff_t>(right) * bytes, target.width - right, bytes, black);
        std::uint8_t* drawn = row + static_cast<std::ptrdiff_t>(left) * bytes;
        const int sourceRow = screenPixelAt(picture, left, y, size).y;
        // Picture rows follow one another without a gap, so on a match the row above is already
        // complete.
        if (sourceRow == previousSource) {
            // A whole scale repeats each screen row: the row above is the same.
            std::memcpy(drawn, line(y - 1) + static_cast<std::ptrdiff_t>(left) * bytes, drawnBytes);
        } else {
            draw(drawn, source.rows[static_cast<std::size_t>(sourceRow)], sources, bytes, colors);
        }
        previousSource = sourceRow;
    }
}

}  // namespace host
