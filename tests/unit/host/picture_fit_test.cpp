// Where the screen goes in a window of any size, which screen pixel each window pixel shows, and
// the pixels drawn there in each of the formats a window may have.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/window/picture_drawing.h"
#include "host/window/picture_fit.h"

namespace {

using host::PictureRect;
using host::ScreenPixel;

std::string describe(const PictureRect& r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " at (" +
           std::to_string(r.left) + ", " + std::to_string(r.top) + ")";
}

TEST(PictureFit, TheLargestWholeScaleCentredOrShrunkToFitASmallerArea) {
    const struct {
        int width, height;
        PictureRect expected;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1024, 768, {192, 144, 640, 480}},   // scale 1 with room around it
        {1400, 1000, {60, 20, 1280, 960}},   // scale 2
        {5120, 3840, {0, 0, 5120, 3840}},    // scale 8
        {7680, 4320, {960, 0, 5760, 4320}},  // scale 9 on a screen larger than any window
        {4000, 300, {1800, 0, 400, 300}},    // too low: shrunk to its height
        {320, 1000, {0, 380, 320, 240}},     // too narrow: shrunk to its width
        {639, 480, {0, 0, 639, 479}},        // a pixel short: shrunk, never cut
        {0, 0, {0, 0, 1, 1}},                // a window with nothing to show
    };
    for (const auto& c : cases) {
        const PictureRect fit = host::fitPicture(c.width, c.height);
        EXPECT_EQ(fit, c.expected) << c.width << " x " << c.height << ": " << describe(fit);
    }
}

TEST(PictureFit, EachWindowPixelShowsTheScreenPixelUnderIt) {
    const PictureRect twice{60, 20, 1280, 960};
    const PictureRect shrunk{1800, 0, 400, 300};
    const struct {
        PictureRect picture;
        int x, y;
        ScreenPixel expected;
    } cases[] = {
        {twice, 60, 20, {0, 0}},
        {twice, 61, 21, {0, 0}},
        {twice, 62, 23, {1, 1}},
        {twice, 60 + 1279, 20 + 959, {639, 479}},
        {twice, 0, 0, {0, 0}},
        {twice, 5000, 5000, {639, 479}},  // beside it: its edge
        {twice, 100, -7, {20, 0}},
        {shrunk, 1800, 0, {0, 0}},
        {shrunk, 1801, 1, {1, 1}},
        {shrunk, 1800 + 5, 5, {8, 8}},
        {shrunk, 1800 + 399, 299, {638, 478}},
        {shrunk, 1799, 150, {0, 240}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::screenPixelAt(c.picture, c.x, c.y), c.expected)
            << describe(c.picture) << ", window pixel (" << c.x << ", " << c.y << ")";
    }
}

// A screen whose every pixel tells where it is.
machine::video::Framebuffer patterned() {
    machine::video::Framebuffer frame;
    for (int y = 0; y < pc::screen::kHeight; ++y) {
        for (int x = 0; x < pc::screen::kWidth; ++x) {
            frame.set(x, y, static_cast<std::uint8_t>((x + 3 * y) % pc::color::kCount));
        }
    }
    return frame;
}

TEST(PictureDrawing, EveryFormatGetsTheScreenScaledWithBlackAroundIt) {
    const auto frame = patterned();
    host::PixelValues colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        colors[i] = 0xA0B0C0D0u ^ static_cast<std::uint32_t>(i * 0x01010101u);
    }
    const struct {
        const char* name;
        int width, height;
        PictureRect picture;
        // The screen pixel along each axis that a window pixel inside the picture shows.
        int (*sourceX)(int), (*sourceY)(int);
    } cases[] = {
        {"scale 2 with margins",
         1400,
         1000,
         {60, 20, 1280, 960},
         [](int x) { return (x - 60) / 2; },
         [](int y) { return (y - 20) / 2; }},
        {"shrunk into a low window",
         1000,
         300,
         {300, 0, 400, 300},
         [](int x) { return (x - 300) * 8 / 5; },
         [](int y) { return y * 8 / 5; }},
        {"larger than the window, cut",
         600,
         400,
         {-20, -40, 640, 480},
         [](int x) { return x + 20; },
         [](int y) { return y + 40; }},
    };
    for (const auto& c : cases) {
        for (const int bytes : {1, 2, 3, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes) + " bytes a pixel");
            const int pitch = c.width * bytes + 8;  // rows padded, as surfaces' often are
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * c.height, 0x5A);
            host::drawPicture(frame, c.picture, colors,
                              {pixels.data(), pitch, c.width, c.height, bytes});
            const std::uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
            int wrong = 0;
            for (int y = 0; y < c.height && wrong < 5; ++y) {
                for (int x = 0; x < c.width && wrong < 5; ++x) {
                    std::uint32_t value = 0;
                    std::memcpy(&value, &pixels[static_cast<std::size_t>(y) * pitch + x * bytes],
                                bytes);
                    const bool inside = x >= c.picture.left &&
                                        x < c.picture.left + c.picture.width &&
                                        y >= c.picture.top && y < c.picture.top + c.picture.height;
                    const int color = inside ? frame.at(c.sourceX(x), c.sourceY(y)) : 0;
                    if (value != (colors[color] & mask)) {
                        ++wrong;
                        ADD_FAILURE() << "window pixel (" << x << ", " << y << ") is " << std::hex
                                      << value << ", expected colour " << std::dec << color;
                    }
                }
            }
            // Nothing is written past a row's pixels.
            EXPECT_EQ(pixels[static_cast<std::size_t>(pitch) - 1], 0x5A);
        }
    }
}

}  // namespace
