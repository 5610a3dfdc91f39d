#include "support/png_file.h"

#include <png.h>

#include <cstring>

#include "machine/video/palette.h"

namespace test {

std::optional<RgbPicture> readPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    RgbPicture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

std::vector<int> toColorIndices(const std::vector<std::uint8_t>& rgb) {
    std::vector<int> indices;
    indices.reserve(rgb.size() / 3);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const machine::video::Rgb c{rgb[i], rgb[i + 1], rgb[i + 2]};
        int found = -1;
        for (int k = 0; k < pc::color::kCount; ++k) {
            if (machine::video::kDefaultPalette[static_cast<std::size_t>(k)] == c) found = k;
        }
        indices.push_back(found);
    }
    return indices;
}

}  // namespace test
