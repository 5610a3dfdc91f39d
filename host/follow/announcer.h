#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace host {

// What the follower says, and what it says only once until it is no longer so: that it waits,
// that a port stopped taking messages, why a port could not be opened, that a port was opened
// (after which it is "back on"), that a General MIDI map would suit the port. Nothing more is said
// once the program closes.
class Announcer {
public:
    enum class Topic { kWaiting, kStopped, kCannotOpen, kOpened, kMapHint };

    explicit Announcer(std::function<void(const std::string& line)> say) : say_(std::move(say)) {}

    void say(const std::string& line) const;
    // Says `line`, unless `topic` has been said about `about` since it was last forgotten; it is
    // then said about `about`.
    void sayOnce(Topic topic, const std::string& line, const std::string& about = {});
    bool said(Topic topic) const { return said_[index(topic)].has_value(); }
    // As if said: what was said in other words already tells it.
    void mark(Topic topic) { said_[index(topic)] = std::string(); }
    void forget(Topic topic) { said_[index(topic)].reset(); }
    // Nothing more is said.
    void hush() { hushed_ = true; }
    bool hushed() const { return hushed_; }

private:
    static std::size_t index(Topic topic) { return static_cast<std::size_t>(topic); }

    std::function<void(const std::string& line)> say_;
    std::array<std::optional<std::string>, 5> said_;
    bool hushed_ = false;
};

}  // namespace host
