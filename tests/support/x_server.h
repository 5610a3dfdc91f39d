#pragma once

#include <optional>
#include <string>

#include "support/png_file.h"

namespace test {

// An X server of the test's own (Xvfb, 1600 x 1200, 24 bits), started on a free display and
// stopped by its process id when destroyed, with a connection for looking at and talking to
// the windows on it.
class XServer {
public:
    // Throws std::runtime_error when the server does not come up.
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

    // The mapped top-level window with this title (or one that starts with it and a blank),
    // waiting up to 10 s for it; 0 when none came.
    unsigned long waitForWindow(const std::string& title) const;
    // The window's title now.
    std::string title(unsigned long window) const;
    // What the window shows, as RGB; nothing when it cannot be read.
    std::optional<RgbPicture> capture(unsigned long window) const;
    // Asks the window to close, as a window manager's close button does.
    void requestClose(unsigned long window) const;

private:
    std::string display_;
    int pid_ = -1;
    void* connection_ = nullptr;  // the X display
};

}  // namespace test
