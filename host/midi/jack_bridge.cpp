#include "host/midi/jack_bridge.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace host {

namespace {

constexpr std::size_t kRingBytes = 64 * 1024;
constexpr int kRetryMs = 1000;
// How long what the program sent last is given to reach the server when the bridge ends.
constexpr auto kDrainWait = std::chrono::milliseconds(500);
// How long a port that has just appeared is given before it is told of: a client registers its
// ports before it starts running, and a message sent to it before then is lost.
constexpr int kSettleMs = 100;
// How long a new connection is given to take effect: on a busy machine the cycles come late.
constexpr auto kConnectWait = std::chrono::milliseconds(1000);

void dropJackMessage(const char*) {}

// What the process cycle and the JACK callbacks share with the bridge's own thread.
struct Client {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<bool> serverGone{false};
    std::atomic<bool> portsChanged{false};
    int notice[2] = {-1, -1};  // the callbacks wake the bridge's thread through this pipe

    void wake() {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(notice[1], &byte, 1);
    }
};

Client state;

// Every waiting message goes out at the start of the cycle.
int process(jack_nframes_t frames, void*) {
    state.cycles.fetch_add(1);
    void* buffer = jack_port_get_buffer(state.port, frames);
    jack_midi_clear_buffer(buffer);
    unsigned char length = 0;
    while (jack_ringbuffer_peek(state.ring, reinterpret_cast<char*>(&length), 1) == 1 &&
           jack_ringbuffer_read_space(state.ring) >= 1u + length) {
        jack_ringbuffer_read_advance(state.ring, 1);
        jack_midi_data_t data[256];
        jack_ringbuffer_read(state.ring, reinterpret_cast<char*>(data), length);
        jack_midi_event_write(buffer, 0, data, length);
    }
    return 0;
}

void send(int fd, std::uint8_t kind, const std::string& payload = {}) {
    std::string frame(1, static_cast<char>(kind));
    frame += payload;
    [[maybe_unused]] const ssize_t sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// Waits up to `ms` for the program to say something; false when it has gone.
bool waitForProgram(int fd, int ms) {
    pollfd fds[1] = {{fd, POLLIN, 0}};
    if (::poll(fds, 1, ms) <= 0) return true;
    if (fds[0].revents & (POLLHUP | POLLERR)) return false;
    // While there is no server, nothing the program says can be done.
    char frame[bridge::kMaxFrame];
    return ::recv(fd, frame, sizeof frame, MSG_DONTWAIT) != 0;
}

bool open() {
    jack_status_t status{};
    state.client = jack_client_open("KORVATUN", JackNoStartServer, &status);
    if (!state.client) return false;
    state.port =
        jack_port_register(state.client, "KORVATUN", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    state.ring = jack_ringbuffer_create(kRingBytes);
    if (!state.port || !state.ring) return false;
    jack_set_process_callback(state.client, &process, nullptr);
    jack_set_port_registration_callback(
        state.client,
        [](jack_port_id_t, int, void*) {
            state.portsChanged = true;
            state.wake();
        },
        nullptr);
    jack_on_info_shutdown(
        state.client,
        [](jack_status_t, const char*, void*) {
            state.serverGone = true;
            state.wake();
        },
        nullptr);
    return jack_activate(state.client) == 0;
}

std::string inputs() {
    std::string list;
    if (const char** names =
            jack_get_ports(state.client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char** name = names; *name; ++name) list += std::string(*name) + "\n";
        jack_free(names);
    }
    return list;
}

// Whether the ring buffer has room again after it was found full.
bool roomy() { return jack_ringbuffer_write_space(state.ring) >= kRingBytes / 2; }

// Connects to `want` and says so once the connection carries messages and there is room for
// them; false while there is no room yet.
bool connect(int fd, const std::string& ours, std::string& connectedTo, const std::string& want) {
    if (!connectedTo.empty() && connectedTo != want) {
        jack_disconnect(state.client, ours.c_str(), connectedTo.c_str());
        connectedTo.clear();
    }
    if (want.empty()) return true;
    if (!roomy()) return false;
    if (want == connectedTo) {
        send(fd, bridge::kConnected, want);
        return true;
    }
    const int result = jack_connect(state.client, ours.c_str(), want.c_str());
    if (result != 0 && result != EEXIST) return true;
    // A connection carries events from the process cycle after next: what goes out before would
    // be lost.
    const std::uint64_t from = state.cycles.load();
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    while (state.cycles.load() < from + 2 && !state.serverGone &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    connectedTo = want;
    send(fd, bridge::kConnected, want);
    return true;
}

[[noreturn]] void finish(int status) {
    const auto deadline = std::chrono::steady_clock::now() + kDrainWait;
    while (state.client && !state.serverGone && state.ring &&
           jack_ringbuffer_read_space(state.ring) > 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The server may be stopped: the process ends without asking it anything more.
    _exit(status);
}

}  // namespace

void runJackBridge(int fd, bool virtualPort) {
    jack_set_error_function(&dropJackMessage);
    jack_set_info_function(&dropJackMessage);
    if (pipe2(state.notice, O_CLOEXEC | O_NONBLOCK) != 0) _exit(1);

    bool saidDown = false;
    while (!open()) {
        if (state.client) jack_client_close(state.client);
        state.client = nullptr;
        if (!saidDown) send(fd, bridge::kDown, "no JACK server is running");
        saidDown = true;
        if (!waitForProgram(fd, kRetryMs)) _exit(0);
    }
    const std::string ours = jack_port_name(state.port);
    send(fd, bridge::kUp, ours);
    send(fd, bridge::kPorts, virtualPort ? ours + "\n" : inputs());

    std::string connectedTo;
    std::string pending;    // a connection asked for while the ring buffer was still full
    bool settling = false;  // the ports changed, and are told of once they have settled
    std::vector<char> frame(bridge::kMaxFrame);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {state.notice[0], POLLIN, 0}};
        const int timeoutMs = settling ? kSettleMs : pending.empty() ? -1 : kRetryMs;
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) finish(1);
        if (ready == 0 && settling) {
            settling = false;
            send(fd, bridge::kPorts, inputs());
        }
        if (!pending.empty()) {
            if (!virtualPort && connect(fd, ours, connectedTo, pending)) pending.clear();
            if (virtualPort && roomy()) {
                send(fd, bridge::kConnected, ours);
                pending.clear();
            }
        }
        if (fds[1].revents) {
            char drained[64];
            while (read(state.notice[0], drained, sizeof drained) > 0) {
            }
            if (state.serverGone) _exit(3);
            if (state.portsChanged.exchange(false) && !virtualPort) settling = true;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, frame.data(), frame.size(), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) finish(0);
            if (n <= 0) continue;
            const std::string payload(frame.data() + 1, static_cast<std::size_t>(n - 1));
            if (frame[0] == bridge::kWant) {
                pending.clear();
                if (virtualPort) {
                    if (roomy()) {
                        send(fd, bridge::kConnected, ours);
                    } else {
                        pending = payload;
                    }
                } else if (!connect(fd, ours, connectedTo, payload)) {
                    pending = payload;
                }
            } else if (frame[0] == bridge::kMessage && !payload.empty() && payload.size() <= 255) {
                if (jack_ringbuffer_write_space(state.ring) < payload.size() + 1) {
                    send(fd, bridge::kRefused);
                    continue;
                }
                const auto length = static_cast<char>(payload.size());
                jack_ringbuffer_write(state.ring, &length, 1);
                jack_ringbuffer_write(state.ring, payload.data(), payload.size());
            }
        }
    }
}

}  // namespace host
