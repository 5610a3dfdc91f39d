#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/video/framebuffer.h"

namespace test {

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // row by row, 3 bytes a pixel
};

struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // row by row, 4 bytes a pixel, not premultiplied
};

// Reads a PNG file as 8-bit RGB; nothing when it cannot be read.
std::optional<RgbPicture> readPng(const std::string& path);
// Reads a PNG file as 8-bit RGBA, alpha 255 where the file has none; nothing when it cannot be
// read.
std::optional<RgbaPicture> readRgbaPng(const std::string& path);
// Writes a picture to a PNG file; false when it cannot.
bool writePng(const std::string& path, const RgbPicture& picture);

// The colour index of each pixel of a picture in the default palette, from its RGB bytes; -1
// for a pixel whose colour is not in the palette.
std::vector<int> toColorIndices(const std::vector<std::uint8_t>& rgb);
inline std::vector<int> toColorIndices(const RgbPicture& picture) {
    return toColorIndices(picture.rgb);
}

}  // namespace test
