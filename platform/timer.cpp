/*
 * Leaves the wait to the machine bound at the time of the call.
 */
#include "platform/timer.h"

#include "platform/binding/machine_binding.h"

void delayMs(unsigned ms) { platform::currentMachine().delayMs(ms); }
