// Builds this process's machine the first time the program touches it, which is while the
// program's static objects are being made.
#include "host/process/process_machine.h"
#include "platform/binding/machine_binding.h"

machine::Machine& platform::bootMachine() {
    static const std::unique_ptr<host::ProcessMachine> process = host::buildProcessMachine();
    return *process->machine;
}
