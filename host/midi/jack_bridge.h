#pragma once

#include <cstdint>

namespace host {

// A JACK client in a process of its own, which the program's JackService starts and talks to
// over a socket: a client that has lived through its server's death cannot serve the next
// server from the same process, and a server that stops answering holds up only this process.
// Each packet on the socket is one frame, its first byte saying what it is.
namespace bridge {

inline constexpr const char* kEnvironment = "KORVATUN_JACK_BRIDGE";

// From the program to the bridge.
inline constexpr std::uint8_t kWant = 'W';     // connect to the named port (empty: none)
inline constexpr std::uint8_t kMessage = 'M';  // a MIDI message to send
// From the bridge to the program.
inline constexpr std::uint8_t kDown = 'D';       // no server: why
inline constexpr std::uint8_t kUp = 'U';         // connected to a server; our port's name
inline constexpr std::uint8_t kPorts = 'P';      // the MIDI inputs there are, one a line
inline constexpr std::uint8_t kConnected = 'C';  // connected to the named port
inline constexpr std::uint8_t kRefused = 'R';    // a message found the ring buffer full

// The largest frame either side sends.
inline constexpr std::size_t kMaxFrame = 64 * 1024;

}  // namespace bridge

// Runs the bridge on the socket `fd` until the program closes it or the server goes, then ends
// the process. With `virtualPort`, no connection is ever made: others connect to our port.
[[noreturn]] void runJackBridge(int fd, bool virtualPort);

}  // namespace host
