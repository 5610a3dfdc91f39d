#pragma once

#include <optional>

#include "pc/screen.h"

namespace host {

// The size of the picture a window shows, in its own pixels: the 640 x 480 screen, and what the
// window draws beneath it.
struct PictureSize {
    int width = pc::screen::kWidth;
    int height = pc::screen::kHeight;
    bool operator==(const PictureSize&) const = default;
};

// Where the picture lies in a window's area: its top-left corner there, and its size.
struct PictureRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The picture in an area of `width` x `height` window pixels: at the largest whole scale that
// fits (and no larger than `maxScale`, when given), centred. An area smaller than the picture at
// scale 1 shows it shrunk to fit, aspect kept, centred, rather than leaving part of it out of
// reach.
PictureRect fitPicture(int width, int height, PictureSize size = {},
                       std::optional<int> maxScale = std::nullopt);

struct ScreenPixel {
    int x, y;
    bool operator==(const ScreenPixel&) const = default;
};

// The picture's pixel that window pixel (x, y) shows, nearest neighbour; a point beside the
// picture goes to the nearest pixel of its edge.
ScreenPixel screenPixelAt(const PictureRect& picture, int x, int y, PictureSize size = {});

}  // namespace host
