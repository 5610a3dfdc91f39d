/*
 * Paints the picture a test expects, as colour indices in an array of its own, taking the font's
 * glyphs, the timbre names and the colour numbers from the program. The shapes come down to
 * fill(), and fill() to set(), which clips. Buttons are built from fills, outlines, bevels and
 * text; mainScreen() and note() put those together. Nothing is blended: a later call overwrites an
 * earlier one, so the order of the calls decides what shows. mainScreen() covers the whole screen,
 * so a note has to be painted after it.
 */
#include "support/reference_screen.h"

#include "machine/video/font.h"
#include "program/sound/timbre_names.h"
#include "support/main_screen_layout.h"

namespace test {

ReferenceScreen::ReferenceScreen(int background)
    : pixels_(static_cast<std::size_t>(kWidth * kHeight), background) {}

ReferenceScreen::ReferenceScreen(const machine::video::Framebuffer& frame) {
    pixels_.reserve(static_cast<std::size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) pixels_.push_back(frame.at(x, y));
    }
}

ReferenceScreen ReferenceScreen::painted(Pattern pattern) {
    ReferenceScreen screen;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) screen.set(x, y, pattern(x, y));
    }
    return screen;
}

void ReferenceScreen::copyTo(machine::video::Framebuffer& frame) const {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) frame.set(x, y, static_cast<std::uint8_t>(at(x, y)));
    }
}

void ReferenceScreen::set(int x, int y, int color) {
    // Pixels off the screen are dropped, so shapes may hang over an edge without their callers
    // checking.
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    pixels_[static_cast<std::size_t>(y * kWidth + x)] = color;
}

// Both corners are included, so a width w ends at x1 + w - 1; with x2 below x1 nothing is painted.
void ReferenceScreen::fill(int x1, int y1, int x2, int y2, int color) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) set(x, y, color);
    }
}

void ReferenceScreen::outline(int x1, int y1, int x2, int y2, int color) {
    fill(x1, y1, x2, y1, color);
    fill(x1, y2, x2, y2, color);
    fill(x1, y1, x1, y2, color);
    fill(x2, y1, x2, y2, color);
}

void ReferenceScreen::text(int x, int y, const std::string& text, int color, int size) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = machine::video::glyphFor(static_cast<unsigned char>(text[i]));
        // Each character takes a cell 8 * size wide: at size 2 and x = 255, the second one starts
        // at 271.
        const int left = x + static_cast<int>(i) * 8 * size;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                // The top bit is the leftmost column. Clear bits paint nothing, so the background
                // shows through between the strokes.
                if (!(glyph.rows[static_cast<std::size_t>(row)] & (0x80 >> column))) continue;
                fill(left + column * size, y + row * size, left + column * size + size - 1,
                     y + row * size + size - 1, color);
            }
        }
    }
}

void ReferenceScreen::raisedBevel(int x1, int y1, int x2, int y2, int shadowWidth, int shadow,
                                  int lightWidth, int light) {
    // Light first, so that the shadow's pixels win where the two would meet.
    for (int i = 0; i < lightWidth; ++i) {
        fill(x1 + i, y1, x1 + i, y2 - i - 1, light);
        fill(x1, y1 + i, x2 - i - 1, y1 + i, light);
    }
    // Each line starts one pixel further in than the last, which cuts the corners diagonally: on a
    // square 0..9 with width 2, column 9 is dark from row 0 and column 8 from row 1.
    for (int i = 0; i < shadowWidth; ++i) {
        fill(x2 - i, y1 + i, x2 - i, y2, shadow);
        fill(x1 + i, y2 - i, x2, y2 - i, shadow);
    }
}

void ReferenceScreen::sunkenBevel(int x1, int y1, int x2, int y2, int shadowWidth, int shadow,
                                  int lightWidth, int light) {
    // The mirror of the raised bevel, with light at the right and bottom. The shadow is again
    // painted last and takes the top right and bottom left corners.
    for (int i = 0; i < lightWidth; ++i) {
        fill(x2 - i, y1 + i + 1, x2 - i, y2, light);
        fill(x1 + i + 1, y2 - i, x2, y2 - i, light);
    }
    for (int i = 0; i < shadowWidth; ++i) {
        fill(x1 + i, y1, x1 + i, y2 - i, shadow);
        fill(x1, y1 + i, x2 - i, y1 + i, shadow);
    }
}

void ReferenceScreen::pushButton(int x, int y, int width, int height, const std::string& label,
                                 const ButtonLook& look, bool pressed) {
    buttonFace(x, y, width, height, look, pressed);
    if (label.empty()) return;
    // Centred by 8-pixel characters, halves rounded down: "Exit" on a 75 x 19 button starts (75 -
    // 32) / 2 = 21 pixels in and (19 - 8) / 2 = 5 down.
    buttonLabel(x + (width - 8 * static_cast<int>(label.size())) / 2, y + (height - 8) / 2, label,
                look, pressed);
}

void ReferenceScreen::buttonFace(int x, int y, int width, int height, const ButtonLook& look,
                                 bool pressed) {
    const int x2 = x + width - 1;
    const int y2 = y + height - 1;
    fill(x, y, x2, y2, look.face);
    outline(x, y, x2, y2, look.border);
    if (pressed) {
        // The border doubled on the top and left, and a one-pixel raised edge inside it.
        fill(x, y + 1, x2, y + 1, look.border);
        fill(x + 1, y, x + 1, y2, look.border);
        raisedBevel(x + 2, y + 2, x2 - 1, y2 - 1, 1, look.shadow, 1, look.light);
    } else {
        raisedBevel(x + 1, y + 1, x2 - 1, y2 - 1, 2, look.shadow, 1, look.light);
    }
}

