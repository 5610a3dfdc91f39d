// A synth for the tests, in a process of its own as a user's synth is: a MIDI input on JACK,
// through RtMidi, that writes "ready" once its port is there and then each message it gets as a
// line of hexadecimal bytes on standard output ("C4 3F"). With SOURCE, it connects its port to
// the first output port whose name holds SOURCE, instead of waiting to be connected to.
//   korvatun_test_synth CLIENT PORT [SOURCE]
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: korvatun_test_synth CLIENT PORT [SOURCE]\n");
        return 2;
    }
    RtMidiIn in(RtMidi::UNIX_JACK, argv[1]);
    in.ignoreTypes(false, false, false);
    if (argc == 4) {
        bool found = false;
        for (unsigned i = 0; i < in.getPortCount() && !found; ++i) {
            if (in.getPortName(i).find(argv[3]) == std::string::npos) continue;
            in.openPort(i, argv[2]);
            found = true;
        }
        if (!found) return 1;
    } else {
        in.openVirtualPort(argv[2]);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<unsigned char> message;
    for (;;) {
        in.getMessage(&message);
        if (message.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        for (std::size_t i = 0; i < message.size(); ++i) {
            std::printf(i ? " %02X" : "%02X", static_cast<unsigned>(message[i]));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}
