#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

// The samples of a pixel, 8 bits each.
enum class PixelFormat { kRgb = 3, kRgba = 4 };

// Writes pixels of `format`, row by row, to a PNG file, without blocking on a FIFO nobody reads.
// Returns an error message on failure.
std::optional<std::string> writePng(const std::string& path, std::span<const std::uint8_t> pixels,
                                    int width, int height, PixelFormat format);

// The same for RGB pixels, as the machine takes its shots.
std::optional<std::string> writeRgbPng(const std::string& path,
                                       const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace host
