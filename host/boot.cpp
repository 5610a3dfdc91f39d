// Builds this process's machine the first time the program touches it, which is while the
// program's static objects are being made.
#include "host/process_machine.h"
#include "platform/machine_binding.h"

machine::Machine& platform::bootMachine() {
    static const std::unique_ptr<machine::Machine> processMachine = host::buildProcessMachine();
    return *processMachine;
}
