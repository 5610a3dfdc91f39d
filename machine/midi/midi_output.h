#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace machine::midi {

using Message = std::vector<std::uint8_t>;

// Where the output is, for the user.
struct OutputState {
    bool attached = true;
    std::string port;  // what it is attached to, as the user knows it; empty while away
    // The same in the words a window's title shows, made printable in UTF-8: the port, or what
    // the output waits for.
    std::string title;
};

// Where MIDI messages leave the machine: a port of the system's MIDI service, a raw device or
// file, or a recording for tests. Messages arrive whole.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    // Sends one complete message; false when it did not get through now (the port is away, or it
    // refused the message).
    virtual bool send(std::span<const std::uint8_t> message) = 0;
    // The program has started (it is in graphics mode): what the output has to say from now on
    // comes after the program's own start banner.
    virtual void started() {}
    // The program is closing: from now on the output attaches to nothing new and sends nothing
    // again on its own.
    virtual void closing() {}
    // Changes each time state() does, so that a display can show it.
    virtual std::uint64_t stateVersion() const { return 0; }
    virtual OutputState state() const { return {}; }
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

    std::vector<Message> messages;
    bool failing = false;
};

}  // namespace machine::midi
