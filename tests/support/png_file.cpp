/*
 * Moves pictures between PNG files and memory, and turns RGB bytes into palette indices that can
 * be compared with a screen. Both readers share readAs(), which has libpng convert whatever the
 * file holds to the sample format asked for; writing is left to the host's own PNG writer.
 */
#include "support/png_file.h"

#include <png.h>

#include <cstring>

#include "host/system/png_writer.h"
#include "machine/video/palette.h"

namespace test {

namespace {

// The picture in `path` as 8-bit samples in `format`, and its size; false when it cannot be read.
bool readAs(const std::string& path, png_uint_32 format, int& width, int& height,
            std::vector<std::uint8_t>& samples) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between the two libpng calls: it chooses the conversion and the buffer size below, 12
    // bytes for a 2 x 2 picture as RGB, 16 as RGBA.
    image.format = format;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    samples.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace

std::optional<RgbPicture> readPng(const std::string& path) {
    RgbPicture picture;
    if (!readAs(path, PNG_FORMAT_RGB, picture.width, picture.height, picture.rgb)) {
        return std::nullopt;
    }
    return picture;
}

std::optional<RgbaPicture> readRgbaPng(const std::string& path) {
    RgbaPicture picture;
    if (!readAs(path, PNG_FORMAT_RGBA, picture.width, picture.height, picture.rgba)) {
        return std::nullopt;
    }
    return picture;
}

bool writePng(const std::string& path, const RgbPicture& picture) {
    // A result that tests true counts as a failure here, hence the negation.
    return !host::writePng(path, picture.rgb, picture.width, picture.height,
                           host::PixelFormat::kRgb);
}

std::vector<int> toColorIndices(const std::vector<std::uint8_t>& rgb) {
    std::vector<int> indices;
    indices.reserve(rgb.size() / 3);
    // Bytes left over after the last whole pixel are ignored: 7 bytes give 2 indices.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const machine::video::Rgb c{rgb[i], rgb[i + 1], rgb[i + 2]};
        int found = -1;
        for (int k = 0; k < pc::color::kCount; ++k) {
            // The search does not stop at a match, so of equal palette entries the highest index
            // is given.
            if (machine::video::kDefaultPalette[static_cast<std::size_t>(k)] == c) found = k;
        }
        indices.push_back(found);
    }
    return indices;
}

}  // namespace test
