/*
 * Keeps one ALSA sequencer client on a thread of its own: run() opens it, lists the ports that can
 * be written to, then loops over reading announcements, rescanning, follow() and watch(). follow()
 * moves the single subscription to the port that wanted() names and hands out a Link, through
 * which messages are sent. The handle and encoder are shared by that loop and Link::write(), so
 * seqMutex_ is held round the sequencer calls and released before publish(), tellChanged() or
 * connected() is called.
 */
#include "host/midi/alsa_service.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "host/midi/port_choice.h"

namespace host {

namespace {

constexpr int kRetryMs = 1000;

// alsa-lib prints its errors to stderr by default; with this empty handler a failure shows up
// through return values instead.
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// "Munt MT-32:Standard 128:0": client name, port name, then the client and port numbers.
std::string portName(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
    return std::string(snd_seq_client_info_get_name(client)) + ":" +
           snd_seq_port_info_get_name(port) + " " +
           std::to_string(snd_seq_port_info_get_client(port)) + ":" +
           std::to_string(snd_seq_port_info_get_port(port));
}

// The client and port numbers at the end of a name portName() made.
bool address(const std::string& name, int& client, int& port) {
    // Client and port names may hold spaces and colons themselves, so the last space is taken as
    // the one before the numbers: "Munt MT-32:Standard 128:0" gives 128 and 0. An empty name has
    // no space and gives false, which follow() relies on.
    const auto space = name.rfind(' ');
    return space != std::string::npos &&
           std::sscanf(name.c_str() + space + 1, "%d:%d", &client, &port) == 2;
}

}  // namespace

// Sends each message as one event to the port's subscribers, at once.
class AlsaService::Link : public machine::midi::MidiLink {
public:
    explicit Link(AlsaService& service) : service_(service) {}
    bool write(std::span<const std::uint8_t> message) override {
        const std::lock_guard lock(service_.seqMutex_);
        // A link can still be held after close(); the null handle is tested before the encoder,
        // which is freed by then.
        if (!service_.seq_) return false;
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        // Bytes left over from an earlier incomplete message would otherwise be joined to this
        // one.
        snd_midi_event_reset_encode(service_.encoder_);
        if (snd_midi_event_encode(service_.encoder_, message.data(),
                                  static_cast<long>(message.size()), &event) <= 0 ||
            event.type == SND_SEQ_EVENT_NONE) {
            return true;  // nothing the sequencer carries
        }
        snd_seq_ev_set_source(&event, static_cast<unsigned char>(service_.port_));
        // The event names no destination. It goes to whatever follow() has subscribed to the port,
        // or to those who connected themselves in virtual mode.
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        // Skips the library's output buffer, so a receiver with no room left shows up here as a
        // negative result and the caller gets false.
        return snd_seq_event_output_direct(service_.seq_, &event) >= 0;
    }

private:
    AlsaService& service_;
};

AlsaService::AlsaService(bool virtualPort) : MidiService("ALSA"), virtualPort_(virtualPort) {
    snd_lib_error_set_handler(&dropAlsaMessage);
}

// Closes nothing itself: run() calls close() as its last step, once stopping() is true.
AlsaService::~AlsaService() = default;

std::string AlsaService::describe(const std::string& port) const {
    return virtualPort_ ? "virtual ALSA output port '" + port + "'" : MidiService::describe(port);
}

std::string AlsaService::shortName(const std::string& port) const { return matchableName(port); }

bool AlsaService::open() {
    const std::lock_guard lock(seqMutex_);
    // Duplex because messages go out and announcements come in. Without NONBLOCK, the reading loop
    // in run() would sleep on an empty queue while holding seqMutex_, and Link::write() would wait
    // with it.
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        seq_ = nullptr;
        return false;
    }
    snd_seq_set_client_name(seq_, "KORVATUN");
    client_ = snd_seq_client_id(seq_);
    port_ = snd_seq_create_simple_port(
        seq_, "KORVATUN", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // Closing the handle also removes the port if just the encoder failed. Either way seq_ ends up
    // null, which run() takes as a reason to try again.
    if (port_ < 0 || snd_midi_event_new(256, &encoder_) < 0) {
        snd_seq_close(seq_);
        seq_ = nullptr;
        return false;
    }
    // Clients and ports coming and going are announced here.
    snd_seq_connect_from(seq_, port_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    return true;
}

void AlsaService::close() {
    const std::lock_guard lock(seqMutex_);
    if (!seq_) return;
    snd_seq_drain_output(seq_);
    if (encoder_) snd_midi_event_free(encoder_);
    encoder_ = nullptr;
    snd_seq_close(seq_);
    seq_ = nullptr;
    // The subscription ended with the client, so its name must not outlive it.
    connectedTo_.clear();
}

void AlsaService::scan() {
    View view;
    view.up = true;
    {
        const std::lock_guard lock(seqMutex_);
        if (virtualPort_) {
            view.ports.push_back("KORVATUN:KORVATUN " + std::to_string(client_) + ":" +
                                 std::to_string(port_));
        } else {
            snd_seq_client_info_t* client;
            snd_seq_port_info_t* port;
            snd_seq_client_info_alloca(&client);
            snd_seq_port_info_alloca(&port);
            // The query returns the next client above the given number, so -1 starts before the
            // first; the ports below are walked the same way.
            snd_seq_client_info_set_client(client, -1);
            while (snd_seq_query_next_client(seq_, client) >= 0) {
                const int id = snd_seq_client_info_get_client(client);
                if (id == client_ || id == SND_SEQ_CLIENT_SYSTEM) continue;
                snd_seq_port_info_set_client(port, id);
                snd_seq_port_info_set_port(port, -1);
                while (snd_seq_query_next_port(seq_, port) >= 0) {
                    const unsigned caps = snd_seq_port_info_get_capability(port);
                    const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
                    // Both bits are needed: with WRITE as 2 and SUBS_WRITE as 64, a port offering
                    // just 2 masks to 2, not 66, and is passed over.
                    if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
                    view.ports.push_back(portName(client, port));
                }
            }
        }
    }
    if (view.ports.empty()) view.problem = "no writable ports on the ALSA sequencer";
    publish(std::move(view));
}

// Drops first, then connects, in one pass. Going from port A to B disconnects A, empties
// connectedTo_ and falls through to connect B; an empty wish stops after the drop. A refused link
// is renewed even if the wish is unchanged, because emptying connectedTo_ makes the two differ
// again.
void AlsaService::follow() {
    const std::string want = wanted();
    const bool refused = takeLinkRefused();
    int client = 0, port = 0;
    if (refused || (!connectedTo_.empty() && want != connectedTo_)) {
        if (!virtualPort_ && address(connectedTo_, client, port)) {
            const std::lock_guard lock(seqMutex_);
            snd_seq_disconnect_to(seq_, port_, client, port);
        }
        connectedTo_.clear();
        if (refused) tellChanged();
    }
    if (want.empty() || want == connectedTo_) return;
    if (!virtualPort_) {
        if (!address(want, client, port)) return;
        const std::lock_guard lock(seqMutex_);
        // Failure leaves connectedTo_ empty, which makes watch() use its timeout, so the
        // connection is tried again after kRetryMs.
        if (snd_seq_connect_to(seq_, port_, client, port) < 0) return;
    }
    connectedTo_ = want;
    connected(want, std::make_shared<Link>(*this));
}

// Waits for an announcement, for work, or (while there is no sequencer, or a connection is yet
// to be made) for the next look.
void AlsaService::watch() {
    // Slot 0 is the wake descriptor and the sequencer's own start at slot 1, so without a
    // sequencer the thread can still be woken.
    std::vector<pollfd> fds{{wakeFd(), POLLIN, 0}};
    {
        const std::lock_guard lock(seqMutex_);
        if (seq_) {
            const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
            fds.resize(1 + static_cast<std::size_t>(count));
            snd_seq_poll_descriptors(seq_, fds.data() + 1, static_cast<unsigned>(count), POLLIN);
        }
    }
    // seq_ is read here without the lock because only open() and close() change it, and run()
    // calls both on this same thread.
    const bool retry = !seq_ || (connectedTo_.empty() && !wanted().empty());
    ::poll(fds.data(), static_cast<nfds_t>(fds.size()), retry ? kRetryMs : -1);
    drainWakes();
}

void AlsaService::run() {
    while (!stopping()) {
        if (!seq_) {
            if (!open()) {
                publish({true, false, {}, "no ALSA sequencer"});
                watch();
                continue;
            }
            // Announcements tell of changes only, so ports that already exist must be listed once.
            // open() subscribes to them before this scan, so a port appearing in between is not
            // missed.
            scan();
        }
        bool changed = false;
        {
            const std::lock_guard lock(seqMutex_);
            snd_seq_event_t* event = nullptr;
            while (snd_seq_event_input(seq_, &event) >= 0 && event) {
                switch (event->type) {
                    case SND_SEQ_EVENT_CLIENT_START:
                    case SND_SEQ_EVENT_CLIENT_EXIT:
                    case SND_SEQ_EVENT_CLIENT_CHANGE:
                    case SND_SEQ_EVENT_PORT_START:
                    case SND_SEQ_EVENT_PORT_EXIT:
                    case SND_SEQ_EVENT_PORT_CHANGE: changed = true; break;
                    default: break;
                }
            }
        }
        // The whole queue is read before this, so a burst of ten announcements costs one scan. It
        // has to come after the block above, since scan() locks seqMutex_ itself and the mutex is
        // not recursive.
        if (changed) scan();
        follow();
        watch();
    }
    close();
}

}  // namespace host
