#pragma once

// Where the main screen's buttons and the information window's OK button lie on the screen, as
// a user finds them. The program keeps its layout to itself, so the tests' model of it lives
// here, once, for the reference painter and for the soak test's model of the event loop.
namespace test::layout {

// Covers x..x+width-1, y..y+height-1 on the screen.
struct Rect {
    int x, y, width, height;
    constexpr bool contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// The channel buttons, for MIDI channels 2 to 9, in a row along the top.
inline constexpr int kChannelButtons = 8;
inline constexpr int kFirstChannel = 2;
// Key i is for MIDI channel kFirstChannel + i.
constexpr Rect channelButton(int i) { return {3 + 80 * i, 5, 75, 35}; }

// The instrument buttons, eight to a row below the title; button j chooses program j.
inline constexpr int kInstruments = 128;
constexpr Rect instrumentButton(int j) { return {3 + 80 * (j % 8), 66 + 24 * (j / 8), 75, 19}; }

inline constexpr Rect kExit{562, 455, 75, 19};
inline constexpr Rect kInfo{482, 455, 75, 19};

// The information window, and the OK button in it.
inline constexpr Rect kProgramInfo{144, 149, 350, 180};
inline constexpr Rect kProgramInfoOk{439, 303, 40, 17};

}  // namespace test::layout
