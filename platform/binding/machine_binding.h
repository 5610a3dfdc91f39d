#pragma once

#include "machine/machine.h"

namespace platform {

// The machine the program's calls go to: the one bound last, else the process's own, built on
// first use by bootMachine().
machine::Machine& currentMachine();

// Defined by whoever builds the program for a process: the executable builds it from the
// settings, a test binary stands up a headless one.
machine::Machine& bootMachine();

// Routes the program's calls to `machine` while it lives; bindings nest.
class MachineBinding {
public:
    explicit MachineBinding(machine::Machine& machine);
    ~MachineBinding();
    MachineBinding(const MachineBinding&) = delete;
    MachineBinding& operator=(const MachineBinding&) = delete;

private:
    machine::Machine* previous_;
};

}  // namespace platform
