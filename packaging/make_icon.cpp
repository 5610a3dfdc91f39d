// make_icon SHOT LEFT TOP SIDE SIZE=PATH...
//
// Crops the square SIDE x SIDE at (LEFT, TOP) out of the screenshot SHOT and writes it to each
// PATH as a SIZE x SIZE PNG, scaled with nearest-neighbour pixels so that the program's own
// pixels stay sharp. Run at build time; any failure is one line on stderr and status 1.
#include <png.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kBytesPerPixel = 3;  // RGB
constexpr int kMaxSide = 4096;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make_icon: %s\n", message.c_str());
    std::exit(1);
}

int parseInt(std::string_view text, int low, int high, const char* what) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

Picture readPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        fail(path + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        fail(path + ": " + message);
    }
    return picture;
}

void writePng(const std::string& path, const Picture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
        fail(path + ": " + image.message);
    }
}

// Each output pixel takes the source pixel under its centre: an integer factor repeats every
// source pixel exactly that many times, and any other factor repeats or drops pixels evenly.
Picture cropAndScale(const Picture& shot, int left, int top, int side, int size) {
    Picture icon;
    icon.width = size;
    icon.height = size;
    icon.rgb.resize(static_cast<std::size_t>(size) * size * kBytesPerPixel);
    const auto source = [&](int i) {
        return static_cast<int>((2 * std::int64_t{i} + 1) * side / (2 * std::int64_t{size}));
    };
    for (int y = 0; y < size; ++y) {
        const int sy = top + source(y);
        for (int x = 0; x < size; ++x) {
            const int sx = left + source(x);
            const std::size_t from = static_cast<std::size_t>(sy) * shot.width + sx;
            const std::size_t to = static_cast<std::size_t>(y) * size + x;
            std::memcpy(&icon.rgb[to * kBytesPerPixel], &shot.rgb[from * kBytesPerPixel],
                        kBytesPerPixel);
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) fail("usage: make_icon SHOT LEFT TOP SIDE SIZE=PATH...");
    const Picture shot = readPng(argv[1]);
    const int left = parseInt(argv[2], 0, shot.width - 1, "LEFT");
    const int top = parseInt(argv[3], 0, shot.height - 1, "TOP");
    const int side = parseInt(argv[4], 1, kMaxSide, "SIDE");
    if (left + side > shot.width || top + side > shot.height) {
        fail("the square " + std::to_string(side) + " at (" + std::to_string(left) + ", " +
             std::to_string(top) + ") does not fit in the " + std::to_string(shot.width) + " x " +
             std::to_string(shot.height) + " shot");
    }
    for (int i = 5; i < argc; ++i) {
        const std::string_view output = argv[i];
        const auto equals = output.find('=');
        if (equals == std::string_view::npos || equals + 1 == output.size()) {
            fail("an output must be SIZE=PATH, not '" + std::string(output) + "'");
        }
        const int size = parseInt(output.substr(0, equals), 1, kMaxSide, "SIZE");
        writePng(std::string(output.substr(equals + 1)), cropAndScale(shot, left, top, side, size));
    }
    return 0;
}
