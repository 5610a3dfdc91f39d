#pragma once

#include <vector>

#include "machine/midi/midi_output.h"
#include "machine/video/drawn_text.h"
#include "machine/video/framebuffer.h"

namespace machine {

// Where input from the user's devices goes.
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void pointerMoved(int x, int y) = 0;
    virtual void buttonChanged(int button, bool down) = 0;
    virtual void keyTyped(int code) = 0;
    // The user asked the program to end: the window's close button.
    virtual void closeRequested() = 0;
};

// What of the pointer a presented frame shows. The pointer itself is the desktop's own cursor,
// so its position needs no new frame.
struct PointerState {
    bool visible = false;
    bool operator==(const PointerState&) const = default;
};

// Presents the framebuffer and collects input. This base class is the headless display: it
// shows nothing, collects nothing and never waits.
class Display {
public:
    virtual ~Display() = default;

    // Whether the display reads what the screen says, and the texts the screen shows, told before
    // each new frame is presented, for a display that reads them.
    virtual bool readsText() const { return false; }
    virtual void showText(const std::vector<video::ShownText>& /*texts*/) {}
    // Shows the picture, with the pointer over it when it is visible.
    virtual void present(const video::Framebuffer& /*frame*/, const PointerState& /*pointer*/) {}
    // Hands over all the input that has arrived, in order; when there is none, waits up to
    // waitMs for some.
    virtual void collectInput(InputSink& /*sink*/, int /*waitMs*/) {}
    // May be called from any thread: a wait in collectInput ends at once.
    virtual void wake() {}
    // A display the user looks at runs on the real clock; the headless one on a virtual clock.
    virtual bool isInteractive() const { return false; }
    // Where the MIDI output is now, for a user who has no terminal to read.
    virtual void showMidiState(const midi::OutputState& /*state*/) {}
    // The screen leaves graphics mode (true) or enters it (false).
    virtual void setTextMode(bool /*text*/) {}
};

}  // namespace machine
