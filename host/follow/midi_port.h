#pragma once

#include <string>
#include <vector>

namespace host {

// What a source knows of what is behind a port, for the automatic choice.
enum class PortKind {
    kUnknown,
    kHardware,     // a device: a USB-MIDI cable, a sound card's MIDI out
    kSynth,        // a program or device that makes sound
    kApplication,  // any other program's input: a keyboard, a sequencer
};

// How a port's kind is named beside it: "makes sound".
const char* portKindWords(PortKind kind);

// One output port a source lists.
struct MidiPort {
    std::string id;    // how its source opens it
    std::string name;  // as the user knows it, and as a choice matches it
    PortKind kind = PortKind::kUnknown;

    bool operator==(const MidiPort&) const = default;
};

// What one source sees of its ports.
struct SourceView {
    bool answered = false;  // it has looked once, either way
    bool up = false;        // its service is there (a port may still be missing)
    std::vector<MidiPort> ports;
    std::string problem;  // why there are no ports, when there are none

    bool operator==(const SourceView&) const = default;
};

// Who a source is, and what is particular to it, for the follower: facts, not branches.
struct SourceInfo {
    enum class Kind { kAlsa, kJack, kFile, kWebMidi };
    // How a waiting follower says what it waits for.
    enum class Waiting {
        kForAPort,    // "no output port matches 'x'", with every source's ports
        kForItsPath,  // "cannot write 'PATH': WHY; waiting for it"
    };
    Kind kind = Kind::kAlsa;
    // The one port is our own, which others connect to.
    bool virtualPort = false;
    // A port that refuses a message is still there (a Web MIDI output that threw): it stays
    // attached, and is tried again with the next message and each second. Other ports refuse
    // when their buffer is full, and are opened again later.
    bool refusalKeepsPort = false;
    // Its one port is taken whatever it is named: a file's, our own virtual port.
    bool takesItsOnePort = false;
    // Its port names end in an address that is no part of the name, which the title leaves out
    // (the ALSA sequencer's "client:port" numbers).
    bool namesEndInAnAddress = false;
    // How a line names one of its ports, before the quoted name: "JACK output port ".
    std::string portWords;
    Waiting waiting = Waiting::kForAPort;

    static SourceInfo alsa(bool virtualPort);
    static SourceInfo jack(bool virtualPort);
    static SourceInfo file();
    static SourceInfo webMidi();
};

// A source's name, as the user reads it: "ALSA", "JACK", "file", "Web MIDI".
inline const char* sourceName(SourceInfo::Kind kind) {
    switch (kind) {
        case SourceInfo::Kind::kAlsa: return "ALSA";
        case SourceInfo::Kind::kJack: return "JACK";
        case SourceInfo::Kind::kFile: return "file";
        case SourceInfo::Kind::kWebMidi: return "Web MIDI";
    }
    return "MIDI";
}

}  // namespace host
