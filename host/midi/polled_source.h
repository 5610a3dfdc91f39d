#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/follow/midi_follower.h"
#include "host/follow/midi_port.h"

namespace host {

// One thing a source saw, for the follower, which hears it only once the source's look is over.
struct SourceEvent {
    enum class Kind {
        kListed,          // `view`: what the source sees of its ports now
        kOpened,          // `port` is attached
        kOpenFailed,      // `port` could not be attached: `why`
        kLost,            // the connection to `port` ended while it may still be listed: `why`
        kRefused,         // the source took no more of the messages it was given
        kPeerConnected,   // someone else connected `port` (its name) to ours
        kNotAnswering,    // the source's service has stopped running: `why`
        kAnsweringAgain,  // and runs again
        kMadeRaw,         // the port is the terminal `port` (its path), put in raw mode
        kXrun,            // the service lost a cycle: what was sent in it may not have gone out
    };
    Kind kind = Kind::kListed;
    SourceView view;
    std::string port;
    std::string why;
};

// One place MIDI can go on the desktop: the ALSA sequencer, a JACK server, a raw file or device.
// A source decides nothing: it lists its output ports, opens the one it is asked for as a link,
// writes to it, and tells what it sees. The MIDI thread waits on every source's descriptors at
// once and calls it, one call at a time, never from two threads together; no call blocks.
class PolledSource {
public:
    // What a source tells from one look, kept in order.
    class Events {
    public:
        using Kind = SourceEvent::Kind;
        void listed(SourceView view) { add(Kind::kListed, std::move(view)); }
        void opened(const std::string& portId) { add(Kind::kOpened, {}, portId); }
        void openFailed(const std::string& portId, const std::string& why) {
            add(Kind::kOpenFailed, {}, portId, why);
        }
        void lost(const std::string& portId, const std::string& why) {
            add(Kind::kLost, {}, portId, why);
        }
        void refused() { add(Kind::kRefused); }
        void peerConnected(const std::string& peer) { add(Kind::kPeerConnected, {}, peer); }
        void notAnswering(const std::string& why) { add(Kind::kNotAnswering, {}, {}, why); }
        void answeringAgain() { add(Kind::kAnsweringAgain); }
        void madeRaw(const std::string& path) { add(Kind::kMadeRaw, {}, path); }
        void xrun() { add(Kind::kXrun); }

        std::vector<SourceEvent>& seen() { return seen_; }

    private:
        void add(Kind kind, SourceView view = {}, std::string port = {}, std::string why = {}) {
            seen_.push_back({kind, std::move(view), std::move(port), std::move(why)});
        }

        std::vector<SourceEvent> seen_;
    };

    virtual ~PolledSource() = default;

    virtual SourceInfo info() const = 0;

    // Adds the descriptors to wait on now, and lowers `dueMs` to when it must next be looked at
    // whatever they say (milliseconds of the steady clock).
    virtual void watch(std::vector<pollfd>& fds, std::optional<std::uint64_t>& dueMs) = 0;
    // After each wait: `ready` holds the descriptors it added, with what they returned. What it
    // saw goes to `events`.
    virtual void look(std::span<const pollfd> ready, std::uint64_t nowMs, Events& events) = 0;

    virtual MidiFollower::Actions::OpenResult open(const MidiPort& port) = 0;
    virtual void close(const MidiPort& port) = 0;
    virtual bool write(std::span<const std::uint8_t> message) = 0;

    // The MIDI thread ends: what was written is given up to `boundMs` to go out.
    virtual void finish(int /*boundMs*/) {}
};

}  // namespace host
