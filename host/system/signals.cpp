#include "host/system/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "host/system/error_lines.h"
#include "host/system/exit_status.h"
#include "host/system/resource_failure.h"
#include "host/system/terminal_restore.h"

namespace host {

namespace {

// What a handler writes to the pipe, for the watcher to tell them apart.
constexpr char kCloseByte = 'c';
constexpr char kResendByte = 'r';

volatile std::sig_atomic_t closeAsked = 0;
volatile std::sig_atomic_t firstCloseSignal = 0;
volatile std::sig_atomic_t statusAtClose = -1;  // -1: a close signal asks the program to end
std::atomic<bool> interruptLineStarted{false};
int signalPipe[2] = {-1, -1};

void tell(char byte) {
    if (signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    }
}

void onClose(int signal) {
    const int savedErrno = errno;
    if (statusAtClose >= 0) _exit(statusAtClose);
    if (!closeAsked) firstCloseSignal = signal;
    closeAsked = 1;
    tell(kCloseByte);
    errno = savedErrno;
}

void onResend(int) {
    const int savedErrno = errno;
    tell(kResendByte);
    errno = savedErrno;
}

void onWriteInterrupt(int) {}

void handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void catchSignals() {
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        throw ResourceFailure("make the signals' pipe", errno);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) handle(signal, &onClose, SA_RESTART);
    handle(SIGUSR1, &onResend, SA_RESTART);
    handle(SIGPIPE, SIG_IGN, 0);
    // A background job's write to a terminal under `stty tostop` fails rather than stopping the
    // whole process: the writers' threads write, and the program goes on.
    handle(SIGTTOU, SIG_IGN, 0);
    catchWriteInterrupts();
}

bool closeSignalled() { return closeAsked != 0; }

void startLineAfterInterrupt(int boundMs) {
    if (!closeAsked || firstCloseSignal != SIGINT || !stderrIsTerminal()) return;
    if (!interruptLineStarted.exchange(true)) writeErrorLine("");
    flushErrorLines(boundMs);
}

void endAtCloseSignal(int status) {
    statusAtClose = status;
    if (closeAsked) _exit(status);
}

void catchWriteInterrupts() { handle(kWriteInterruptSignal, &onWriteInterrupt, 0); }

SignalWatcher::SignalWatcher() {
    if (signalPipe[0] < 0) return;
    if (!stop_.valid()) throw ResourceFailure("make the signals' thread's pipe", stop_.error());
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        throw ResourceFailure("start the signals' thread", error.code().value());
    }
}

SignalWatcher::~SignalWatcher() {
    if (thread_.joinable()) {
        stop_.wake();
        thread_.join();
    }
}

void SignalWatcher::serve(std::function<void()> wake, std::function<void()> resend) {
    const std::lock_guard lock(servedMutex_);
    wake_ = std::move(wake);
    resend_ = std::move(resend);
    if (woken_ && wake_) wake_();
}

void SignalWatcher::run() {
    pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    int timeoutMs = -1;
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (ready == 0) {
            reportLine(
                "the program did not end within 2 seconds of the close request; ending it now");
            restoreTerminals();
            finishErrorLines(kForcedCloseLinesBoundMs);
            _exit(exit_status::kForcedClose);
        }
        char bytes[64];
        const ssize_t n = read(signalPipe[0], bytes, sizeof bytes);
        const std::lock_guard lock(servedMutex_);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == kResendByte) {
                // With no output yet, there is nothing to send again: attaching sends it all.
                if (resend_) resend_();
            } else if (bytes[i] == kCloseByte && !woken_) {
                // Only the first close signal starts the count.
                woken_ = true;
                startLineAfterInterrupt(0);
                if (wake_) wake_();
                timeoutMs = kCloseBoundMs;
            }
        }
    }
}

}  // namespace host
