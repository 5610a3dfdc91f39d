// The machine a test or benchmark binary's static objects meet: headless, no script, nothing
// reported. The tests and benchmarks themselves run on machines of their own, bound while they
// run.
#include "platform/binding/machine_binding.h"

machine::Machine& platform::bootMachine() {
    static machine::Machine processMachine;
    return processMachine;
}
