#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "host/access/text_steering.h"
#include "host/follow/output_menu.h"
#include "host/window/output_line.h"
#include "host/window/picture_fit.h"
#include "host/window/x11_picture.h"
#include "host/window/x11_window.h"
#include "machine/display/display.h"

struct SDL_Window;
union SDL_Event;

namespace host {

// What the line beneath the screen shows of the MIDI output, and what it asks of it. Called on
// the window's thread.
struct LineFeed {
    // Changes each time menu() does.
    std::function<std::uint64_t()> menuVersion;
    std::function<OutputMenu()> menu;
    // How many messages have gone out so far: the light blinks as it changes.
    std::function<std::uint64_t()> messagesSent;
    // The user chose an entry of the list; what to tell them of it ("" for nothing).
    std::function<std::string(const MenuEntry&)> choose;
    // The GM switch, shown when this is set: Program Changes go through the General MIDI map
    // (true) or as the MT-32's own numbers; `mapped` is how it starts.
    std::function<void(bool)> map;
    bool mapped = false;
};

struct WindowOptions {
    std::optional<int> scale;  // none: the largest that fits the usable desktop
    bool fullscreen = false;
    // Ctrl+R, which the window keeps for itself, and the line's "Send all again": the user asks
    // for every channel's program again.
    std::function<void()> resend;
    // The line beneath the screen; without it the window shows the bare screen.
    bool line = true;
    LineFeed feed;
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
    // The arrow keys take the pointer from text to text, and Space clicks there.
    bool readsText() const override { return true; }
    void showText(const std::vector<machine::video::ShownText>& texts) override {
        steering_.show(texts);
    }

private:
    void handle(const SDL_Event& event, machine::InputSink& sink);
    // Pointer events in the picture's pixels, for the line or the program.
    void pointerMoved(int x, int y, machine::InputSink& sink);
    void buttonChanged(int bit, bool down, int x, int y, machine::InputSink& sink);
    bool lineKey(std::int32_t key);
    // An arrow key moves the pointer to the next text that way, and the desktop's cursor with it;
    // Space presses and releases the left button where the pointer is.
    void steer(Heading heading, machine::InputSink& sink);
    void clickWithSpace(machine::InputSink& sink);
    void carryOut(const OutputLine::Act& act);
    // Takes what the output has changed; whether the line looks different.
    bool refreshLine();
    // How long the wait for input may be, for the line's light and notice to go out in time.
    int lineWaitMs(int waitMs) const;
    PictureSize pictureSize() const;
    PictureRect shownPicture() const;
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
    std::optional<int> fullscreenScale_;
    // The line beneath the screen, when there is one, and what it last took from the output.
    std::unique_ptr<OutputLine> line_;
    LineFeed feed_;
    std::uint64_t menuVersion_ = 0;
    std::uint64_t messagesSent_ = 0;
    std::uint64_t litUntilMs_ = 0;
    std::uint64_t noticeUntilMs_ = 0;
    std::string hintShown_;
    // The buttons pressed over the screen, which the program has until they are released, and
    // whether the left one was pressed over the line.
    int programButtons_ = 0;
    bool lineButton_ = false;
    TextSteering steering_;
};

}  // namespace host
