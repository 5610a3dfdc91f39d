#pragma once

#include <optional>
#include <thread>

#include "machine/display.h"

struct SDL_Window;
union SDL_Event;

namespace host {

struct WindowOptions {
    std::optional<int> scale;  // none: the largest that fits the usable desktop
    bool fullscreen = false;
};

// A desktop window showing the framebuffer, integer-scaled with nearest-neighbour pixels and
// letterboxed when resized; pointer positions are mapped back to screen pixels. It draws into
// the window's own surface, in software, so no OpenGL stack is ever loaded.
class SdlDisplay : public machine::Display {
public:
    // Throws std::runtime_error when no window can be opened.
    explicit SdlDisplay(const WindowOptions& options);
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    void present(const machine::video::Framebuffer& frame,
                 const machine::PointerState& pointer) override;
    void collectInput(machine::InputSink& sink, int waitMs) override;
    void sleepMs(int ms) override;
    bool isInteractive() const override { return true; }

private:
    // Handles one event; true when it changed a button.
    bool handle(const SDL_Event& event, machine::InputSink& sink);
    void redraw();
    struct Placement {
        int scale, left, top;
    };
    Placement placement() const;

    // Turns a close signal into an event, so that a wait for input ends at once.
    void watchSignals();

    SDL_Window* window_ = nullptr;
    std::thread signalWatcher_;
    int stopWatcher_[2] = {-1, -1};
    const machine::video::Framebuffer* frame_ = nullptr;
    bool cursorShown_ = true;
};

}  // namespace host
