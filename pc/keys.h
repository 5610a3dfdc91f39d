#pragma once

// Key codes as the keyboard buffer hands them to a program, one byte each: printable characters
// as ASCII, a few control keys as their ASCII codes, and an extended key (an arrow, a function
// key...) as two codes, kExtended then its scan code.
namespace pc::key {
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;

inline constexpr int kExtended = 0;

// Scan codes of the extended keys.
namespace scan {
inline constexpr int kF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;
}  // namespace scan
}  // namespace pc::key
