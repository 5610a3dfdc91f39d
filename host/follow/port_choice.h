#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/follow/midi_choice.h"
#include "host/follow/midi_port.h"

namespace host {

// A port's name as it is matched: the ALSA source's names end in the sequencer's client:port
// numbers ("Munt MT-32:Standard 128:0"), which are not part of it.
std::string matchableName(std::string_view portName);

// Which of the output ports (in the order the MIDI service lists them) the choice names:
// - a name: a port whose whole name, client part or port part equals it, else the first whose
//   name contains it; case does not matter, in any script, and an exact match beats an earlier
//   substring;
// - the default: the first port named like an MT-32, else the first that is not a "through"
//   port (where the ports' kinds are known, the overload below looks at them too).
// Nothing when no port fits.
std::optional<std::size_t> choosePort(const std::vector<std::string>& names,
                                      const MidiChoice& choice);

// The ports the automatic choice may take, best first: a port named like an MT-32; then a
// device's (a USB-MIDI cable); then one of a program that makes sound; then the rest in their
// order. A "through" port is never among them.
std::vector<std::size_t> automaticOrder(const std::vector<MidiPort>& ports);
// A port's place in that order, lower first; none for a "through" port.
std::optional<int> automaticRank(const MidiPort& port);

// Every port the sources list, in the sources' order, with the source each is of.
struct ListedPorts {
    std::vector<MidiPort> ports;
    std::vector<std::size_t> sources;
};
ListedPorts listedPorts(const std::vector<SourceView>& views);

// The same choice over ports whose kinds are known: a name as above, the default by
// automaticOrder().
std::optional<std::size_t> choosePort(const std::vector<MidiPort>& ports, const MidiChoice& choice);

}  // namespace host
