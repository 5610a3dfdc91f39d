#include "machine/video/palette.h"

namespace machine::video {

std::vector<std::uint8_t> toRgb(const Framebuffer& frame) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
    const std::uint8_t* pixel = frame.data();
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
        const Rgb& c = kDefaultPalette[pixel[i] & 0x0F];
        rgb.push_back(c.r);
        rgb.push_back(c.g);
        rgb.push_back(c.b);
    }
    return rgb;
}

void toXrgb8888(const Framebuffer& frame, std::uint32_t* out) {
    static const std::array<std::uint32_t, 256> lookup = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Rgb& c = kDefaultPalette[i & 0x0F];
            table[i] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
        return table;
    }();
    const std::uint8_t* pixel = frame.data();
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) out[i] = lookup[pixel[i]];
}

}  // namespace machine::video
