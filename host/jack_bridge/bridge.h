#pragma once

namespace host {

// Serves the program on the socket `fd` (frames of host/jack_bridge/jack_frames.h) as a JACK client
// named "KORVATUN" with one MIDI output port, until the program closes the socket or the server
// goes, then ends the process. It waits for a server while there is none. With `virtualPort`, it
// connects to nothing itself: others connect to its port.
//
// It tells the program what JACK's own graph says: the MIDI inputs there are, with what is behind
// each; a connection once it really carries messages; a connection that anyone removed; a new
// connection someone else made to its port; a server that has stopped running its cycles, and
// runs them again; an xrun, after which the program decides what to send again.
[[noreturn]] void runJackBridge(int fd, bool virtualPort);

}  // namespace host
