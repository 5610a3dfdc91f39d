#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/follow/midi_port.h"

namespace host {

// What the program and its JACK bridge (the korvatun-jack-bridge executable, a JACK client in a
// process of its own) say to each other over their socket, written once for both sides. Each
// packet is one frame: its first byte says what it is, the rest is its payload. Text fields are
// separated by a NUL, which no JACK name holds.
namespace jack_frames {

// From the program to the bridge.
inline constexpr char kWant = 'W';     // connect to the named port (empty: to none)
inline constexpr char kMessage = 'M';  // a MIDI message to send
// From the bridge to the program.
inline constexpr char kDown = 'D';       // no server, or no more: why
inline constexpr char kUp = 'U';         // on a server; our port's name
inline constexpr char kPorts = 'P';      // the MIDI inputs there are: a kind byte, a name, NUL
inline constexpr char kConnected = 'C';  // the named port is connected, as JACK's graph says
inline constexpr char kFailed = 'F';     // the named port could not be connected: port NUL why
inline constexpr char kLost = 'L';       // the connection to a port ended: port NUL why
inline constexpr char kPeer = 'N';       // someone connected our port to the named one
inline constexpr char kStalled = 'S';    // the server has run no cycle for a while: why
inline constexpr char kRunning = 'A';    // the server runs its cycles again
inline constexpr char kRefused = 'R';    // a message found the bridge's buffer full
inline constexpr char kXrun = 'X';       // the server lost a cycle: what it carried may be lost

// The largest frame either side sends.
inline constexpr std::size_t kMaxFrame = 64 * 1024;

inline std::string frame(char kind, std::string_view payload = {}) {
    std::string text(1, kind);
    text += payload;
    return text;
}

inline std::string frame(char kind, std::string_view first, std::string_view second) {
    std::string text = frame(kind, first);
    text += '\0';
    text += second;
    return text;
}

// The payload's text before its first NUL, and after it.
inline std::string_view firstField(std::string_view payload) {
    return payload.substr(0, payload.find('\0'));
}
inline std::string_view secondField(std::string_view payload) {
    const auto nul = payload.find('\0');
    return nul == std::string_view::npos ? std::string_view() : payload.substr(nul + 1);
}

inline char kindByte(PortKind kind) {
    switch (kind) {
        case PortKind::kHardware: return 'h';
        case PortKind::kSynth: return 's';
        case PortKind::kApplication: return 'a';
        case PortKind::kUnknown: break;
    }
    return '?';
}

inline PortKind kindOf(char byte) {
    switch (byte) {
        case 'h': return PortKind::kHardware;
        case 's': return PortKind::kSynth;
        case 'a': return PortKind::kApplication;
        default: return PortKind::kUnknown;
    }
}

inline void addPort(std::string& payload, PortKind kind, std::string_view name) {
    payload += kindByte(kind);
    payload += name;
    payload += '\0';
}

// A JACK port's full name is how it is opened and how the user knows it.
inline std::vector<MidiPort> portsOf(std::string_view payload) {
    std::vector<MidiPort> ports;
    while (!payload.empty()) {
        const auto nul = payload.find('\0');
        const std::string_view record = payload.substr(0, nul);
        if (record.size() > 1) {
            const std::string name(record.substr(1));
            ports.push_back({name, name, kindOf(record[0])});
        }
        if (nul == std::string_view::npos) break;
        payload.remove_prefix(nul + 1);
    }
    return ports;
}

}  // namespace jack_frames

}  // namespace host
