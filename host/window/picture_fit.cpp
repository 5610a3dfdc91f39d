/*
 * Places a picture in a window area and maps window pixels back to picture pixels. The rectangle
 * from fitPicture is what screenPixelAt takes, running sourceOf once for each axis.
 */
#include "host/window/picture_fit.h"

#include <algorithm>
#include <cstdint>

namespace host {

namespace {

// The screen pixel along one axis of `length` screen pixels that window pixel `at` of a picture
// `size` window pixels long, starting at `start`, shows.
int sourceOf(int at, int start, int size, int length) {
    const std::int64_t offset = static_cast<std::int64_t>(at) - start;
    if (offset <= 0 || size <= 0) return 0;
    // The division rounds down and the minimum holds points past the end to the last pixel: with
    // 640 pixels shown over 1280, offset 3 gives 1 and offset 1280 gives 639, not 640.
    return static_cast<int>(std::min<std::int64_t>(offset * length / size, length - 1));
}

}  // namespace

PictureRect fitPicture(int width, int height, PictureSize size, std::optional<int> maxScale) {
    const int kWidth = size.width;
    const int kHeight = size.height;
    width = std::max(width, 1);
    height = std::max(height, 1);
    PictureRect picture;
    if (width >= kWidth && height >= kHeight) {
        int scale = std::min(width / kWidth, height / kHeight);
        // A limit below 1 counts as 1.
        if (maxScale) scale = std::clamp(scale, 1, std::max(*maxScale, 1));
        picture.width = kWidth * scale;
        picture.height = kHeight * scale;
    } else if (static_cast<std::int64_t>(width) * kHeight <=
               static_cast<std::int64_t>(height) * kWidth) {
        // The width is the tighter side: an area of 320 x 480 shows a 640 x 480 picture at 320 x
        // 240. A very narrow area would round the height to 0, hence the minimum of 1.
        picture.width = width;
        picture.height = std::max(1, static_cast<int>(std::int64_t{width} * kHeight / kWidth));
    } else {
        picture.height = height;
        picture.width = std::max(1, static_cast<int>(std::int64_t{height} * kWidth / kHeight));
    }
    picture.left = (width - picture.width) / 2;
    picture.top = (height - picture.height) / 2;
    return picture;
}

ScreenPixel screenPixelAt(const PictureRect& picture, int x, int y, PictureSize size) {
    return {sourceOf(x, picture.left, picture.width, size.width),
            sourceOf(y, picture.top, picture.height, size.height)};
}

}  // namespace host
