#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/video/framebuffer.h"

namespace machine::video {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The 16 colours a VGA card shows after a mode set: black, blue, green, cyan, red, magenta,
// brown, light grey, then the same eight brightened, from dark grey to white.
// clang-format off
inline constexpr std::array<Rgb, pc::color::kCount> kDefaultPalette{{
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
}};
// clang-format on

// The picture as 8-bit RGB triples, row by row, as a screenshot stores it.
std::vector<std::uint8_t> toRgb(const Framebuffer& frame);

// The picture as 32-bit pixels 0x00RRGGBB, as a window surface takes it. `out` holds
// pc::screen::kWidth * pc::screen::kHeight pixels.
void toXrgb8888(const Framebuffer& frame, std::uint32_t* out);

}  // namespace machine::video
