#pragma once

#include <cstdint>
#include <vector>

#include "host/setup/channel_setup.h"

namespace host {

// The channels' programs as a Standard MIDI File that any sequencer opens, to put at the start
// of a song: format 0, one track, 480 ticks a quarter note; in the track, at time 0, a Program
// Change for each channel with a program, in channel order, then the end of the track. A program
// outside 0-127 counts as none.
std::vector<std::uint8_t> setupMidiFile(const Programs& programs);

}  // namespace host
