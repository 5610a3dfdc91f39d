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

// One place MIDI can go on the desktop: the ALSA sequencer, a JACK server, a raw file or device.
// A source decides nothing: it lists its output ports, opens the one it is asked for as a link,
// writes to it, and tells what it sees. The MIDI thread waits on every source's descriptors at
// once and calls it, one call at a time, never from two threads together; no call blocks.
class PolledSource {
public:
    // What a source tells, passed on to the follower as this source's.
    class Events {
    public:
        Events(MidiFollower& follower, std::size_t source) : follower_(follower), source_(source) {}
        void listed(SourceView view) { follower_.listed(source_, std::move(view)); }
        void opened(const std::string& portId) { follower_.opened(source_, portId); }
        void openFailed(const std::string& portId, const std::string& why) {
            follower_.openFailed(source_, portId, why);
        }
        void lost(const std::string& portId, const std::string& why) {
            follower_.lost(source_, portId, why);
        }
        void refused() { follower_.refused(source_); }
        void peerConnected(const std::string& peer) { follower_.peerConnected(source_, peer); }
        void notAnswering(const std::string& why) { follower_.notAnswering(source_, why); }
        void answeringAgain() { follower_.answeringAgain(source_); }
        void madeRaw(const std::string& path) { follower_.madeRaw(source_, path); }

    private:
        MidiFollower& follower_;
        std::size_t source_;
    };

    virtual ~PolledSource() = default;

    virtual SourceInfo info() const = 0;

    // Adds the descriptors to wait on now, and lowers `dueMs` to when it must next be looked at
    // whatever they say (milliseconds of the steady clock).
    virtual void watch(std::vector<pollfd>& fds, std::optional<std::uint64_t>& dueMs) = 0;
    // After each wait: `ready` holds the descriptors it added, with what they returned.
    virtual void look(std::span<const pollfd> ready, std::uint64_t nowMs, Events& events) = 0;

    virtual MidiFollower::Actions::OpenResult open(const MidiPort& port) = 0;
    virtual void close(const MidiPort& port) = 0;
    virtual bool write(std::span<const std::uint8_t> message) = 0;

    // The MIDI thread ends: what was written is given up to `boundMs` to go out.
    virtual void finish(int /*boundMs*/) {}
};

}  // namespace host
