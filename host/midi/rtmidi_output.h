#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/process/settings.h"
#include "machine/machine.h"
#include "machine/midi/midi_output.h"

class RtMidiOut;

namespace host {

// An output port of the system's MIDI service (ALSA sequencer, JACK, CoreMIDI, Windows MM)
// through RtMidi, or a virtual port named "KORVATUN" that other programs connect to. What
// RtMidi and the sound libraries would print themselves is kept off stderr; RtMidi's errors
// while running are reported as one line each.
class RtMidiOutput : public machine::midi::MidiOutput {
public:
    // Opens the port the choice names. Throws std::runtime_error saying why none could be
    // opened, with the output ports there are.
    RtMidiOutput(const MidiChoice& choice, machine::Reporter report);
    ~RtMidiOutput() override;

    bool send(std::span<const std::uint8_t> message) override;
    // Which port was opened, for the user: "JACK output port 'synth:in'".
    const std::string& opened() const { return opened_; }

private:
    std::unique_ptr<RtMidiOut> out_;
    std::string opened_;
    machine::Reporter report_;
    bool failed_ = false;
};

}  // namespace host
