/*
 * Turns SIGINT and SIGTERM into a flag to poll and a byte in a pipe that a thread can wait on.
 * watchCloseSignals() must run before a CloseSignalWaker is made, or the waker finds no pipe and
 * starts no thread.
 */
#include "host/process/close_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace host {

namespace {

volatile std::sig_atomic_t signalled = 0;
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // write may change errno under the code that was interrupted.
    const int savedErrno = errno;
    signalled = 1;
    if (signalPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void watchCloseSignals() {
    // Non-blocking, so that a full pipe cannot hang the handler.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action after one signal.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool closeSignalled() { return signalled != 0; }

CloseSignalWaker::CloseSignalWaker(std::function<void()> wake) : wake_(std::move(wake)) {
    if (signalPipe[0] >= 0 && pipe2(stop_, O_CLOEXEC) == 0) thread_ = std::thread([this] { run(); });
}

CloseSignalWaker::~CloseSignalWaker() {
    if (thread_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = write(stop_[1], &stop, 1);
        // Joined before the descriptors close, because the thread polls them.
        thread_.join();
    }
    for (const int fd : stop_) {
        if (fd >= 0) close(fd);
    }
}

void CloseSignalWaker::run() {
    pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {stop_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested first, so stopping wins when both are ready.
        if (fds[1].revents) return;
        if (fds[0].revents) {
            // The byte stays unread, so the pipe remains readable for a later waker.
            wake_();
            return;
        }
    }
}

}  // namespace host
