/*
 * Passes messages to whichever link is attached and drops that link at its first refusal. One
 * mutex guards the link, port name, replay and version, and the version goes up with each attach
 * or loss, so a display polling it notices both.
 */
#include "machine/midi/following_output.h"

#include <utility>

namespace machine::midi {

bool FollowingOutput::send(std::span<const std::uint8_t> message) {
    std::string port;
    {
        const std::lock_guard lock(mutex_);
        if (!link_) return false;
        if (link_->write(message)) return true;
        link_.reset();
        // Empties port_ for state() while keeping the name for the listener.
        port = std::exchange(port_, {});
        ++version_;
    }
    if (refused_) refused_(port);
    return false;
}

void FollowingOutput::setReplay(Replay replay) {
    const std::lock_guard lock(mutex_);
    replay_ = std::move(replay);
}

std::uint64_t FollowingOutput::stateVersion() const {
    const std::lock_guard lock(mutex_);
    return version_;
}

OutputState FollowingOutput::state() const {
    const std::lock_guard lock(mutex_);
    return {link_ != nullptr, port_};
}

bool FollowingOutput::attached() const {
    const std::lock_guard lock(mutex_);
    return link_ != nullptr;
}

// The replay is written under the lock, so that a message the program sends meanwhile comes after
// it: the synth's last word on each channel is the newest.
std::optional<std::size_t> FollowingOutput::attach(std::shared_ptr<MidiLink> link,
                                                   const std::string& port) {
    const std::lock_guard lock(mutex_);
    std::size_t resent = 0;
    if (replay_) {
        // The replay function runs with the mutex held, so it must not call back into this output.
        // A refusal here leaves any earlier link in place.
        for (const Message& message : replay_()) {
            if (!link->write(message)) return std::nullopt;
            ++resent;
        }
    }
    link_ = std::move(link);
    port_ = port;
    ++version_;
    return resent;
}

void FollowingOutput::detach() {
    const std::lock_guard lock(mutex_);
    // Detaching twice, or after send() dropped the link, leaves the version unchanged.
    if (!link_) return;
    link_.reset();
    port_.clear();
    ++version_;
}

}  // namespace machine::midi
