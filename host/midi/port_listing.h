#pragma once

#include <string>
#include <vector>

#include "host/follow/midi_choice.h"
#include "host/follow/midi_port.h"

namespace host {

// What --list-midi answers: every output port on every source the choice may look on, one a
// line, best first in the automatic choice's order, each with its kind; which one the automatic
// choice takes, and which one the choice names when it names one, labelled with what gave the
// name (`namedBy`: "--midi", "KORVATUN_MIDI", "the settings file PATH"); then what each source
// said when it has no ports, and that no port matches the name, when none does. `sources` and
// `views` are in the same order.
std::string portListing(const MidiChoice& choice, const std::string& namedBy,
                        const std::vector<SourceInfo>& sources,
                        const std::vector<SourceView>& views);

// Looks at every source the choice may look on, for up to `boundMs`, and lists what is there.
std::string listMidiPorts(const MidiChoice& choice, const std::string& namedBy, int boundMs);

}  // namespace host
