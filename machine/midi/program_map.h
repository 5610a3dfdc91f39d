#pragma once

#include <array>
#include <cstdint>

namespace machine::midi {

// The program each Program Change leaves with, by the program it was sent with (0-127 both).
using ProgramMap = std::array<std::uint8_t, 128>;

}  // namespace machine::midi
