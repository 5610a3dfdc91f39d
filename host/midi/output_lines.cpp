/*
 * Builds the user's lines about the MIDI output as plain strings, leaving the "MIDI: " in front to
 * the caller.
 */
#include "host/midi/output_lines.h"

namespace host {

// With nothing re-sent the count is left out. For true, "JACK output port 'synth:in'" and 1 the
// line is "back on JACK output port 'synth:in', 1 channel re-sent".
std::string attachedLine(bool again, const std::string& port, std::size_t resent) {
    std::string line = (again ? "back on " : "opened ") + port;
    if (resent > 0) {
        line +=
            ", " + std::to_string(resent) + (resent == 1 ? " channel" : " channels") + " re-sent";
    }
    return line;
}

std::string goneLine(const std::string& port, const std::string& why) {
    return port + " has gone (" + why + "); waiting for MIDI output";
}

std::string stoppedLine(const std::string& port) {
    return port + " stopped taking messages; waiting for it";
}

std::string missingLine(const MidiChoice& choice) {
    switch (choice.kind) {
        case MidiChoice::Kind::kName: return "no output port matches '" + choice.value + "'";
        case MidiChoice::Kind::kVirtual: return "no virtual output port could be made";
        default: return "no output port to use";
    }
}

}  // namespace host
