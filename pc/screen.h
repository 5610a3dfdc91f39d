#pragma once

// The graphics screen of VGA mode 640 x 480 in 16 colours.
namespace pc::screen {
inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
// The largest coordinates, as the graphics library reports them.
inline constexpr int kMaxX = kWidth - 1;
inline constexpr int kMaxY = kHeight - 1;
}  // namespace pc::screen
