#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "machine/machine.h"
#include "machine/midi/midi_output.h"

namespace host {

// Raw MIDI bytes, in order, to a file, a FIFO or a raw MIDI device (/dev/snd/midiC1D0), each
// message written through before the next.
class FileMidiOutput : public machine::midi::MidiOutput {
public:
    // Throws std::runtime_error saying why the path cannot be written. A FIFO must already
    // have a reader: the program does not wait for one.
    FileMidiOutput(const std::string& path, machine::Reporter report);
    ~FileMidiOutput() override;
    FileMidiOutput(const FileMidiOutput&) = delete;
    FileMidiOutput& operator=(const FileMidiOutput&) = delete;

    bool send(std::span<const std::uint8_t> message) override;

private:
    int fd_ = -1;
    std::string path_;
    machine::Reporter report_;
};

}  // namespace host
