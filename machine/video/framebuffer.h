#pragma once

#include <array>
#include <cstdint>

namespace machine::video {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kColorCount = 16;

// The screen's memory: one colour index (0..15) per pixel, row by row from the top-left corner.
// Every write goes through the rasterizer; the version counts the changes so that a display can
// tell whether there is anything new to present.
class Framebuffer {
public:
    Framebuffer() { pixels_.fill(0); }

    static bool contains(int x, int y) {
        return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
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
        return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
    }
    std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels_{};
    std::uint64_t version_ = 0;
};

}  // namespace machine::video
