/*
 * Puts together the sentences a user reads about MIDI output from the names, reasons and counts
 * the callers hand in. The functions keep no state: each returns a fresh string and leaves showing
 * it to the caller. Only quotedName and missingLine escape and cut what they are given; the others
 * insert their arguments unchanged, so a port arrives here already worded and quoted.
 */
#include "host/follow/output_lines.h"

#include "machine/text/printable.h"

namespace host {

namespace {

// Only 1 takes the singular. A count of 0 gives "0 channels re-sent", which resentLine can show;
// the lines for attaching, moving and a new peer leave this part out at 0.
std::string channels(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " channel" : " channels") + " re-sent";
}

// A name the page shows as it was given, in the page's own quotation marks.
std::string namedLike(const MidiChoice& choice) {
    return "named like \u201c" + choice.value + "\u201d";
}

}  // namespace

std::string quotedName(const std::string& name) {
    return "'" + machine::text::printable(name, kShownNameLimit) + "'";
}

// With `again` false, the port "JACK output port 'x'" and 3 channels, this gives "opened JACK
// output port 'x', 3 channels re-sent".
std::string attachedLine(bool again, const std::string& port, std::size_t resent) {
    std::string line = (again ? "back on " : "opened ") + port;
    if (resent > 0) line += ", " + channels(resent);
    return line;
}

std::string movedLine(const std::string& port, std::size_t resent) {
    std::string line = "now plays to " + port;
    if (resent > 0) line += ", " + channels(resent);
    return line;
}

std::string mapHintLine(const std::string& port) {
    return port +
           " makes sound and is not named like an MT-32: map = gm (the GM switch beneath "
           "the screen, or --map gm) plays the instruments the buttons name";
}

std::string goneLine(const std::string& port, const std::string& why) {
    return port + " has gone (" + why + "); waiting for MIDI output";
}

std::string stoppedLine(const std::string& port) {
    return port + " stopped taking messages; waiting for it";
}

std::string refusedLine(const std::string& port) {
    return port + " refused a message; trying again with the next one and each second";
}

std::string cannotOpenLine(const std::string& port, const std::string& why) {
    return port + " could not be opened (" + why + "); trying again each second";
}

std::string notAnsweringLine(const std::string& port, const std::string& why) {
    return port + " is not answering (" + why + "); its messages wait for it";
}

// The quotes around the peer are added here, while the port brings its own, so a peer that had
// been through quotedName would be quoted twice.
std::string peerLine(const std::string& port, const std::string& peer, std::size_t resent) {
    std::string line = port + " now plays to '" + peer + "'";
    if (resent > 0) line += ", " + channels(resent);
    return line;
}

std::string resentLine(std::size_t resent) { return channels(resent) + " on request"; }

std::string leftLine(const std::string& port) { return port + " is left for the one picked"; }

std::string rawLine(const std::string& path) {
    return path + " is a terminal: set to raw mode (8 data bits, no parity, no processing)";
}

std::string missingLine(const MidiChoice& choice) {
    switch (choice.kind) {
        case MidiChoice::Kind::kName:
            // The 256 equals kShownNameLimit, so the value reads just as quotedName would show it;
            // a change to that limit has to be made here too for the two to stay alike.
            return "no output port matches '" + machine::text::printable(choice.value, 256) + "'";
        case MidiChoice::Kind::kVirtual: return "no virtual output port could be made";
        default: return "no output port to use";
    }
}

std::string noWebMidiWhy() {
    return "this browser cannot send MIDI; Chrome, Edge, Opera and Firefox can";
}

std::string notAllowedWhy(const std::string&) {
    return "MIDI was not allowed; allow it for this site in the browser's site settings (at the "
           "left of the address), then Try again";
}

std::string noInterfaceLine() { return "MIDI: none (?midi=none: no MIDI interface)"; }

std::string askingLine() { return "Asking the browser for MIDI\u2026"; }

std::string noMidiLine(const std::string& why) { return "No MIDI: " + why; }

std::string playingLine(const std::string& output) { return "MIDI: playing to " + output; }

std::string refusingLine(const std::string& output, const std::string& why) {
    return "MIDI: " + output + " refused a message" + (why.empty() ? "" : " (" + why + ")") +
           "; trying again";
}

// An output picked by the user goes before the choice, even before a choice by name. Null means
// that nothing is picked; the string is read only during the call.
std::string waitingForLine(const MidiChoice& choice, const std::string* picked) {
    if (picked) return "MIDI: waiting for " + *picked;
    if (choice.kind == MidiChoice::Kind::kName)
        return "MIDI: waiting for an output " + namedLike(choice);
    return "MIDI: waiting for a MIDI output";
}

// The kinds of choice other than a name share the second text, in line with choosePort, which
// sends them all through the automatic order.
std::string automaticEntry(const MidiChoice& choice) {
    if (choice.kind == MidiChoice::Kind::kName) return "automatic: " + namedLike(choice);
    return "automatic (an MT-32 first)";
}

std::string absentEntry(const std::string& output) { return output + " (not there)"; }

}  // namespace host
