/*
 * Sends port reads, port writes and changes of the interrupt flag to the bus of the machine bound
 * at the time of the call.
 */
#include "platform/ports.h"

#include "platform/binding/machine_binding.h"

std::uint8_t inPort(std::uint16_t port) { return platform::currentMachine().bus().in(port); }

void outPort(std::uint16_t port, std::uint8_t value) {
    platform::currentMachine().bus().out(port, value);
}

void disableInterrupts() { platform::currentMachine().bus().disableInterrupts(); }
void enableInterrupts() { platform::currentMachine().bus().enableInterrupts(); }
