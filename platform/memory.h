#pragma once

#include <cstddef>

// The program's heap: a block of the given size, or null when there is not enough memory; and
// giving one back (null does nothing).
void* allocateMemory(std::size_t bytes);
void freeMemory(void* block);
