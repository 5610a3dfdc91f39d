#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/window/picture_fit.h"
#include "machine/video/framebuffer.h"
#include "pc/colors.h"

namespace host {

// Pixels in a window's own format: `bytesPerPixel` 1 to 4 (least significant byte first), rows
// `pitch` bytes apart, each pixel of 2 or 4 bytes aligned to its size, as surfaces' and images'
// rows are.
struct PixelTarget {
    void* pixels = nullptr;
    int pitch = 0;
    int width = 0, height = 0;
    int bytesPerPixel = 4;
};

// The pixel value of each colour index in the target's format.
using PixelValues = std::array<std::uint32_t, pc::color::kCount>;

// A picture of colour indices by its rows, each `width` pixels: the screen's rows, and those of
// what the window draws beneath it or over it.
struct IndexedPicture {
    int width = 0;
    std::vector<const std::uint8_t*> rows;

    PictureSize size() const { return {width, static_cast<int>(rows.size())}; }
};

// The screen alone.
IndexedPicture screenPicture(const machine::video::Framebuffer& frame);

// Draws `source` into `target` at `picture`, each window pixel showing the pixel that
// screenPixelAt gives, and black around it; what lies outside the target is left out.
void drawPicture(const IndexedPicture& source, const PictureRect& picture,
                 const PixelValues& colors, const PixelTarget& target);
inline void drawPicture(const machine::video::Framebuffer& frame, const PictureRect& picture,
                        const PixelValues& colors, const PixelTarget& target) {
    drawPicture(screenPicture(frame), picture, colors, target);
}

}  // namespace host
