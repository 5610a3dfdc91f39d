#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>

#include "host/system/error_lines.h"
#include "host/system/wake_pipe.h"

namespace host {

// Standard output that never holds the program up while it runs: a pipe takes the place of
// descriptor 1, so that what the program prints goes at once, and a thread of the pump's own
// hands each line to a LineWriter on the standard output as it was, which writes it when that
// takes it. A reader that does not read (a full FIFO, a terminal that stops a background job's
// writes) costs the program nothing; the lines are written in their order when it reads again.
class StdoutPump {
public:
    // Nothing changes when the pipe or the thread cannot be had: standard output stays as it is.
    StdoutPump();
    ~StdoutPump();
    StdoutPump(const StdoutPump&) = delete;
    StdoutPump& operator=(const StdoutPump&) = delete;

    // Standard output is the one it was again; what the program wrote is given up to `boundMs`
    // to reach it, and the lines that could not are counted in a line on stderr.
    void finish(int boundMs);

private:
    void run();
    static void* start(void* pump);

    int original_ = -1;  // the standard output the process had
    int readEnd_ = -1;
    std::unique_ptr<LineWriter> writer_;
    // Ends the reader's wait when the pump finishes: a child that kept a copy of the pipe's
    // writing end keeps it from ever reading the end of it.
    WakePipe stop_;
    std::atomic<bool> stopping_{false};
    pthread_t reader_{};
    bool reading_ = false;  // the reader's thread runs
    bool finished_ = false;
};

}  // namespace host
