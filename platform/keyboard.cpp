/*
 * Asks the current machine for keys; readKey() waits when none is ready.
 */
#include "platform/keyboard.h"

#include "platform/binding/machine_binding.h"

bool keyWaiting() { return platform::currentMachine().keyWaiting(); }
int readKey() { return platform::currentMachine().readKey(); }
