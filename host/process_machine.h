#pragma once

#include <memory>

#include "machine/machine.h"

namespace host {

// The machine this process runs on, built from the KORVATUN_* settings. A bad setting or a
// malformed script ends the process here, before the program prints anything: one line on
// stderr and exit status 2.
std::unique_ptr<machine::Machine> buildProcessMachine();

}  // namespace host
