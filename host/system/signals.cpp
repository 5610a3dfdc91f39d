#include "host/system/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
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
// The steady clock's nanoseconds at the first close signal, set by its handler before
// closeAsked.
std::atomic<std::int64_t> firstCloseNs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "set in a signal handler");
std::atomic<bool> interruptLineStarted{false};
int signalPipe[2] = {-1, -1};

void tell(char byte) {
    if (signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    }
}

// The signals the process handles, held from its first instant until their handlers are there.
sigset_t heldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&held, signal);
    return held;
}

void onClose(int signal) {
    const int savedErrno = errno;
    if (statusAtClose >= 0) _exit(statusAtClose);
    if (!closeAsked) {
        // The steady clock is CLOCK_MONOTONIC, which a handler may read.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        firstCloseNs = std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
        firstCloseSignal = signal;
    }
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
    const sigset_t held = heldSignals();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

void holdSignals() {
    const sigset_t held = heldSignals();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

bool closeSignalled() { return closeAsked != 0; }

std::optional<std::chrono::steady_clock::time_point> closeSignalledAt() {
    if (!closeAsked) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(firstCloseNs.load()));
}

std::chrono::steady_clock::time_point wayOutDeadline() {
    return closeSignalledAt().value_or(std::chrono::steady_clock::now()) +
           std::chrono::milliseconds(kWayOutBoundMs);
}

int msUntil(std::chrono::steady_clock::time_point time) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(time - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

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
    // What the signals asked for before the watcher: a close is served (and timed from its
    // signal), a SIGUSR1 asks for nothing.
    char bytes[64];
    for (ssize_t n; (n = read(signalPipe[0], bytes, sizeof bytes)) > 0;) carryOut(bytes, n);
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

void SignalWatcher::carryOut(const char* bytes, long count) {
    for (long i = 0; i < count; ++i) {
        if (bytes[i] == kResendByte) {
            // With no output yet, there is nothing to send again: attaching sends it all.
            if (resend_) resend_();
        } else if (bytes[i] == kCloseByte && !woken_) {
            // Only the first close signal starts the count.
            woken_ = true;
            startLineAfterInterrupt(0);
            if (wake_) wake_();
        }
    }
}

void SignalWatcher::run() {
    pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    for (;;) {
        int timeoutMs = -1;
        {
            const std::lock_guard lock(servedMutex_);
            if (woken_) {
                timeoutMs = msUntil(closeSignalledAt().value_or(std::chrono::steady_clock::now()) +
                                    std::chrono::milliseconds(kCloseBoundMs));
            }
        }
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
        if (n > 0) carryOut(bytes, n);
    }
}

}  // namespace host
