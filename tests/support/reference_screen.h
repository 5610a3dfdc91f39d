#pragma once

#include <string>
#include <vector>

#include "machine/video/framebuffer.h"
#include "pc/colors.h"
#include "pc/screen.h"

// A plain painter of what the screen must look like, written from the geometry of the
// program's screens alone, pixel by pixel, so that the program's drawing can be compared with
// it (support/frame_difference.h).
namespace test {

class ReferenceScreen {
public:
    static constexpr int kWidth = pc::screen::kWidth;
    static constexpr int kHeight = pc::screen::kHeight;
    // A colour for every pixel, from its coordinates.
    using Pattern = int (*)(int x, int y);

    explicit ReferenceScreen(int background = pc::color::kBlack);
    // What a machine's screen shows now.
    explicit ReferenceScreen(const machine::video::Framebuffer& frame);
    // Every pixel in the colour `pattern` gives it: a background on which each pixel a drawing
    // sets, or leaves alone, shows.
    static ReferenceScreen painted(Pattern pattern);

    int at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * kWidth + x)]; }
    const std::vector<int>& pixels() const { return pixels_; }
    // Puts the picture on a machine's screen.
    void copyTo(machine::video::Framebuffer& frame) const;

    void set(int x, int y, int color);
    // Corners inclusive.
    void fill(int x1, int y1, int x2, int y2, int color);
    void outline(int x1, int y1, int x2, int y2, int color);
    // The 8 x 8 font at `size`, top-left corner at (x, y).
    void text(int x, int y, const std::string& text, int color, int size = 1);
    // Dark right and bottom, light left and top; corners to the shadow.
    void raisedBevel(int x1, int y1, int x2, int y2, int shadowWidth, int shadow, int lightWidth,
                     int light);
    // Light right and bottom, dark left and top; corners to the shadow.
    void sunkenBevel(int x1, int y1, int x2, int y2, int shadowWidth, int shadow, int lightWidth,
                     int light);

    struct ButtonLook {
        int face = pc::color::kLightGrey, shadow = pc::color::kDarkGrey, light = pc::color::kWhite,
            text = pc::color::kWhite, border = pc::color::kBlack;
    };
    // A push button with its label centred.
    void pushButton(int x, int y, int width, int height, const std::string& label,
                    const ButtonLook& look, bool pressed = false);
    // A push button's face, border and raised edge, without a label.
    void buttonFace(int x, int y, int width, int height, const ButtonLook& look, bool pressed);
    // A push button's label over its shadow one pixel down-right; (x, y) is where the label of
    // the released look starts, and the pressed look moves it one pixel further down-right.
    void buttonLabel(int x, int y, const std::string& label, const ButtonLook& look, bool pressed);

    struct ChannelLook {
        int face = pc::color::kBlue, shadow = pc::color::kDarkGrey, light = pc::color::kLightBlue;
    };
    // The look of the selected channel's key on the main screen.
    static constexpr ChannelLook kSelectedChannel{pc::color::kGreen, pc::color::kCyan,
                                                  pc::color::kLightGreen};
    // A 75 x 35 channel button showing `digit`; an empty name leaves its field empty.
    void channelButton(int x, int y, const std::string& digit, const ChannelLook& look,
                       const std::string& name);
    // The whole main screen: title, channel buttons (names by channel 2-9, "" for none), the
    // instrument grid, Exit and Info.
    void mainScreen(int selectedChannel, const std::vector<std::string>& channelNames);
    // A titled window's background, outlines, band and title, with its default colours.
    void titledWindow(int x, int y, int width, int height, const std::string& title);
    // The one-line note window, its text centred, waiting for OK.
    void note(const std::string& text);

private:
    std::vector<int> pixels_;
};

}  // namespace test
