#pragma once

namespace host {

// Where the 640 x 480 screen lies in a window's area: its top-left corner there, and its size.
struct PictureRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The screen in an area of `width` x `height` window pixels: at the largest whole scale that
// fits, centred. An area smaller than the screen at scale 1 shows it shrunk to fit, aspect kept,
// centred, rather than leaving part of it out of reach.
PictureRect fitPicture(int width, int height);

struct ScreenPixel {
    int x, y;
    bool operator==(const ScreenPixel&) const = default;
};

// The screen pixel that window pixel (x, y) shows, nearest neighbour; a point beside the
// picture goes to the nearest pixel of its edge.
ScreenPixel screenPixelAt(const PictureRect& picture, int x, int y);

}  // namespace host
