#include "support/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

namespace test {

namespace {

Display* asDisplay(void* connection) { return static_cast<Display*>(connection); }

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
            const bool named = shown == title || shown.rfind(title + " ", 0) == 0;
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

XServer::XServer() {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    ChildProcess server;
    server.argv = {"Xvfb",      "-displayfd", std::to_string(pipeEnds[1]),
                   "-screen",   "0",          "1600x1200x24",
                   "-nolisten", "tcp",        "-noreset"};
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
    close(pipeEnds[1]);
    // Xvfb writes its display number once it is ready for clients.
    std::string number;
    char c = 0;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeEnds[0]);
    if (number.empty()) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    display_ = ":" + number;
    connection_ = XOpenDisplay(display_.c_str());
    if (!connection_) throw std::runtime_error("cannot reach Xvfb on " + display_);
    XSetErrorHandler(&ignoreErrors);
}

XServer::~XServer() {
    if (connection_) XCloseDisplay(asDisplay(connection_));
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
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
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    RgbPicture picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgb.reserve(static_cast<std::size_t>(picture.width * picture.height * 3));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.rgb.push_back(static_cast<std::uint8_t>((pixel & image->red_mask) >> 16));
            picture.rgb.push_back(static_cast<std::uint8_t>((pixel & image->green_mask) >> 8));
            picture.rgb.push_back(static_cast<std::uint8_t>(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return picture;
}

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
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace test
