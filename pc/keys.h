#pragma once

// Key codes as the keyboard buffer hands them to a program, one byte each: printable characters
// as ASCII.
namespace pc::key {
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;
}  // namespace pc::key
