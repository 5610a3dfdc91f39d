/*
 * Writes 8-bit RGB pixels to a PNG file with libpng's simplified API, returning nothing on success
 * and the reason on failure. An existing file is emptied on opening.
 */
#include "host/process/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

std::optional<std::string> writePng(const std::string& path, const std::vector<std::uint8_t>& rgb,
                                    int width, int height) {
    // Widened before multiplying: 640 by 480 needs 921600 bytes.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
        return std::string("the picture's size does not match its pixels");
    }
    // Opened here, not by libpng, so that the reason for a failure can be told.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) return std::string(std::strerror(errno));

    png_image image;
    // libpng expects the unused fields, its opaque pointer among them, to be zero.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The row stride is width * 3, 1920 for 640 pixels, with no padding.
    const int ok = png_image_write_to_stdio(&image, file.get(), 0, rgb.data(), width * 3, nullptr);
    std::string message = image.message;
    png_image_free(&image);
    if (!ok) return message.empty() ? std::string("libpng could not write it") : message;
    // Buffered bytes may fail only now, and the closing fclose's result is not seen.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace host
