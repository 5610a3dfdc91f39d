/*
 * Passes a message on to the current machine; a null text is dropped.
 */
#include "platform/announce.h"

#include "platform/binding/machine_binding.h"

void announce(const char* text) {
    if (text) platform::currentMachine().announce(text);
}
