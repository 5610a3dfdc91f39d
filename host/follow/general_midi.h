#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/midi/program_map.h"

namespace host {

// The General MIDI (level 1) program nearest what the MT-32's preset timbre `mt32Program` is, so
// that a General MIDI synth plays a Program Change meant for an MT-32 with a like sound. Both
// are MIDI's own program numbers, 0-127; of a larger number only the low 7 bits count, as they
// would in a Program Change's data byte.
std::uint8_t generalMidiProgram(std::uint8_t mt32Program);

// The same for every program, as the MPU-401's map.
machine::midi::ProgramMap generalMidiMap();

// `programs` (0-127, or -1 for none) as they leave through `map`.
template <typename Programs>
Programs throughMap(Programs programs, const machine::midi::ProgramMap& map) {
    for (auto& program : programs) {
        if (program >= 0 && program <= 127) program = map[static_cast<std::size_t>(program)];
    }
    return programs;
}

}  // namespace host
