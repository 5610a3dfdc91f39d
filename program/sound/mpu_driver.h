#pragma once

#include <cstdint>

// The MPU-401 MIDI interface, driven through its two I/O ports by polling, in its power-up
// (intelligent) mode: a command byte, its acknowledge, then the bytes of a MIDI message. When
// the interface does not answer, the failure handler decides what happens.

using MpuErrorHandler = std::int16_t (*)();

extern std::uint16_t mpuDataPort;     // MIDI bytes out, acknowledge and MIDI bytes in
extern std::uint16_t mpuCommandPort;  // write side of the second port
extern std::uint16_t mpuStatusPort;   // read side of the second port
extern MpuErrorHandler mpuErrorHandler;

void mpuSetDataPort(std::uint16_t port);
void mpuSetCommandPort(std::uint16_t port);
void mpuSetStatusPort(std::uint16_t port);

// Sends one command byte and reads its acknowledge; 0, or the failure handler's result when the
// interface does not answer.
std::int16_t mpuCommand(std::uint8_t command);
// Writes one byte to the data port once the interface can take it; 0, or the failure
// handler's result when it never can.
std::int16_t mpuPutData(std::uint8_t data);
// Reads one byte from the data port once one is waiting; the byte, or the failure handler's
// result when none ever is.
std::int16_t mpuGetData();

// Installs the failure handler; null restores mpuNoHandler.
void mpuSetErrorHandler(MpuErrorHandler handler);
// The default failure handler: does nothing and returns -1.
std::int16_t mpuNoHandler();

// How many status reads a wait makes before it gives up.
inline constexpr unsigned kMpuStatusReads = 65535;
