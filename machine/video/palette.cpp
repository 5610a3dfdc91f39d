#include "machine/video/palette.h"

#include <bit>
#include <cstring>

namespace machine::video {

namespace {

constexpr std::uint32_t xrgb(const Rgb& c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// The two pixels of every pair of colour indices (the first index in the low four bits), the
// first pixel in the low half: stored as one word, they are in order on a little-endian machine.
constexpr auto kPairs = [] {
    std::array<std::uint64_t, pc::color::kCount * pc::color::kCount> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = xrgb(kDefaultPalette[i % pc::color::kCount]) |
                   std::uint64_t{xrgb(kDefaultPalette[i / pc::color::kCount])} << 32;
    }
    return table;
}();

}  // namespace

std::vector<std::uint8_t> toRgb(const Framebuffer& frame) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(pc::screen::kWidth) * pc::screen::kHeight * 3);
    const std::uint8_t* pixel = frame.data();
    for (int i = 0; i < pc::screen::kWidth * pc::screen::kHeight; ++i) {
        const Rgb& c = kDefaultPalette[pixel[i] & 0x0F];
        rgb.push_back(c.r);
        rgb.push_back(c.g);
        rgb.push_back(c.b);
    }
    return rgb;
}

void toXrgb8888(const Framebuffer& frame, std::uint32_t* out) {
    constexpr std::size_t kPixels = std::size_t{pc::screen::kWidth} * pc::screen::kHeight;
    const std::uint8_t* pixel = frame.data();
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < kPixels; ++i) out[i] = xrgb(kDefaultPalette[pixel[i] & 0x0F]);
    } else {
        // Eight pixels a step, their indices read as one word: byte k is pixel k. Folding each odd
        // byte's index into the high half of the even byte before it makes bytes 0, 2, 4 and 6
        // the pair indices of pixels 0-1, 2-3, 4-5 and 6-7.
        static_assert(kPixels % 8 == 0);
        for (std::size_t i = 0; i < kPixels; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, pixel + i, sizeof word);
            word &= 0x0F0F0F0F0F0F0F0F;
            word |= word >> 4;
            std::memcpy(out + i, &kPairs[word & 0xFF], 8);
            std::memcpy(out + i + 2, &kPairs[(word >> 16) & 0xFF], 8);
            std::memcpy(out + i + 4, &kPairs[(word >> 32) & 0xFF], 8);
            std::memcpy(out + i + 6, &kPairs[(word >> 48) & 0xFF], 8);
        }
    }
}

}  // namespace machine::video
