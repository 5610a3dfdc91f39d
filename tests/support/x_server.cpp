/*
 * Runs a private Xvfb for a test and looks at its windows as an ordinary X client. The constructor
 * starts the server, learns its display number through a pipe and opens the connection that the
 * queries and captures share. A minimal window manager can run beside it in a thread with a
 * connection of its own. Destruction goes in the reverse order: the thread, the connection, then
 * the server, because Xlib ends the whole process when a connection in use breaks.
 */
#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "support/child_process.h"

namespace test {

namespace {

Display* asDisplay(void* connection) { return static_cast<Display*>(connection); }

// Xlib's default handler exits the process on any error. A window can vanish between being listed
// and being asked about; with this handler the call just reports failure, and the callers test for
// that.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The top-level window whose name is `title`, or starts with it and a blank (the program adds
// where its MIDI goes), and which is mapped, or 0.
Window findWindow(Display* display, const std::string& title) {
    Window root = DefaultRootWindow(display), parent = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name) {
            const std::string shown = name;
            // With the title "Main", both "Main" and "Main (port 1)" match, but "Mainframe" does
            // not.
            const bool named = shown == title || shown.rfind(title + " ", 0) == 0;
            // IsViewable means that the window and all its ancestors are mapped, so one that is
            // created but not yet shown is passed over.
            if (named && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

XServer::XServer(const std::string& screen, const std::vector<std::string>& options) {
    int pipeEnds[2];
    // Close-on-exec keeps the pipe out of unrelated children. A stray copy of the writing end
    // would hide the end of the stream from the read loop below.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    ChildProcess server;
    server.argv = {"Xvfb",      "-displayfd", std::to_string(pipeEnds[1]),
                   "-screen",   "0",          screen,
                   "-nolisten", "tcp",        "-noreset",
                   "-br"};  // a black root window
    server.argv.insert(server.argv.end(), options.begin(), options.end());
    // The server is told this descriptor by number on its command line, so it must still be open
    // there under that number.
    server.inherited = {pipeEnds[1]};
    // The server goes when the test does, even if the test dies.
    server.endsWithTest = true;
    try {
        pid_ = startChild(server);
    } catch (...) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw;
    }
    // With the test's own copy closed, a server that dies early ends the stream, and the loop
    // below stops instead of waiting for ever.
    close(pipeEnds[1]);
    // Xvfb writes its display number once it is ready for clients.
    std::string number;
    char c = 0;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeEnds[0]);
    // The stream ended before any number came, so the server is gone or going: it is reaped here.
    if (number.empty()) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    display_ = ":" + number;
    connection_ = XOpenDisplay(display_.c_str());
    if (!connection_) throw std::runtime_error("cannot reach Xvfb on " + display_);
    // The handler is set for the whole process, not for this connection alone, so it also covers
    // the window manager's.
    XSetErrorHandler(&ignoreErrors);
}

XServer::~XServer() {
    // The flag must be set before the join, as it is the thread's only way out of its loop.
    stopWindowManager_ = true;
    if (windowManager_.joinable()) windowManager_.join();
    if (connection_) XCloseDisplay(asDisplay(connection_));
    if (pid_ <= 0) return;
    // Xvfb has been seen to miss a SIGTERM that came as its last client went, and wait for ever:
    // it is told again after two seconds, and killed two seconds later if it still has not ended.
    for (int tries = 0; tries < 3; ++tries) {
        kill(pid_, tries < 2 ? SIGTERM : SIGKILL);
        // 100 waits of 20 ms make the two seconds that each signal is given.
        for (int waited = 0; waited < 100; ++waited) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            usleep(20 * 1000);
        }
    }
    waitpid(pid_, nullptr, 0);
}

std::string XServer::title(unsigned long window) const {
    char* name = nullptr;
    std::string title;
    if (XFetchName(asDisplay(connection_), window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Polls every 20 ms for up to ten seconds and gives 0 if no such window has become viewable by
// then.
unsigned long XServer::waitForWindow(const std::string& title) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const Window window = findWindow(asDisplay(connection_), title)) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

std::optional<RgbPicture> XServer::capture(unsigned long window) const {
    Display* display = asDisplay(connection_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    // Fails, giving null, when the window is not viewable or lies partly off the screen.
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    int installed = 0;
    Colormap* colormaps = XListInstalledColormaps(display, DefaultRootWindow(display), &installed);
    // On a screen with a palette, pixel values are only indices, and the installed colormap
    // decides which colours are seen. The first one listed is used, or the screen's default when
    // none is listed.
    const Colormap shown = installed > 0 ? colormaps[0] : DefaultColormap(display, 0);
    if (colormaps) XFree(colormaps);
    // Each pixel value there is, looked up in the installed colormap at once.
    std::vector<unsigned long> pixels;
    pixels.reserve(static_cast<std::size_t>(attributes.width) * attributes.height);
    std::unordered_map<unsigned long, std::size_t> cellOf;
    std::vector<XColor> cells;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            pixels.push_back(pixel);
            // Gives each distinct value one cell, numbered in order of first sight: the pixels 5,
            // 5, 9 make the cells 5 and 9, with `cellOf` mapping 5 to 0 and 9 to 1. One request
            // then fetches all the colours, instead of one for every pixel.
            if (cellOf.emplace(pixel, cells.size()).second) {
                XColor cell{};
                cell.pixel = pixel;
                cells.push_back(cell);
            }
        }
    }
    XDestroyImage(image);
    XQueryColors(display, shown, cells.data(), static_cast<int>(cells.size()));
    RgbPicture picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgb.reserve(pixels.size() * 3);
    for (const unsigned long pixel : pixels) {
        // XQueryColors filled the cells in place, so the indices still hold. X gives 16 bits a
        // channel and the high byte is kept: 0xFFFF becomes 255.
        const XColor& cell = cells[cellOf[pixel]];
        picture.rgb.push_back(static_cast<std::uint8_t>(cell.red >> 8));
        picture.rgb.push_back(static_cast<std::uint8_t>(cell.green >> 8));
        picture.rgb.push_back(static_cast<std::uint8_t>(cell.blue >> 8));
    }
    return picture;
}

std::optional<RgbPicture> XServer::captureScreen() const {
    return capture(DefaultRootWindow(asDisplay(connection_)));
}

std::optional<ScreenRect> XServer::placeOf(unsigned long window) const {
    Display* display = asDisplay(connection_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which need not be the root, so the
    // window's own origin is translated to the root instead.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    return ScreenRect{x, y, attributes.width, attributes.height};
}

// Sets only the properties by which clients recognise a window manager that knows fullscreen;
// nothing answers their requests until runFullscreenWindowManager() is used.
void XServer::pretendFullscreenWindowManager() {
    Display* display = asDisplay(connection_);
    const Window root = DefaultRootWindow(display);
    // Never mapped: it only has to exist, as a window manager's check window does.
    const Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // Clients follow the property from the root to the check window and expect that window to name
    // itself in the same way, so both get it. The window lasts as long as the shared connection,
    // which created it.
    for (const Window on : {root, check}) {
        XChangeProperty(display, on, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    }
    // Format 32 properties are passed to Xlib as arrays of long, whatever its width, and Atom has
    // that width.
    const Atom supported[] = {XInternAtom(display, "_NET_WM_STATE", False),
                              XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 2);
    // Waits until the server has handled all this, so that a program started afterwards finds the
    // properties in place.
    XSync(display, False);
}

// May be called once for each server: assigning a new thread over one still joinable would
// terminate the process.
void XServer::runFullscreenWindowManager(int delayMs) {
    pretendFullscreenWindowManager();
    // The thread gets its own connection, so it never shares one with the test's calls.
    Display* display = XOpenDisplay(display_.c_str());
    if (!display) throw std::runtime_error("cannot reach Xvfb on " + display_);
    const Window root = DefaultRootWindow(display);
    // Requests to map and configure top-level windows now come here instead.
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // The redirection must be in force before a program maps its window, or that window would
    // escape the manager.
    XSync(display, False);
    // The locals are copied, as the thread goes on after this function has returned.
    windowManager_ = std::thread([this, display, root, delayMs] {
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        const auto makeFullscreen = [&](Window window) {
            XMoveResizeWindow(display, window, 0, 0,
                              static_cast<unsigned>(DisplayWidth(display, 0)),
                              static_cast<unsigned>(DisplayHeight(display, 0)));
            XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&fullscreen), 1);
        };
        while (!stopWindowManager_) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapRequest) {
                    // Under redirection the client's own map request had no effect; the window
                    // appears only because it is mapped here.
                    XMapWindow(display, event.xmaprequest.window);
                } else if (event.type == ConfigureRequest) {
                    const XConfigureRequestEvent& asked = event.xconfigurerequest;
                    XWindowChanges changes{};
                    changes.x = asked.x;
                    changes.y = asked.y;
                    changes.width = asked.width;
                    changes.height = asked.height;
                    changes.border_width = asked.border_width;
                    changes.sibling = asked.above;
                    changes.stack_mode = asked.detail;
                    // The request is granted as asked. `value_mask` says which of the fields
                    // copied above the client really set, and the rest are ignored.
                    XConfigureWindow(display, asked.window, static_cast<unsigned>(asked.value_mask),
                                     &changes);
                } else if (event.type == ClientMessage && event.xclient.message_type == state) {
                    // data: remove 0, add 1 or toggle 2, then up to two states.
                    const long* data = event.xclient.data.l;
                    const bool named = static_cast<Atom>(data[1]) == fullscreen ||
                                       static_cast<Atom>(data[2]) == fullscreen;
                    // A toggle is treated as an add, and a removal changes nothing. Data of 1,
                    // fullscreen, 0 therefore makes the window fullscreen.
                    if (named && data[0] != 0) {
                        // The delay holds up the whole loop, so other map and configure requests
                        // wait as well.
                        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                        makeFullscreen(event.xclient.window);
                    }
                }
            }
            XFlush(display);
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            // Sleeps until the server sends something, but at most 20 ms, which bounds how long
            // the destructor waits for the stop flag to be noticed.
            poll(&ready, 1, 20);
        }
        XSelectInput(display, root, NoEventMask);
        XCloseDisplay(display);
    });
}

// Sends the message a window manager sends when its close button is pressed. It only asks: the
// program decides what to do, and this returns without waiting for it.
void XServer::requestClose(unsigned long window) const {
    Display* display = asDisplay(connection_);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask, the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Requests are buffered in Xlib, and without the flush this one could stay there until a later
    // call on the connection.
    XFlush(display);
}

}  // namespace test