void ReferenceScreen::buttonLabel(int x, int y, const std::string& label, const ButtonLook& look,
                                  bool pressed) {
    // A pressed button's label moves one pixel right and down, as its bevel does.
    const int offset = pressed ? 1 : 0;
    // The shadow goes first, so that the text one pixel up and left of it stays whole.
    text(x + offset + 1, y + offset + 1, label, look.shadow);
    text(x + offset, y + offset, label, look.text);
}

void ReferenceScreen::channelButton(int x, int y, const std::string& digit, const ChannelLook& look,
                                    const std::string& name) {
    // The far corner is 74 and 34 away because corners are included: the key is 75 x 35, the size
    // the layout gives it.
    fill(x, y, x + 74, y + 34, look.face);
    outline(x, y, x + 74, y + 34, pc::color::kBlack);
    raisedBevel(x + 1, y + 1, x + 73, y + 33, 2, look.shadow, 2, look.light);
    sunkenBevel(x + 3, y + 17, x + 71, y + 30, 1, look.shadow, 1, look.light);
    text(x + 34, y + 5, digit, look.shadow);
    text(x + 33, y + 4, digit, look.light);
    if (!name.empty()) {
        const int tx = x + (75 - 8 * static_cast<int>(name.size())) / 2;
        // (17 - 8 - 4) / 2 rounds down to 2, so the name starts 20 rows below the key's top. Eight
        // letters cover x + 6 to x + 69, within the sunken field's edges at x + 3 and x + 71.
        text(tx + 1, y + 17 + (17 - 8 - 4) / 2 + 1, name, pc::color::kWhite);
    }
}

void ReferenceScreen::mainScreen(int selectedChannel,
                                 const std::vector<std::string>& channelNames) {
    fill(0, 0, kWidth - 1, kHeight - 1, pc::color::kDarkGrey);
    text(255, 46, "KORVATUN", pc::color::kCyan, 2);
    for (int i = 0; i < layout::kChannelButtons; ++i) {
        // A list shorter than the row leaves the remaining keys without a name.
        const std::string name = i < static_cast<int>(channelNames.size())
                                     ? channelNames[static_cast<std::size_t>(i)]
                                     : "";
        const layout::Rect key = layout::channelButton(i);
        // selectedChannel counts keys from 0, not MIDI channels: 0 lights the key marked 2, and a
        // number outside the row lights none.
        channelButton(key.x, key.y, std::to_string(layout::kFirstChannel + i),
                      i == selectedChannel ? kSelectedChannel : ChannelLook{}, name);
    }
    const ButtonLook instrument{pc::color::kMagenta, pc::color::kBlue, pc::color::kLightMagenta,
                                pc::color::kLightGrey, pc::color::kBlack};
    for (int j = 0; j < layout::kInstruments; ++j) {
        const layout::Rect button = layout::instrumentButton(j);
        pushButton(button.x, button.y, button.width, button.height, timbreNames[j], instrument);
    }
    using layout::kExit, layout::kInfo;
    pushButton(kExit.x, kExit.y, kExit.width, kExit.height, "Exit", ButtonLook{});
    pushButton(kInfo.x, kInfo.y, kInfo.width, kInfo.height, "Info", ButtonLook{});
}

void ReferenceScreen::titledWindow(int x, int y, int width, int height, const std::string& title) {
    const int x2 = x + width - 1;
    const int y2 = y + height - 1;
    fill(x, y, x2, y2, pc::color::kLightGrey);
    outline(x, y, x2, y2, pc::color::kBlue);
    // What lies inside this outline is the client area, which starts 5 pixels in and 14 down.
    outline(x + 4, y + 13, x + width - 5, y + height - 5, pc::color::kBlue);
    // The green band between the outlines: 3 pixels at the sides and bottom, 12 at the top.
    fill(x + 1, y + 1, x + 3, y2 - 1, pc::color::kGreen);
    fill(x2 - 3, y + 1, x2 - 1, y2 - 1, pc::color::kGreen);
    fill(x + 1, y + 1, x2 - 1, y + 12, pc::color::kGreen);
    fill(x + 1, y2 - 3, x2 - 1, y2 - 1, pc::color::kGreen);
    text(x + (width - 8 * static_cast<int>(title.size())) / 2, y + 3, title,
         pc::color::kLightGreen);
}

void ReferenceScreen::note(const std::string& line) {
    titledWindow(194, 199, 250, 80, "Note");
    // Follows from the window above: its inner outline runs from 198 to 439 across and 212 to 274
    // down, which leaves 199 to 438, 240 pixels, and 213 to 273. A change to the window's place or
    // size must be made here too.
    const int left = 199, top = 213;  // the client area, 240 wide
    // Thirty characters fill the width; a longer line is not cut and runs over the frame.
    text(left + (240 - 8 * static_cast<int>(line.size())) / 2, top + 17, line, pc::color::kBlue);
    pushButton(left + 190, top + 40, 40, 17, "OK", ButtonLook{});
}

}  // namespace test
