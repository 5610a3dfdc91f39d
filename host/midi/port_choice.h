#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/process/settings.h"

namespace host {

// A port's name as it is matched: RtMidi's ALSA names end in the sequencer's client:port
// numbers ("Munt MT-32:Standard 128:0"), which are not part of it.
std::string matchableName(std::string_view portName);

// Which of the output ports (in the order the MIDI service lists them) the choice names:
// - a name: a port whose whole name, client part or port part equals it, else the first whose
//   name contains it; case does not matter, in any script, and an exact match beats an earlier
//   substring;
// - the default: the first port named like an MT-32, else the first that is not a "through"
//   port.
// Nothing when no port fits.
std::optional<std::size_t> choosePort(const std::vector<std::string>& names,
                                      const MidiChoice& choice);

}  // namespace host
