#include "host/system/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/system/file_writes.h"

namespace host {

namespace {

// How long a write may wait for a reader (of a FIFO, say) to make room.
constexpr int kWriteBoundMs = 1000;

}  // namespace

std::optional<std::string> writePng(const std::string& path, std::span<const std::uint8_t> pixels,
                                    int width, int height, PixelFormat format) {
    const int samples = static_cast<int>(format);
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * height * samples) {
        return std::string("the picture's size does not match its pixels");
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format == PixelFormat::kRgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Encoded once, into room for the largest PNG the picture can make.
    std::vector<std::uint8_t> encoded(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t size = encoded.size();
    const int ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(),
                                             width * samples, nullptr);
    std::string message = image.message;
    png_image_free(&image);
    if (!ok) return message.empty() ? std::string("libpng could not encode it") : message;
    encoded.resize(size);

    // Written here, not by libpng, so that the reason for a failure can be told; opened without
    // blocking, so that a FIFO nobody reads fails at once.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return fileProblem(errno, path);
    const WriteEnd end = writeAll(fd, encoded, kWriteBoundMs);
    std::optional<std::string> error;
    if (end.kind == WriteEnd::Kind::kStalled) error = "its reader took nothing for a second";
    if (end.kind == WriteEnd::Kind::kFailed) error = std::strerror(end.error);
    if (close(fd) != 0 && !error) error = std::string(std::strerror(errno));
    return error;
}

std::optional<std::string> writeRgbPng(const std::string& path,
                                       const std::vector<std::uint8_t>& rgb, int width,
                                       int height) {
    return writePng(path, rgb, width, height, PixelFormat::kRgb);
}

}  // namespace host
