// The machine a test binary's static objects meet: headless, no script, nothing reported.
#include "platform/machine_binding.h"

machine::Machine& platform::bootMachine() {
    static machine::Machine processMachine;
    return processMachine;
}
