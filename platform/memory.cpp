/*
 * Blocks are taken from, and given back to, the heap of the machine bound at that moment.
 */
#include "platform/memory.h"

#include "platform/binding/machine_binding.h"

void* allocateMemory(std::size_t bytes) {
    return platform::currentMachine().heap().allocate(bytes);
}

void freeMemory(void* block) { platform::currentMachine().heap().release(block); }
