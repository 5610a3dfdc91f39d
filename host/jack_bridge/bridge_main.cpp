// korvatun-jack-bridge: KORVATUN's JACK client, in a process of its own so that a JACK server that
// stops answering or dies holds up only this process. KORVATUN starts it with the socket it
// talks to it over, and it ends with KORVATUN, whatever the server is doing.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/jack_bridge/bridge.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "korvatun-jack-bridge: KORVATUN starts this, with its socket\n");
        return 2;
    }
    // Killed when the program that started it ends, even while blocked in a server that hangs;
    // a program already gone by now is not waited for.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(std::atoll(argv[3]))) return 0;
    signal(SIGPIPE, SIG_IGN);
    host::runJackBridge(std::atoi(argv[1]), std::string_view(argv[2]) == "virtual");
}
