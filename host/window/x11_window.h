#pragma once

#include <optional>

struct SDL_Window;
struct _XDisplay;

namespace host {

struct WindowArea {
    int width = 0, height = 0;
};

// An SDL window as the X server has it, for what SDL does not know or do on X: whether a window
// manager will make it fullscreen, its size as it really is, and losing the display.
class X11Window {
public:
    // Nothing when the window is not on X11.
    static std::optional<X11Window> of(SDL_Window* window);

    // Whether a window manager is running that makes a window fullscreen when asked, as SDL asks
    // it to; without one, SDL takes a window for fullscreen that is still its windowed size.
    bool windowManagerDoesFullscreen() const;
    // The window's size on the X server; nothing when it cannot be asked.
    std::optional<WindowArea> size() const;
    // From now on, losing the display (its server gone, the window destroyed by another client)
    // ends the program at once, with one line; Xlib's own handlers would exit through the
    // program's static objects, which would ask the lost display again.
    void endProgramWhenDisplayIsLost() const;
    // The same for the connection alone, before there is a window.
    static void endProgramWhenConnectionIsLost();

    _XDisplay* display() const { return display_; }
    unsigned long window() const { return window_; }

private:
    X11Window(_XDisplay* display, unsigned long window) : display_(display), window_(window) {}

    _XDisplay* display_;
    unsigned long window_;
};

}  // namespace host
