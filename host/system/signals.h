#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "host/system/wake_pipe.h"

namespace host {

// How long a close signal gives the program to end through its own way out.
inline constexpr int kCloseBoundMs = 2000;
// How long the forced close then gives its line, and those before it, to reach stderr.
inline constexpr int kForcedCloseLinesBoundMs = 200;
// How long the process's way out, from the close request, is given in all: what MIDI, standard
// output and stderr still have to do once the program has ended is done by then or given up,
// well before kCloseBoundMs.
inline constexpr int kWayOutBoundMs = 1500;

// Every signal the process handles, caught here and nowhere else, first thing in main:
// - SIGINT, SIGTERM and SIGHUP ask the program to end through its own shutdown, however many of
//   them arrive;
// - SIGUSR1 asks for every channel's program again;
// - SIGPIPE is ignored, so that a reader that goes away (of a FIFO the MIDI goes to, of standard
//   output) ends that output, not the process;
// - the line writer's interrupt (catchWriteInterrupts()) only ends a write it is stuck in.
// The handlers only set a flag and write a byte to a pipe, which the SignalWatcher reads. The
// signals held until now (holdSignals(), or a launcher that started the process with them
// blocked) are taken once the handlers are in place. Throws ResourceFailure when the pipe cannot
// be made.
void catchSignals();
bool closeSignalled();
// When the first close signal came, on the steady clock; nothing before one has.
std::optional<std::chrono::steady_clock::time_point> closeSignalledAt();

// Holds the signals the process handles until catchSignals() takes them: one that came before
// their handlers would end the process by the signal. The first thing the process does.
void holdSignals();

// When the way out is to be over: kWayOutBoundMs after the first close signal, or after now when
// none has come (the window closed, the program's Exit).
std::chrono::steady_clock::time_point wayOutDeadline();
// The whole milliseconds from now until `time`; 0 once it has passed.
int msUntil(std::chrono::steady_clock::time_point time);

// After a terminal's Ctrl+C, whose "^C" the terminal echoes at the end of its last line, what the
// process writes next starts on a line of its own: when the first close signal was SIGINT and
// stderr is a terminal (stderrIsTerminal()), the first call puts a newline on stderr, and each
// call waits up to `boundMs` for it to be written. Otherwise it does nothing.
void startLineAfterInterrupt(int boundMs = kForcedCloseLinesBoundMs);

// From now on a close signal ends the process at once with `status`, and one that came before
// ends it now: for a wait that no program runs through, such as a message box the user is to
// close. What is still to go to stderr should have gone first.
void endAtCloseSignal(int status);

// The signal that ends a write the line writer's thread is stuck in. Its handler does nothing,
// and without SA_RESTART, so that the write returns; it is ignored by default, so that it changes
// nothing for anyone who sends it.
inline constexpr int kWriteInterruptSignal = SIGURG;
void catchWriteInterrupts();

// From a thread of its own, what the signals ask for: at the first close signal, `wake` (so that
// a wait for input ends at once), and if the process has not ended kCloseBoundMs after the
// signal, a line on stderr and exit_status::kForcedClose; the line never waits longer than
// kForcedCloseLinesBoundMs for stderr. At each SIGUSR1, `resend`. Both are set once there is
// something to wake and to send again: a close signal before that wakes it then, a SIGUSR1 before
// it (before the watcher was made, or before `resend` was set) asks for nothing. Destroyed on the
// program's way out, which stops it.
class SignalWatcher {
public:
    // Throws ResourceFailure when its pipe or its thread cannot be had.
    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Either may be empty: nothing to do.
    void serve(std::function<void()> wake, std::function<void()> resend);

private:
    void run();
    // With servedMutex_ held: what `bytes` from the signals' pipe ask for.
    void carryOut(const char* bytes, long count);

    std::mutex servedMutex_;  // guards wake_, resend_ and woken_
    std::function<void()> wake_;
    std::function<void()> resend_;
    bool woken_ = false;  // a close signal has come
    WakePipe stop_;
    std::thread thread_;
};

}  // namespace host
