#pragma once

#include <array>

namespace machine::midi {

// The program (0-127) of each MIDI channel (0-15, MIDI's own count); -1 for a channel none was
// chosen for.
using ChannelPrograms = std::array<int, 16>;

inline ChannelPrograms noChannelPrograms() {
    ChannelPrograms none;
    none.fill(-1);
    return none;
}

}  // namespace machine::midi
