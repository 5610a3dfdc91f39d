#pragma once

#include <functional>
#include <thread>

namespace host {

// The status of a process that a close request ended from outside its own exit path, because it
// did not get there in time (stuck in a system call, say).
inline constexpr int kForcedCloseStatus = 3;
// How long a close signal gives the program to end through its own exit path.
inline constexpr int kCloseBoundMs = 2000;
// How long the forced close then gives its line, and those before it, to reach stderr.
inline constexpr int kForcedCloseLinesBoundMs = 200;

// SIGINT, SIGTERM and SIGHUP ask the program to end through its own shutdown, however many of
// them arrive; SIGPIPE is ignored, so that a reader that goes away (of a FIFO the MIDI goes to,
// of standard output) ends that output, not the process. The handlers only set a flag and write
// a byte to a pipe. Throws ResourceFailure when the pipe cannot be made.
void watchCloseSignals();
bool closeSignalled();

// From a thread of its own: when a close signal arrives, calls `wake` (so that a wait for input
// ends at once), and if the process has not ended kCloseBoundMs later, says so on stderr and
// ends it with kForcedCloseStatus; the line never waits longer than kForcedCloseLinesBoundMs for
// stderr. Destroyed on the program's way out, which stops it.
class CloseSignalWatcher {
public:
    // Throws ResourceFailure when its pipe or its thread cannot be had.
    explicit CloseSignalWatcher(std::function<void()> wake);
    ~CloseSignalWatcher();
    CloseSignalWatcher(const CloseSignalWatcher&) = delete;
    CloseSignalWatcher& operator=(const CloseSignalWatcher&) = delete;

private:
    void run();

    std::function<void()> wake_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace host
