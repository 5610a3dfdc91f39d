// The machine the benchmark binary's static objects meet: headless, no script, nothing reported.
// The benchmarks themselves draw on machines of their own, bound while they run.
#include "platform/machine_binding.h"

machine::Machine& platform::bootMachine() {
    static machine::Machine processMachine;
    return processMachine;
}
