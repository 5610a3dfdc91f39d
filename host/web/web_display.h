#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "machine/display/display.h"
#include "pc/screen.h"

namespace host {

// The screen on the page's canvas, and the pointer and keys from it. Waiting for input gives the
// browser its turn (the program's stack kept meanwhile), and input or a change of MIDI outputs
// ends the wait at once. Where MIDI goes is shown on the page by the MIDI output itself, whose
// status says more than the state a display is given.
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

private:
    // Hands over what the page has collected; whether there was any input.
    bool drain(machine::InputSink& sink);

    MidiPoll midiPoll_;
    std::optional<std::uint64_t> midiDueMs_;
    std::array<std::uint32_t, pc::screen::kWidth * pc::screen::kHeight> rgba_{};
    bool cursorShown_ = true;
    double lastYieldMs_ = 0;
};

}  // namespace host
