#include "host/window/x11_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "host/system/error_lines.h"
#include "host/system/exit_status.h"

namespace host {

namespace {

// The X window the program shows, for telling its errors from others'.
Window shownWindow = 0;
XErrorHandler previousErrorHandler = nullptr;

[[noreturn]] void displayLost(const char* line) {
    // The display is gone: nothing more may be asked of it, not even on the way out.
    reportLine(line);
    finishErrorLines();
    _exit(exit_status::kDisplayLost);
}

int onXIoError(Display*) { displayLost("lost the connection to the display"); }

int onXError(Display* display, XErrorEvent* error) {
    if (shownWindow != 0 && error->resourceid == shownWindow &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        displayLost("the window was destroyed");
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

bool anyError = false;
int noteError(Display*, XErrorEvent*) {
    anyError = true;
    return 0;
}

// While it lives, an X error (a window of another client's that is gone) is noted, not fatal.
class ErrorsNoted {
public:
    explicit ErrorsNoted(Display* display) : display_(display) {
        XSync(display_, False);
        anyError = false;
        saved_ = XSetErrorHandler(&noteError);
    }
    ~ErrorsNoted() {
        XSync(display_, False);
        XSetErrorHandler(saved_);
    }
    ErrorsNoted(const ErrorsNoted&) = delete;
    ErrorsNoted& operator=(const ErrorsNoted&) = delete;

private:
    Display* display_;
    XErrorHandler saved_;
};

// The 32-bit items of a window's property of `type`, or none.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    const Atom atom = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && actualType == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

}  // namespace

std::optional<X11Window> X11Window::of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return X11Window(info.info.x11.display, info.info.x11.window);
}

bool X11Window::windowManagerDoesFullscreen() const {
    // A running EWMH window manager names a window of its own on the root window, and that
    // window names itself; one left behind by a window manager that has gone does not.
    const Window root = DefaultRootWindow(display_);
    std::vector<unsigned long> supported;
    {
        const ErrorsNoted noted(display_);
        const auto check = property(display_, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (check.size() != 1) return false;
        const auto itself = property(display_, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (anyError || itself.size() != 1 || itself[0] != check[0]) return false;
        supported = property(display_, root, "_NET_SUPPORTED", XA_ATOM);
    }
    const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    for (const unsigned long atom : supported) {
        if (atom == fullscreen) return true;
    }
    return false;
}

std::optional<WindowArea> X11Window::size() const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) return std::nullopt;
    return WindowArea{attributes.width, attributes.height};
}

void X11Window::endProgramWhenDisplayIsLost() const {
    shownWindow = window_;
    endProgramWhenConnectionIsLost();
    previousErrorHandler = XSetErrorHandler(&onXError);
}

void X11Window::endProgramWhenConnectionIsLost() { XSetIOErrorHandler(&onXIoError); }

}  // namespace host
