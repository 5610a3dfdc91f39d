/*
 * Lists ALSA's writable sequencer ports and sends MIDI to the connected one, driven by a caller's
 * poll loop instead of a thread. watch() adds the descriptors and the time of the next attempt;
 * look() then opens the sequencer if it is due, or reads announcements and reports them through
 * Events. open() and close() make and undo a subscription, and write() sends to whoever is
 * subscribed. One handle and encoder serve all of this without a lock, so calls must not overlap.
 */
#include "host/midi/alsa_source.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <vector>

#include "host/follow/retry.h"

namespace host {

namespace {

// Replaces alsa-lib's default handler, which prints to stderr; errors are taken from return values
// instead.
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// A port is opened by its address, "client:port".
std::string addressOf(int client, int port) {
    return std::to_string(client) + ":" + std::to_string(port);
}

// Reads "128:0" as 128 and 0, and is false unless both numbers are found.
bool parseAddress(const std::string& id, int& client, int& port) {
    return std::sscanf(id.c_str(), "%d:%d", &client, &port) == 2;
}

PortKind kindOf(unsigned type) {
    // The type is a set of bits and several can be set, so the order decides: a port marked both
    // hardware and synthesizer counts as hardware, and the application bit matters only when
    // neither group is present.
    if (type & SND_SEQ_PORT_TYPE_HARDWARE) return PortKind::kHardware;
    if (type & (SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER |
                SND_SEQ_PORT_TYPE_DIRECT_SAMPLE | SND_SEQ_PORT_TYPE_SAMPLE)) {
        return PortKind::kSynth;
    }
    if (type & SND_SEQ_PORT_TYPE_APPLICATION) return PortKind::kApplication;
    return PortKind::kUnknown;
}

}  // namespace

AlsaSource::AlsaSource(bool virtualPort) : virtualPort_(virtualPort) {
    snd_lib_error_set_handler(&dropAlsaMessage);
}

AlsaSource::~AlsaSource() { closeSequencer(); }

bool AlsaSource::openSequencer() {
    // NONBLOCK lets look() read until the queue is empty and return, and lets write() fail instead
    // of waiting for a full receiver.
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        seq_ = nullptr;
        return false;
    }
    snd_seq_set_client_name(seq_, "KORVATUN");
    client_ = snd_seq_client_id(seq_);
    port_ = snd_seq_create_simple_port(
        seq_, "KORVATUN", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port_ < 0 || snd_midi_event_new(256, &encoder_) < 0) {
        // Works for both failures, since closeSequencer() skips an encoder that was never made,
        // and leaves seq_ null so that look() tries again.
        closeSequencer();
        return false;
    }
    // Clients, ports and subscriptions coming and going are announced here.
    snd_seq_connect_from(seq_, port_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    return true;
}

void AlsaSource::closeSequencer() {
    // A second call does nothing, so finish() and the destructor can both end here.
    if (!seq_) return;
    snd_seq_drain_output(seq_);
    if (encoder_) snd_midi_event_free(encoder_);
    encoder_ = nullptr;
    snd_seq_close(seq_);
    seq_ = nullptr;
}

// "Munt MT-32:Standard 128:0": client name, port name, then the client and port numbers.
std::string AlsaSource::nameOf(int client, int port) const {
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_client_info_t* owner;
    snd_seq_client_info_alloca(&owner);
    // The port may have gone between the announcement and this query; its bare address, such as
    // "128:0", then stands in for the name.
    if (snd_seq_get_any_port_info(seq_, client, port, info) < 0 ||
        snd_seq_get_any_client_info(seq_, client, owner) < 0) {
        return addressOf(client, port);
    }
    return std::string(snd_seq_client_info_get_name(owner)) + ":" +
           snd_seq_port_info_get_name(info) + " " + addressOf(client, port);
}

// Needs an open sequencer: look() calls it only once seq_ is set.
SourceView AlsaSource::scan() const {
    SourceView view;
    view.up = true;
    if (virtualPort_) {
        // "virtual" is no address, but open() and close() return in virtual mode before they would
        // parse it.
        view.ports.push_back({"virtual", nameOf(client_, port_), PortKind::kApplication});
        return view;
    }
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        // Our own client and the system client, which carries the announcements, are not places to
        // send music to.
        if (id == client_ || id == SND_SEQ_CLIENT_SYSTEM) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            // The port must accept both writing and subscriptions from others, and must not forbid
            // being routed by third parties.
            if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
            const int number = snd_seq_port_info_get_port(port);
            view.ports.push_back({addressOf(id, number),
                                  std::string(snd_seq_client_info_get_name(client)) + ":" +
                                      snd_seq_port_info_get_name(port) + " " +
                                      addressOf(id, number),
                                  kindOf(snd_seq_port_info_get_type(port))});
        }
    }
    if (view.ports.empty()) view.problem = "no writable ports on the ALSA sequencer";
    return view;
}

