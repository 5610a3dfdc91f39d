#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "machine/midi/midi_output.h"

namespace machine::midi {

// The way to one port the output is attached to: writes a whole message without blocking, or
// says it could not.
class MidiLink {
public:
    virtual ~MidiLink() = default;
    virtual bool write(std::span<const std::uint8_t> message) = 0;
};

// The output of a port that may come and go: a synth started late or restarted, a cable pulled
// and replugged, a MIDI service restarted. Whoever watches the port attaches a link when it is
// there and detaches it when it goes. A message sent while it is away does not get through; a
// message the link refuses detaches it. Each time a link is attached the replay goes first,
// before any message sent after it. Safe to use from several threads: the program sends, a
// watcher attaches and detaches.
class FollowingOutput : public MidiOutput {
public:
    // Told, on the sending thread and outside the output's lock, that the link to `port` refused
    // a message and was taken away.
    using RefusedListener = std::function<void(const std::string& port)>;

    explicit FollowingOutput(RefusedListener refused = nullptr) : refused_(std::move(refused)) {}

    bool send(std::span<const std::uint8_t> message) override;
    void setReplay(Replay replay) override;
    std::uint64_t stateVersion() const override;
    OutputState state() const override;

    // Writes the replay to the link, then attaches it; `port` is the port's name as the user knows
    // it. How many messages of the replay went, or nothing when the link refused one (it is then
    // not attached).
    std::optional<std::size_t> attach(std::shared_ptr<MidiLink> link, const std::string& port);
    void detach();
    bool attached() const;

private:
    RefusedListener refused_;
    mutable std::mutex mutex_;
    std::shared_ptr<MidiLink> link_;
    std::string port_;
    Replay replay_;
    std::uint64_t version_ = 0;
};

}  // namespace machine::midi
