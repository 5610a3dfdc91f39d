// Builds this process's machine the first time the program touches it, which is while the
// program's static objects are being made.
#include <cstdlib>
#include <string_view>

#include "host/midi/jack_bridge.h"
#include "host/process/process_machine.h"
#include "platform/binding/machine_binding.h"

machine::Machine& platform::bootMachine() {
    // Started as the JACK bridge of another KORVATUN: be that, never the program.
    if (const char* bridge = std::getenv(host::bridge::kEnvironment)) {
        const std::string_view value(bridge);
        host::runJackBridge(std::atoi(bridge), value.ends_with(",virtual"));
    }
    static const std::unique_ptr<host::ProcessMachine> process = host::buildProcessMachine();
    return *process->machine;
}
