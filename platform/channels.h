#pragma once

#include <cstdint>

// The programs each MIDI channel (0-15) had when the program last ended, as the computer kept
// them; -1 for a channel that had none, and for every channel when nothing was kept.
void recallChannels(std::int16_t programs[16]);

// Keeps each MIDI channel's program (-1 for none) for the next start, where the computer keeps
// such things; nothing happens where it keeps none. The last programs kept are those recalled.
void keepChannels(const std::int16_t programs[16]);
