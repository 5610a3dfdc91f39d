#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Writes 8-bit RGB pixels, row by row, to a PNG file. Returns an error message on failure.
std::optional<std::string> writePng(const std::string& path, const std::vector<std::uint8_t>& rgb,
                                    int width, int height);

}  // namespace host
