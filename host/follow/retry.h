#pragma once

#include <cstdint>

namespace host {

// How long after something could not be had it is tried again, on every source and by the
// follower alike: a port that could not be opened or refused a message, a service that is not
// there (the ALSA sequencer, a JACK server), a file that cannot be written. The lines the user
// reads say "each second".
inline constexpr std::uint64_t kRetryMs = 1000;

}  // namespace host
