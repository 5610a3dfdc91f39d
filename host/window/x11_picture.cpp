/*
 * Draws the 16-colour screen through Xlib into a child window laid over SDL's window.
 * X11Picture::whereNeeded() decides whether that is called for, picks a pixel for each colour,
 * creates the child and sizes it through resize(), which builds a server-side pixmap and a
 * client-side image of equal size. Each draw() renders into the image, copies it to the pixmap and
 * has the child repaint itself from that pixmap, its background. Without an image, draw() does
 * nothing, so a resize() that got one must come first.
 */
#include "host/window/x11_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>

#include "host/system/error_lines.h"
#include "machine/video/palette.h"

namespace host {

namespace {

// The bytes of a pixel value the other way round, for an X server that stores them most
// significant first.
std::uint32_t swapped(std::uint32_t value, int bytes) {
    std::uint32_t out = 0;
    // The lowest byte goes in first and ends up highest: 0x1234 with 2 bytes gives 0x34, then
    // 0x3412. Bytes above the count are dropped.
    for (int i = 0; i < bytes; ++i) out = (out << 8) | ((value >> (8 * i)) & 0xFF);
    return out;
}

int squaredDistance(const XColor& cell, const machine::video::Rgb& c) {
    // XColor channels have 16 bits and the palette's 8, so only the high byte is compared.
    const int r = (cell.red >> 8) - c.r, g = (cell.green >> 8) - c.g, b = (cell.blue >> 8) - c.b;
    return r * r + g * g + b * b;
}

// The pixel of the colormap cell nearest each colour that could not be allocated, for the
// visuals whose pixels are cells; the others keep colour 0's pixel.
void takeNearestCells(Display* display, Colormap colormap, const Visual* visual,
                      const std::vector<int>& missing, PixelValues& colors) {
    const int cells = std::min(visual->map_entries, 256);
    // In DirectColor and TrueColor visuals a pixel is made of separate red, green and blue fields,
    // so a plain cell number would not name one colour there.
    if (visual->c_class == DirectColor || visual->c_class == TrueColor || cells <= 0) return;
    std::vector<XColor> shown(static_cast<std::size_t>(cells));
    for (int i = 0; i < cells; ++i)
        shown[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
    // The query reads each entry's pixel and fills in its colour, so the pixels have to be
    // numbered beforehand.
    XQueryColors(display, colormap, shown.data(), cells);
    for (const int index : missing) {
        const auto& wanted = machine::video::kDefaultPalette[static_cast<std::size_t>(index)];
        // On a tie the lowest-numbered cell wins, as min_element returns the first smallest.
        const auto nearest =
            std::min_element(shown.begin(), shown.end(), [&](const XColor& a, const XColor& b) {
                return squaredDistance(a, wanted) < squaredDistance(b, wanted);
            });
        colors[static_cast<std::size_t>(index)] = static_cast<std::uint32_t>(nearest->pixel);
    }
}

// The 16 colours as pixels of the default colormap: shared read-only cells, exact where the
// display can show them, else the nearest it has, said once on stderr.
PixelValues allocateColors(Display* display, int screen) {
    const Colormap colormap = DefaultColormap(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    // Entries start at pixel value 0, which a colour keeps when it gets neither an allocated cell
    // nor a nearest one.
    PixelValues colors{};
    std::vector<int> missing;
    bool approximate = false;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const auto& c = machine::video::kDefaultPalette[i];
        XColor cell{};
        // Multiplying by 257 repeats the byte in both halves, so 0xAA becomes 0xAAAA and 255
        // becomes the full 65535.
        cell.red = static_cast<unsigned short>(c.r * 257);
        cell.green = static_cast<unsigned short>(c.g * 257);
        cell.blue = static_cast<unsigned short>(c.b * 257);
        cell.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(display, colormap, &cell)) {
            missing.push_back(static_cast<int>(i));
            continue;
        }
        colors[i] = static_cast<std::uint32_t>(cell.pixel);
        // XAllocColor has overwritten the cell with the colour really given. With 5 bits for red,
        // 0xAA comes back as about 0xAD, which marks the palette as approximate.
        approximate =
            approximate || cell.red >> 8 != c.r || cell.green >> 8 != c.g || cell.blue >> 8 != c.b;
    }
    // Missing colours take precedence, so at most one of the two messages is printed.
    if (!missing.empty()) {
        takeNearestCells(display, colormap, visual, missing, colors);
        reportLine(
            "the display's colormap has no room for the screen's 16 colours, so the "
            "nearest there are stand in (close programs that hold many colours, or run the X "
            "server at 24 bits a pixel)");
    } else if (approximate) {
        reportLine("the display cannot show the screen's 16 colours exactly (its visual has " +
                   std::to_string(DefaultDepth(display, screen)) +
                   " bits a pixel), so the nearest it has stand in (run the X server at 24 bits a "
                   "pixel to see them as they are)");
    }
    return colors;
}

}  // namespace

std::unique_ptr<X11Picture> X11Picture::whereNeeded(const X11Window& window, bool sdlCanDraw) {
    Display* display = window.display();
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    // Both conditions must hold: a DirectColor screen gets a picture even when SDL has a pixel
    // format for it.
    if (sdlCanDraw && visual->c_class == TrueColor) return nullptr;
    const PixelValues colors = allocateColors(display, screen);
    // Colormap and border are given explicitly because the child's visual may differ from its
    // parent's, and inheriting them would then fail with BadMatch.
    XSetWindowAttributes attributes{};
    attributes.colormap = DefaultColormap(display, screen);
    attributes.border_pixel = colors[pc::color::kBlack];
    attributes.background_pixel = colors[pc::color::kBlack];
    // X refuses windows of zero width or height, so an unknown or empty size becomes 1 by 1.
    const WindowArea area = window.size().value_or(WindowArea{1, 1});
    const Window child = XCreateWindow(
        display, window.window(), 0, 0, static_cast<unsigned>(std::max(area.width, 1)),
        static_cast<unsigned>(std::max(area.height, 1)), 0, DefaultDepth(display, screen),
        InputOutput, DefaultVisual(display, screen), CWColormap | CWBorderPixel | CWBackPixel,
        &attributes);
    if (!child) return nullptr;
    // The order is the priority for installing colormaps, so the child comes first.
    Window colormapWindows[] = {child, window.window()};
    XSetWMColormapWindows(display, window.window(), colormapWindows, 2);
    XMapWindow(display, child);
    std::unique_ptr<X11Picture> picture(new X11Picture(window, child, colors));
    picture->resize(area);
    return picture;
}

X11Picture::X11Picture(const X11Window& window, unsigned long child, const PixelValues& colors)
    : display_(window.display()), child_(child), colors_(colors) {
    XGCValues values{};
    values.foreground = colors_[pc::color::kBlack];
    // A GC works on any drawable of the same screen and depth, so this one serves the pixmap too.
    gc_ = XCreateGC(display_, child_, GCForeground, &values);
}

// This needs the display still open and the parent window still there, since destroying the parent
// destroys the child with it.
X11Picture::~X11Picture() {
    freeImage();
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, child_);
}

