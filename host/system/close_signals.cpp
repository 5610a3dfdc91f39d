/*
 * Turns close signals into a flag and a byte in a pipe, which a watcher's thread polls beside a
 * stop pipe of its own. watchCloseSignals has to run before a watcher is made, since without the
 * signal pipe the watcher starts no thread. The byte is never read back, so a watcher made after a
 * signal still sees it.
 */
#include "host/system/close_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

#include "host/system/error_lines.h"
#include "host/system/resource_failure.h"
#include "host/system/terminal_restore.h"

namespace host {

namespace {

volatile std::sig_atomic_t signalled = 0;
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // The write may change errno under the code that was interrupted, which may be about to read
    // it.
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
    // A repeated call keeps the pipe. It is made before the handlers are installed, so that the
    // first signal finds it.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        throw ResourceFailure("make the close signals' pipe", errno);
    }
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool closeSignalled() { return signalled != 0; }

CloseSignalWatcher::CloseSignalWatcher(std::function<void()> wake) : wake_(std::move(wake)) {
    if (signalPipe[0] < 0) return;
    if (pipe2(stop_, O_CLOEXEC) != 0) {
        stop_[0] = stop_[1] = -1;
        throw ResourceFailure("make the close signals' thread's pipe", errno);
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        // The destructor does not run when the constructor throws, so the pipe is closed here.
        for (int& fd : stop_) close(std::exchange(fd, -1));
        throw ResourceFailure("start the close signals' thread", error.code().value());
    }
}

CloseSignalWatcher::~CloseSignalWatcher() {
    if (thread_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = write(stop_[1], &stop, 1);
        // Joined before the descriptors are closed, because run() polls one of them.
        thread_.join();
    }
    for (const int fd : stop_) {
        if (fd >= 0) close(fd);
    }
}

void CloseSignalWatcher::run() {
    pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {stop_[0], POLLIN, 0}};
    int timeoutMs = -1;
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the timeout, so a stop that comes just as the time runs out still wins.
        if (fds[1].revents) return;
        if (ready == 0) {
            reportLine(
                "the program did not end within 2 seconds of the close request; ending it now");
            restoreTerminals();
            finishErrorLines(kForcedCloseLinesBoundMs);
            // Runs no exit handlers or destructors, hence the terminals and queued lines are seen
            // to first.
            _exit(kForcedCloseStatus);
        }
        if (fds[0].revents && timeoutMs < 0) {
            // Called on this thread before the count starts, so a slow `wake` puts off the forced
            // end.
            if (wake_) wake_();
            // Only the first signal starts the count; the pipe stays readable from then on.
            fds[0].events = 0;
            timeoutMs = kCloseBoundMs;
        }
    }
}

}  // namespace host
