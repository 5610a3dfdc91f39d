#pragma once

#include <cstdint>

// The mouse driver's calls through interrupt 33h: the function number goes in AX, and the four
// registers carry the arguments and results.
namespace pc::mouse {

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

namespace function {
inline constexpr std::uint16_t kReset = 0;
inline constexpr std::uint16_t kShow = 1;
inline constexpr std::uint16_t kHide = 2;
inline constexpr std::uint16_t kStatus = 3;
inline constexpr std::uint16_t kSetPosition = 4;
inline constexpr std::uint16_t kSetHorizontalRange = 7;
inline constexpr std::uint16_t kSetVerticalRange = 8;
}  // namespace function

// A reset answers this in AX when a driver is installed.
inline constexpr std::uint16_t kDriverInstalled = 0xFFFF;

// The buttons held, as a status call reports them in BX.
namespace button {
inline constexpr int kLeft = 1;
inline constexpr int kRight = 2;
inline constexpr int kMiddle = 4;
inline constexpr int kAll = kLeft | kRight | kMiddle;
}  // namespace button

}  // namespace pc::mouse
