#pragma once

#include <functional>
#include <thread>

namespace host {

// SIGINT and SIGTERM ask the program to end through its own shutdown; SIGPIPE is ignored, so that
// a reader that goes away (of a FIFO the MIDI goes to, of standard output) ends that output, not
// the process. The handlers only set a flag and write a byte to a pipe; a second signal of the
// same kind ends the process at once, as if there were no handler.
void watchCloseSignals();
bool closeSignalled();

// Calls `wake` from a thread of its own when a close signal arrives, so that a wait for input
// can be ended at once; stops when destroyed.
class CloseSignalWaker {
public:
    explicit CloseSignalWaker(std::function<void()> wake);
    ~CloseSignalWaker();
    CloseSignalWaker(const CloseSignalWaker&) = delete;
    CloseSignalWaker& operator=(const CloseSignalWaker&) = delete;

private:
    void run();

    std::function<void()> wake_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace host
