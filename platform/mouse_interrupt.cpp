/*
 * Hands the caller's own registers to the current machine, which answers in them.
 */
#include "platform/mouse_interrupt.h"

#include "platform/binding/machine_binding.h"

void mouseInterrupt(pc::mouse::Registers& registers) {
    platform::currentMachine().mouseCall(registers);
}
