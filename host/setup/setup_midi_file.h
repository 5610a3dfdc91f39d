#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/setup/channel_setup.h"

namespace host {

// The channels' programs as a Standard MIDI File that any sequencer opens, to put at the start
// of a song: format 0, one track, 480 ticks a quarter note; in the track, at time 0, a Program
// Change for each channel with a program, in channel order, then the end of the track. A program
// outside 0-127 counts as none.
std::vector<std::uint8_t> setupMidiFile(const Programs& programs);

// Writes setupMidiFile's bytes to `path`, replaced whole; a missing file is made (0644 less the
// umask), with any missing folder above it. Nothing on success; else one line naming the file
// and why.
std::optional<std::string> writeSetupMidiFile(const std::string& path, const Programs& programs);

}  // namespace host
