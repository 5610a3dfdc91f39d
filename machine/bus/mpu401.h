#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "machine/bus/port_bus.h"
#include "machine/midi/midi_output.h"

namespace machine::bus {

namespace mpu401 {
inline constexpr std::uint16_t kDataPort = 0x330;
inline constexpr std::uint16_t kStatusPort = 0x331;   // read
inline constexpr std::uint16_t kCommandPort = 0x331;  // write
// Status bits: set while the interface cannot take a byte / while no byte waits to be read.
inline constexpr std::uint8_t kCannotTakeByte = 0x40;
inline constexpr std::uint8_t kNoByteWaiting = 0x80;
inline constexpr std::uint8_t kAcknowledge = 0xFE;
inline constexpr std::uint8_t kReset = 0xFF;
inline constexpr std::uint8_t kFirstWantToSendData = 0xD0;
inline constexpr std::uint8_t kLastWantToSendData = 0xDF;
// A system-exclusive message longer than this is dropped rather than held without end.
inline constexpr std::size_t kMaxMessageBytes = 65536;
}  // namespace mpu401

// An MPU-401 in its power-up (intelligent) mode, as far as sending MIDI needs: every command is
// acknowledged with 0xFE on the data port; a want-to-send-data command (0xD0-0xDF) is followed
// by the bytes of one MIDI message, which goes to the output whole. It takes every byte at
// once, so it is always ready for one. When the output fails it stops answering for good, as a
// card that is not there: its ports then read as nobody's.
//
// With a tracer on the bus, each message sent is one line: "midi C4 3F".
class Mpu401 : public PortDevice {
public:
    Mpu401(PortBus& bus, midi::MidiOutput& output, std::uint16_t dataPort = mpu401::kDataPort);

    std::uint8_t readPort(std::uint16_t port) override;
    void writePort(std::uint16_t port, std::uint8_t value) override;

    bool answering() const { return answering_; }

private:
    void command(std::uint8_t value);
    void data(std::uint8_t value);
    void send();
    void stopAnswering();

    PortBus& bus_;
    midi::MidiOutput& output_;
    std::uint16_t dataPort_;
    PortBus::Claim dataClaim_;
    PortBus::Claim statusClaim_;
    bool answering_ = true;
    std::deque<std::uint8_t> toRead_;
    bool wantMessage_ = false;
    std::vector<std::uint8_t> message_;
    std::uint8_t runningStatus_ = 0;
};

}  // namespace machine::bus
