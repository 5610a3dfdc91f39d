#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace machine::midi {

// Where MIDI messages leave the machine: a port of the system's MIDI service, a raw device
// or file, or a recording for tests. Messages arrive whole.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    // Sends one complete message; false once the output has failed (a cable pulled, a synth
    // gone, a write refused).
    virtual bool send(std::span<const std::uint8_t> message) = 0;
};

// Keeps every message sent, and can be told to fail from a given message on.
class RecordingMidiOutput : public MidiOutput {
public:
    bool send(std::span<const std::uint8_t> message) override {
        if (failing) return false;
        messages.emplace_back(message.begin(), message.end());
        return true;
    }
    // All bytes sent, in order.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> all;
        for (const auto& m : messages) all.insert(all.end(), m.begin(), m.end());
        return all;
    }

    std::vector<std::vector<std::uint8_t>> messages;
    bool failing = false;
};

}  // namespace machine::midi
