/*
 * Holds one process-wide pointer to the bound machine; each binding saves the previous pointer and
 * puts it back when it ends.
 */
#include "platform/binding/machine_binding.h"

namespace platform {

namespace {
machine::Machine* bound = nullptr;
}  // namespace

machine::Machine& currentMachine() { return bound ? *bound : bootMachine(); }

MachineBinding::MachineBinding(machine::Machine& machine) : previous_(bound) { bound = &machine; }

// Bindings must end in reverse order of creation, or an outdated pointer is restored.
MachineBinding::~MachineBinding() { bound = previous_; }

}  // namespace platform
