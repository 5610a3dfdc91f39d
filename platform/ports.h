#pragma once

#include <cstdint>

// Byte reads and writes on the I/O bus, and the processor's interrupt flag.
std::uint8_t inPort(std::uint16_t port);
void outPort(std::uint16_t port, std::uint8_t value);
void disableInterrupts();
void enableInterrupts();
