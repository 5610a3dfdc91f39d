#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "machine/bus/port_bus.h"
#include "machine/midi/midi_output.h"
#include "machine/midi/program_map.h"
#include "pc/mpu401.h"

namespace machine::bus {

// A system-exclusive message longer than this is dropped rather than held without end.
inline constexpr std::size_t kMaxMessageBytes = 65536;

// An MPU-401 in its power-up (intelligent) mode, as far as sending MIDI needs: every command is
// acknowledged with 0xFE on the data port; a want-to-send-data command (0xD0-0xDF) is followed
// by the bytes of one MIDI message, which goes to the output whole. It takes every byte at
// once, so it is always ready for one, and it answers whether or not its output is there at the
// moment.
//
// With a program map, each Program Change leaves with the program the map gives it, as a
// patch-map box between the card and the synth would send it. With a tracer on the bus, each
// message sent is one line, as it left: "midi C4 3F".
class Mpu401Card : public PortDevice {
public:
    Mpu401Card(PortBus& bus, midi::MidiOutput& output,
               std::optional<midi::ProgramMap> programMap = std::nullopt,
               std::uint16_t dataPort = pc::mpu401::kDataPort);
    ~Mpu401Card() override;
    Mpu401Card(const Mpu401Card&) = delete;
    Mpu401Card& operator=(const Mpu401Card&) = delete;

    // Takes another map (none: every program as it is sent), and sends each channel's last
    // Program Change again through it, in channel order, so that the synth plays what the new
    // map gives.
    void setProgramMap(std::optional<midi::ProgramMap> programMap);

    std::uint8_t readPort(std::uint16_t port) override;
    void writePort(std::uint16_t port, std::uint8_t value) override;

private:
    void command(std::uint8_t value);
    void data(std::uint8_t value);
    void send();
    // Sends `message` as it is, traced.
    void deliver(const std::vector<std::uint8_t>& message);

    PortBus& bus_;
    midi::MidiOutput& output_;
    std::optional<midi::ProgramMap> programMap_;
    // Each channel's last program as the program sent it, before the map; -1 for none yet.
    std::array<int, 16> sentPrograms_;
    std::uint16_t dataPort_;
    PortBus::Claim dataClaim_;
    PortBus::Claim statusClaim_;
    std::deque<std::uint8_t> toRead_;
    bool wantMessage_ = false;
    std::vector<std::uint8_t> message_;
    std::uint8_t runningStatus_ = 0;
};

}  // namespace machine::bus
