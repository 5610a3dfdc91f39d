#pragma once

#include <array>
#include <cstdint>

#include "pc/colors.h"
#include "pc/screen.h"

namespace machine::video {

// The screen's memory: one colour index (0..15) per pixel, row by row from the top-left corner.
// Every write goes through the rasterizer; the version counts the changes so that a display can
// tell whether there is anything new to present.
class Framebuffer {
public:
    Framebuffer() { pixels_.fill(0); }

    static bool contains(int x, int y) {
        return x >= 0 && x < pc::screen::kWidth && y >= 0 && y < pc::screen::kHeight;
    }
    std::uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }
    void set(int x, int y, std::uint8_t color) { pixels_[index(x, y)] = color; }
    std::uint8_t* row(int y) { return &pixels_[index(0, y)]; }
    const std::uint8_t* row(int y) const { return &pixels_[index(0, y)]; }
    const std::uint8_t* data() const { return pixels_.data(); }
    void clear(std::uint8_t color) { pixels_.fill(color); }

    std::uint64_t version() const { return version_; }
    void touch() { ++version_; }

private:
    static std::size_t index(int x, int y) {
        return static_cast<std::size_t>(y) * pc::screen::kWidth + static_cast<std::size_t>(x);
    }
    std::array<std::uint8_t, pc::screen::kWidth * pc::screen::kHeight> pixels_{};
    std::uint64_t version_ = 0;
};

}  // namespace machine::video
