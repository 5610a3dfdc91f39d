#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/window/picture_drawing.h"
#include "host/window/x11_window.h"

struct _XImage;
struct _XGC;

namespace host {

// The screen drawn with Xlib into a child of the SDL window that has the X screen's default
// visual and default colormap, with the 16 colours allocated there. It is for screens on which
// SDL's own drawing would not show them: SDL has no pixel format for a PseudoColor or an 8-bit
// TrueColor visual, and on a DirectColor screen its window's colours go through a colormap of
// its own that nothing installs without a window manager, while the default colormap is
// installed from the start (and a window manager is told to install it for the child). The
// child takes no input: pointer and keys go on to SDL's window. It keeps what it shows in a
// pixmap that is its background, so the X server repaints it when it is uncovered.
class X11Picture {
public:
    // A picture for `window` when SDL cannot show the screen's colours there (`sdlCanDraw`:
    // SDL has a pixel format for its window); nothing when it can. When the display can show the
    // colours only approximately, says so on stderr, once, with what the user can do.
    static std::unique_ptr<X11Picture> whereNeeded(const X11Window& window, bool sdlCanDraw);
    ~X11Picture();
    X11Picture(const X11Picture&) = delete;
    X11Picture& operator=(const X11Picture&) = delete;

    // Makes the child cover `area` of the window.
    void resize(WindowArea area);
    void draw(const IndexedPicture& source, const PictureRect& picture);

private:
    X11Picture(const X11Window& window, unsigned long child, const PixelValues& colors);
    void freeImage();

    _XDisplay* display_;
    unsigned long child_;
    PixelValues colors_;
    WindowArea area_{};
    _XGC* gc_ = nullptr;  // black foreground
    unsigned long pixmap_ = 0;
    _XImage* image_ = nullptr;
    std::vector<char> bytes_;
};

}  // namespace host
