/*
 * Passes mouse, keyboard and delay calls on to the current machine.
 */
#include "platform/keyboard.h"
#include "platform/machine_binding.h"
#include "platform/mouse_driver.h"
#include "platform/timer.h"

void mouseInterrupt(MouseRegisters& registers) {
    // The machine is given a register type of its own, so the four values are copied in and the
    // results copied back afterwards.
    machine::input::MouseRegisters r{registers.ax, registers.bx, registers.cx, registers.dx};
    platform::currentMachine().mouseCall(r);
    registers = {r.ax, r.bx, r.cx, r.dx};
}

bool keyWaiting() { return platform::currentMachine().keyWaiting(); }
int readKey() { return platform::currentMachine().readKey(); }

void delayMs(unsigned ms) { platform::currentMachine().delayMs(ms); }
