#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/access/screen_reading.h"
#include "host/access/text_steering.h"
#include "machine/display/display.h"
#include "pc/screen.h"

namespace host {

// The screen on the page's canvas, and the pointer and keys from it. Waiting for input gives the
// browser its turn (the program's stack kept meanwhile), and input or a change of MIDI outputs
// ends the wait at once. Where MIDI goes is shown on the page by the MIDI output itself, whose
// status says more than the state a display is given. The arrow keys take the pointer from text
// to text and Space clicks where it is; what the screen says goes to the page for a screen reader.
class WebDisplay : public machine::Display {
public:
    // `midiPoll` is called at each poll, for the MIDI outputs to look at what the page says; it
    // gives when, on the page's clock (emscripten_get_now), they next have something to do, and
    // no wait for input lasts past it.
    using MidiPoll = std::function<std::optional<std::uint64_t>()>;
    explicit WebDisplay(MidiPoll midiPoll);

    void present(const machine::video::Framebuffer& frame,
                 const machine::PointerState& pointer) override;
    void collectInput(machine::InputSink& sink, int waitMs) override;
    bool isInteractive() const override { return true; }
    void setTextMode(bool text) override;
    bool readsText() const override { return true; }
    void showText(const std::vector<machine::video::ShownText>& texts) override;

private:
    // Hands over what the page has collected; whether there was any input.
    bool drain(machine::InputSink& sink);
    // The pointer is at (x, y) now, and the program is told.
    void pointerTo(int x, int y, machine::InputSink& sink);
    // A key the program gets, and what it does to the pointer.
    void key(const char* name, machine::InputSink& sink);
    void read(const std::string& said);

    MidiPoll midiPoll_;
    std::optional<std::uint64_t> midiDueMs_;
    std::array<std::uint32_t, pc::screen::kWidth * pc::screen::kHeight> rgba_{};
    bool cursorShown_ = true;
    TextSteering steering_;
    ScreenNarrator narrator_;
    std::string summary_;
    double lastYieldMs_ = 0;
};

}  // namespace host
