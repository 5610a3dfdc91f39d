#pragma once

#include <cstddef>
#include <string>

#include "host/follow/midi_choice.h"

namespace host {

// What a followed MIDI output tells the user as its state changes, in the same words on the
// desktop and in the browser. `port` is the port as the user knows it ("JACK output port 'x'").

// The longest a name from outside is shown, in bytes, and the name as a line shows it: quoted,
// with control bytes escaped and cut to kShownNameLimit.
inline constexpr std::size_t kShownNameLimit = 256;
std::string quotedName(const std::string& name);

// What a source that has no ports to show says of itself.
inline constexpr const char* kNotAnsweringWords = "not answering";
inline constexpr const char* kNoOutputPortsWords = "no output ports";

// "opened PORT" the first time, "back on PORT" after, with how many channels' programs went first.
std::string attachedLine(bool again, const std::string& port, std::size_t resent);
// "now plays to PORT", after another, with how many channels' programs went first.
std::string movedLine(const std::string& port, std::size_t resent);
// That PORT makes sound and is not named like an MT-32: the General MIDI map would play the
// instruments the buttons name.
std::string mapHintLine(const std::string& port);
// "PORT has gone (WHY); waiting for MIDI output".
std::string goneLine(const std::string& port, const std::string& why);
// "PORT stopped taking messages; waiting for it".
std::string stoppedLine(const std::string& port);
// "PORT refused a message; trying again with the next one and each second".
std::string refusedLine(const std::string& port);
// "PORT could not be opened (WHY); trying again each second".
std::string cannotOpenLine(const std::string& port, const std::string& why);
// "PORT is not answering (WHY); its messages wait for it".
std::string notAnsweringLine(const std::string& port, const std::string& why);
// "PORT now plays to 'PEER'", with how many channels' programs went to it.
std::string peerLine(const std::string& port, const std::string& peer, std::size_t resent);
// "N channels re-sent on request".
std::string resentLine(std::size_t resent);
// "PORT is left for the one picked".
std::string leftLine(const std::string& port);
// The note for a terminal put in raw mode.
std::string rawLine(const std::string& path);
// Why no port is attached for a choice that names none or a port ("no output port matches 'x'").
std::string missingLine(const MidiChoice& choice);

// Why a page has no MIDI: its browser has none (and which do), or said no, throwing `why`, which
// is not shown: the browser's words for it only say again that it said no.
std::string noWebMidiWhy();
std::string notAllowedWhy(const std::string& why);

// The line beneath a page's screen, whole. `output` is an output as the page labels it, apart
// from others of the same name ("USB MIDI Interface (Yamaha)").
// "MIDI: none (?midi=none: no MIDI interface)".
std::string noInterfaceLine();
// "Asking the browser for MIDI…".
std::string askingLine();
// "No MIDI: WHY".
std::string noMidiLine(const std::string& why);
// "MIDI: playing to OUTPUT".
std::string playingLine(const std::string& output);
// "MIDI: OUTPUT refused a message (WHY); trying again"; without a why, none is given.
std::string refusingLine(const std::string& output, const std::string& why);
// What the page waits for: the output picked (`picked`, when there is one), else the choice's.
std::string waitingForLine(const MidiChoice& choice, const std::string* picked);
// The picker's entry for the choice's own output: "automatic (an MT-32 first)".
std::string automaticEntry(const MidiChoice& choice);
// Its entry for the output picked while it is not listed: "OUTPUT (not there)".
std::string absentEntry(const std::string& output);

}  // namespace host
