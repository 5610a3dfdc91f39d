#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/system/close_signals.h"
#include "machine/machine.h"

namespace host {

// The machine this process runs on, and what serves it from outside: the close signals' watcher.
struct ProcessMachine {
    std::unique_ptr<machine::Machine> machine;
    // Destroyed first, while the display it wakes is still there.
    std::unique_ptr<CloseSignalWatcher> watcher;
};

// Builds the process's machine from its settings: the command line's `arguments` (after the
// program's name), the KORVATUN_* variables and the settings file. --help and --version are
// answered here, and the process ends with status 0. A bad option, setting or line of the
// settings file, or a malformed script, ends the process here, before the program prints
// anything: one line on stderr and exit status 2.
std::unique_ptr<ProcessMachine> buildProcessMachine(const std::vector<std::string>& arguments);

}  // namespace host
