#pragma once

#include "pc/mouse_calls.h"

// Calls the resident mouse driver (interrupt 33h) with the registers and gives back what it left
// in them.
void mouseInterrupt(pc::mouse::Registers& registers);
