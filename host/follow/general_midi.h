#pragma once

#include <cstdint>

namespace host {

// The General MIDI (level 1) program nearest what the MT-32's preset timbre `mt32Program` is, so
// that a General MIDI synth plays a Program Change meant for an MT-32 with a like sound. Both
// are MIDI's own program numbers, 0-127; of a larger number only the low 7 bits count, as they
// would in a Program Change's data byte.
std::uint8_t generalMidiProgram(std::uint8_t mt32Program);

}  // namespace host
