#pragma once

#include <cstddef>
#include <cstdint>

namespace machine::midi {

inline constexpr std::uint8_t kSysExStart = 0xF0;
inline constexpr std::uint8_t kSysExEnd = 0xF7;
// The status byte of a Program Change on channel 1; the low four bits are the channel.
inline constexpr std::uint8_t kProgramChange = 0xC0;

// Whether `message` is one whole Program Change.
template <typename Bytes>
bool isProgramChange(const Bytes& message) {
    return message.size() == 2 && (message[0] & 0xF0) == kProgramChange;
}

// How many bytes a message that starts with `status` has, status byte included; 0 for a
// system-exclusive message, which runs to its end byte.
inline std::size_t messageLength(std::uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;  // program change, pressure: 2
    switch (status) {
        case kSysExStart: return 0;
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        default: return 1;
    }
}

}  // namespace machine::midi
