#pragma once

#include <string>
#include <vector>

// A plain painter of what the program's screens must look like, written from their geometry
// alone, pixel by pixel, so that the program's drawing can be compared with it.
namespace test {

class ReferenceScreen {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    explicit ReferenceScreen(int background = 0);

    int at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * kWidth + x)]; }
    const std::vector<int>& pixels() const { return pixels_; }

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
        int face = 7, shadow = 8, light = 15, text = 15, border = 0;
    };
    void pushButton(int x, int y, int width, int height, const std::string& label,
                    const ButtonLook& look, bool pressed = false);
    // A 75 x 35 channel key; an empty name leaves its field empty.
    void channelButton(int x, int y, int channel, bool selected, const std::string& name);
    // The whole main screen: title, channel keys (names by channel 2-9, "" for none), the
    // instrument grid, Exit and Info.
    void mainScreen(int selectedChannel, const std::vector<std::string>& channelNames);
    // A titled window's background, outlines, band and title, with its default colours.
    void titledWindow(int x, int y, int width, int height, const std::string& title);

private:
    std::vector<int> pixels_;
};

// The first few pixels where `actual` (colour indices, 640 x 480) differs from `expected`,
// one a line, and how many differ; empty when they are the same.
std::string differences(const std::vector<int>& actual, const std::vector<int>& expected);

// The 128 instrument names, by program number.
const std::vector<std::string>& timbreNameList();

}  // namespace test
