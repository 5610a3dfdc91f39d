#pragma once

#include <cstdint>

// The MPU-401 MIDI interface as a program on the I/O bus sees it.
namespace pc::mpu401 {

inline constexpr std::uint16_t kDataPort = 0x330;
inline constexpr std::uint16_t kStatusPort = 0x331;   // read
inline constexpr std::uint16_t kCommandPort = 0x331;  // write

// Status bits: set while the interface cannot take a byte / while no byte waits to be read.
inline constexpr std::uint8_t kCannotTakeByte = 0x40;
inline constexpr std::uint8_t kNoByteWaiting = 0x80;

// What the interface answers on the data port to every command.
inline constexpr std::uint8_t kAcknowledge = 0xFE;

inline constexpr std::uint8_t kReset = 0xFF;
// Want to send data: the bytes of one MIDI message follow.
inline constexpr std::uint8_t kFirstWantToSendData = 0xD0;
inline constexpr std::uint8_t kLastWantToSendData = 0xDF;

}  // namespace pc::mpu401
