#pragma once

#include <memory>

#include "host/process/close_signals.h"
#include "machine/machine.h"

namespace host {

// The machine this process runs on, and what serves it from outside: the close signals' watcher.
struct ProcessMachine {
    std::unique_ptr<machine::Machine> machine;
    // Destroyed first, while the display it wakes is still there.
    std::unique_ptr<CloseSignalWatcher> watcher;
};

// Builds the process's machine from the KORVATUN_* settings. A bad setting or a malformed script
// ends the process here, before the program prints anything: one line on stderr and exit
// status 2.
std::unique_ptr<ProcessMachine> buildProcessMachine();

}  // namespace host
