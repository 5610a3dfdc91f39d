#pragma once

#include <cstdint>

// The four registers of a mouse-driver call; the function number goes in AX.
struct MouseRegisters {
    std::uint16_t ax, bx, cx, dx;
};

// Calls the resident mouse driver with the registers and gives back what it left in them.
void mouseInterrupt(MouseRegisters& registers);
