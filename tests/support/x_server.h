#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/png_file.h"

namespace test {

// Where a window lies on the screen, in screen pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// An X server of the test's own (Xvfb, 1600 x 1200, 24 bits, unless told otherwise), started on
// a free display and stopped by its process id when destroyed, with a connection for looking at
// and talking to the windows on it. No window manager runs on it.
class XServer {
public:
    // `screen` as Xvfb's -screen takes it ("800x600x8"), `options` more of Xvfb's ("-cc", "5"
    // for a DirectColor default visual). Throws std::runtime_error when the server does not
    // come up.
    explicit XServer(const std::string& screen = "1600x1200x24",
                     const std::vector<std::string>& options = {});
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
    // What the window shows, as RGB, its pixels seen through the colormap the screen has
    // installed, as a monitor shows them; nothing when it cannot be read.
    std::optional<RgbPicture> capture(unsigned long window) const;
    // The same for the whole screen.
    std::optional<RgbPicture> captureScreen() const;
    // Where the window lies on the screen; nothing when it cannot be asked.
    std::optional<ScreenRect> placeOf(unsigned long window) const;
    // Makes the server look as if a window manager ran that makes windows fullscreen when asked
    // (it names a check window of its own and _NET_WM_STATE_FULLSCREEN on the root window), one
    // that then does nothing.
    void pretendFullscreenWindowManager();
    // Runs a small window manager of the test's own, until the server is destroyed: it maps and
    // configures windows as their clients ask, does not reparent or decorate them, and makes a
    // window fullscreen (the whole screen, at 0, 0) when its client asks through _NET_WM_STATE,
    // `delayMs` after it asks (a busy window manager is slow to).
    void runFullscreenWindowManager(int delayMs = 0);
    // Asks the window to close, as a window manager's close button does.
    void requestClose(unsigned long window) const;

private:
    std::string display_;
    int pid_ = -1;
    void* connection_ = nullptr;  // the X display
    std::thread windowManager_;
    std::atomic<bool> stopWindowManager_{false};
};

}  // namespace test
