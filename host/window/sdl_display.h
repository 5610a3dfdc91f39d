#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "host/window/picture_fit.h"
#include "host/window/x11_picture.h"
#include "host/window/x11_window.h"
#include "machine/display/display.h"

struct SDL_Window;
union SDL_Event;

namespace host {

struct WindowOptions {
    std::optional<int> scale;  // none: the largest that fits the usable desktop
    bool fullscreen = false;
    // Ctrl+R, which the window keeps for itself: the user asks for every channel's program again.
    std::function<void()> resend;
};

// A desktop window showing the framebuffer, integer-scaled with nearest-neighbour pixels and
// letterboxed when resized (shrunk to fit, aspect kept, on a desktop smaller than the screen);
// pointer positions are mapped back to screen pixels. It draws into the window's own surface,
// in software, so no OpenGL stack is ever loaded (on X screens SDL cannot draw on, into an
// X11Picture). Fullscreen without a window manager to make it so is a borderless window the
// size of the desktop.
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
    void wake() override;
    // The title shows where MIDI goes, as the output words it: "KORVATUN - synth:in",
    // "KORVATUN - waiting for MIDI output".
    void showMidiState(const machine::midi::OutputState& state) override;
    bool isInteractive() const override { return true; }

private:
    void handle(const SDL_Event& event, machine::InputSink& sink);
    void redraw();
    bool keepWithinMaximum();
    void fillDesktop();
    // The part of the window that shows: SDL's idea of its size, within the X server's.
    WindowArea shownArea() const;
    void askShownSize();

    SDL_Window* window_ = nullptr;
    std::optional<X11Window> x11_;
    // The window's size as the X server last said; nothing when it cannot say.
    std::optional<WindowArea> x11Size_;
    // Where the screen is drawn instead of SDL's surface on X screens SDL cannot show it on.
    std::unique_ptr<X11Picture> x11Picture_;
    bool saidCannotDraw_ = false;
    // The event type that wake() pushes; it carries nothing.
    std::uint32_t wakeEvent_ = 0;
    const machine::video::Framebuffer* frame_ = nullptr;
    bool cursorShown_ = true;
    std::function<void()> resend_;
};

}  // namespace host