void AlsaSource::watch(std::vector<pollfd>& fds, std::optional<std::uint64_t>& dueMs) {
    if (!seq_) {
        // Only ever moves the due time earlier: with 5000 already set and a next try at 4200 it
        // becomes 4200, while an earlier time set by someone else stays.
        if (!dueMs || nextTryMs_ < *dueMs) dueMs = nextTryMs_;
        return;
    }
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    // Entries already in the list are kept and ours go after them. The pointer is taken after the
    // resize, which may move the storage.
    const std::size_t first = fds.size();
    fds.resize(first + static_cast<std::size_t>(count));
    snd_seq_poll_descriptors(seq_, fds.data() + first, static_cast<unsigned>(count), POLLIN);
}

// Expects in `ready` the descriptors that watch() added, with revents filled in by poll. Without a
// sequencer it goes by the clock alone and ignores them.
void AlsaSource::look(std::span<const pollfd> ready, std::uint64_t nowMs, Events& events) {
    if (!seq_) {
        if (nowMs < nextTryMs_) return;
        if (!openSequencer()) {
            nextTryMs_ = nowMs + kRetryMs;
            events.listed({true, false, {}, "no ALSA sequencer"});
            return;
        }
        // Announcements cover only later changes, so what already exists is reported once here.
        events.listed(scan());
        return;
    }
    bool any = false;
    for (const pollfd& fd : ready) any = any || fd.revents != 0;
    if (!any) return;
    bool changed = false;
    snd_seq_event_t* event = nullptr;
    while (snd_seq_event_input(seq_, &event) >= 0 && event) {
        switch (event->type) {
            case SND_SEQ_EVENT_CLIENT_START:
            case SND_SEQ_EVENT_CLIENT_EXIT:
            case SND_SEQ_EVENT_CLIENT_CHANGE:
            case SND_SEQ_EVENT_PORT_START:
            case SND_SEQ_EVENT_PORT_EXIT:
            case SND_SEQ_EVENT_PORT_CHANGE: changed = true; break;
            case SND_SEQ_EVENT_PORT_SUBSCRIBED:
            case SND_SEQ_EVENT_PORT_UNSUBSCRIBED: {
                const snd_seq_connect_t& c = event->data.connect;
                // Subscriptions between any two clients are announced, so those that do not start
                // at our own port are left out.
                if (c.sender.client != client_ || c.sender.port != port_) break;
                const std::string peer = addressOf(c.dest.client, c.dest.port);
                if (event->type == SND_SEQ_EVENT_PORT_SUBSCRIBED) {
                    // Reported in virtual mode alone, where others make the connections; otherwise
                    // open() makes them and returns the outcome itself.
                    if (virtualPort_) events.peerConnected(nameOf(c.dest.client, c.dest.port));
                    break;
                }
                // A subscription whose port went is told by the list.
                snd_seq_port_info_t* info;
                snd_seq_port_info_alloca(&info);
                // If the port still exists, just the connection was removed, and that is reported
                // here. If the port is gone, its exit announcement leads to a new list without it.
                if (!virtualPort_ &&
                    snd_seq_get_any_port_info(seq_, c.dest.client, c.dest.port, info) >= 0) {
                    events.lost(peer, "its connection was removed");
                }
                break;
            }
            default: break;
        }
    }
    // Done once after the queue is empty, however many announcements came, so the list shows the
    // state after all of them.
    if (changed) events.listed(scan());
}

MidiFollower::Actions::OpenResult AlsaSource::open(const MidiPort& port) {
    // There is nothing to subscribe in virtual mode, as the other side connects to our port.
    if (virtualPort_) return {};
    int client = 0, number = 0;
    if (!seq_ || !parseAddress(port.id, client, number)) {
        return {MidiFollower::Actions::Opened::kNot, "not on the ALSA sequencer"};
    }
    // Subscribes our port to the target, which is all that write() needs to reach it; on failure
    // ALSA's error code is passed on as text.
    if (const int error = snd_seq_connect_to(seq_, port_, client, number); error < 0) {
        return {MidiFollower::Actions::Opened::kNot, snd_strerror(error)};
    }
    return {};
}

void AlsaSource::close(const MidiPort& port) {
    int client = 0, number = 0;
    if (virtualPort_ || !seq_ || !parseAddress(port.id, client, number)) return;
    // The result is ignored, since the port may already be gone and its subscription with it.
    snd_seq_disconnect_to(seq_, port_, client, number);
}

// Each message is one event to the port's subscribers, at once.
bool AlsaSource::write(std::span<const std::uint8_t> message) {
    if (!seq_) return false;
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Clears what an incomplete earlier message may have left in the encoder, so that each call
    // starts afresh.
    snd_midi_event_reset_encode(encoder_);
    if (snd_midi_event_encode(encoder_, message.data(), static_cast<long>(message.size()),
                              &event) <= 0 ||
        event.type == SND_SEQ_EVENT_NONE) {
        return true;  // nothing the sequencer carries
    }
    snd_seq_ev_set_source(&event, static_cast<unsigned char>(port_));
    // No receiver is named, so with no subscriber the event reaches nobody and the call can still
    // succeed.
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    // Bypasses the library's buffer and any queue, so false means that the sequencer did not take
    // this very message.
    return snd_seq_event_output_direct(seq_, &event) >= 0;
}

// Closes at once and does not use its argument; write() leaves no events of its own in the
// library's buffer to wait for.
void AlsaSource::finish(int) { closeSequencer(); }

}  // namespace host
