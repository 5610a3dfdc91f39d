/*
 * Records a close signal in a flag and wakes a waiter through a pipe; the flag is set before the
 * byte is written, so a reader woken by the byte finds it set.
 */
#include "host/close_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace host {

namespace {

volatile std::sig_atomic_t signalled = 0;
int pipeEnds[2] = {-1, -1};

void onSignal(int) {
    const int savedErrno = errno;
    signalled = 1;
    if (pipeEnds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void watchCloseSignals() {
    // A pipe already open is kept on a second call, and the non-blocking ends keep the handler's
    // write from stalling when the pipe is full.
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool closeSignalled() { return signalled != 0; }

int closeSignalFd() { return pipeEnds[0]; }

}  // namespace host