void X11Picture::freeImage() {
    if (image_) {
        // XDestroyImage would otherwise free the vector's buffer, which the vector frees as well.
        image_->data = nullptr;  // the bytes are ours
        XDestroyImage(image_);
        image_ = nullptr;
    }
    // The server keeps a freed pixmap for as long as it is a window's background, so the child
    // stays paintable until resize() sets the next one.
    if (pixmap_) XFreePixmap(display_, pixmap_);
    pixmap_ = 0;
}

void X11Picture::resize(WindowArea area) {
    area.width = std::max(area.width, 1);
    area.height = std::max(area.height, 1);
    // Requiring an image lets a call with the same size try again after image creation failed.
    if (image_ && area.width == area_.width && area.height == area_.height) return;
    freeImage();
    area_ = area;
    const int screen = DefaultScreen(display_);
    const unsigned width = static_cast<unsigned>(area.width);
    const unsigned height = static_cast<unsigned>(area.height);
    const int depth = DefaultDepth(display_, screen);
    XResizeWindow(display_, child_, width, height);
    pixmap_ = XCreatePixmap(display_, child_, width, height, static_cast<unsigned>(depth));
    // Black, not whatever the server's memory held, until the picture is drawn into it.
    XFillRectangle(display_, pixmap_, gc_, 0, 0, width, height);
    // Created without data so that Xlib works out the padded row length first: 641 one-byte pixels
    // take 644 bytes. The buffer is then sized from that.
    image_ = XCreateImage(display_, DefaultVisual(display_, screen), static_cast<unsigned>(depth),
                          ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image_) return;
    bytes_.assign(static_cast<std::size_t>(image_->bytes_per_line) * height, 0);
    image_->data = bytes_.data();
    XSetWindowBackgroundPixmap(display_, child_, pixmap_);
}

void X11Picture::draw(const IndexedPicture& source, const PictureRect& picture) {
    if (!image_) return;
    const int bits = image_->bits_per_pixel;
    if (bits % 8 == 0 && bits <= 32) {
        const int bytes = bits / 8;
        // A copy is swapped, since colors_ must keep its plain values for later calls.
        PixelValues colors = colors_;
        if (image_->byte_order == MSBFirst && bytes > 1) {
            for (auto& value : colors) value = swapped(value, bytes);
        }
        drawPicture(source, picture, colors,
                    {image_->data, image_->bytes_per_line, area_.width, area_.height, bytes});
    } else {
        // Pixels smaller than a byte: drawn as colour indices, then put one by one.
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(area_.width) * area_.height);
        // Each colour maps to its own index, so the picture lands in the buffer as one index per
        // byte.
        PixelValues identity{};
        for (std::size_t i = 0; i < identity.size(); ++i)
            identity[i] = static_cast<std::uint32_t>(i);
        drawPicture(source, picture, identity,
                    {indices.data(), area_.width, area_.width, area_.height, 1});
        for (int y = 0; y < area_.height; ++y) {
            for (int x = 0; x < area_.width; ++x) {
                // XPutPixel packs the value in the image's own bit and byte order, so the colours
                // go in unswapped.
                XPutPixel(image_, x, y,
                          colors_[indices[static_cast<std::size_t>(y) * area_.width + x]]);
            }
        }
    }
    XPutImage(display_, pixmap_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(area_.width),
              static_cast<unsigned>(area_.height));
    // Clearing paints the background, which is the pixmap just filled; the flush then sends the
    // buffered requests without waiting for a later call.
    XClearWindow(display_, child_);
    XFlush(display_);
}

}  // namespace host
