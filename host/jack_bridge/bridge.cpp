#include "host/jack_bridge/bridge.h"

#include <dirent.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/follow/retry.h"
#include "host/jack_bridge/jack_frames.h"
#include "host/system/wake_pipe.h"

namespace host {

namespace {

namespace frames = jack_frames;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kRingBytes = 64 * 1024;
// How long what the program sent last is given to reach the server when the bridge ends.
constexpr auto kDrainWait = std::chrono::milliseconds(500);
// How long the graph is given to settle after a change before it is looked at: a client
// registers its ports before it runs, and a client that goes drops its connections before its
// ports.
constexpr int kSettleMs = 100;
// How long a new connection is given to show in the graph and carry events.
constexpr auto kConnectWait = std::chrono::milliseconds(1000);
// While messages may go, how often the server's cycles are counted, and how long without one is
// a server that has stopped.
constexpr int kWatchMs = 250;
constexpr auto kStallAfter = std::chrono::milliseconds(1000);
// What a JACK client may open, with room for a few dozen other clients' semaphores.
constexpr std::size_t kClientDescriptors = 32;

void dropJackMessage(const char*) {}

// What the process cycle and the JACK callbacks share with the bridge's own thread.
struct Client {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<bool> serverGone{false};
    std::atomic<bool> graphChanged{false};
    std::atomic<bool> xrun{false};
    // The callbacks wake the bridge's thread through it; made once the bridge runs.
    const WakePipe* notice = nullptr;

    void wake() {
        if (notice) notice->wake();
    }
};

Client state;

void graphChanged() {
    state.graphChanged = true;
    state.wake();
}

// Every waiting message goes out at the start of the cycle.
int process(jack_nframes_t frames, void*) {
    const std::uint64_t cycle = state.cycles.load(std::memory_order_relaxed);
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
    state.cycles.store(cycle + 1, std::memory_order_release);
    return 0;
}

void send(int fd, const std::string& frame) {
    [[maybe_unused]] const ssize_t sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// Why a client could not be opened, from what JACK said and the error it met.
std::string openProblem(jack_status_t status, int error) {
    if (error == EMFILE || error == ENFILE) return "too many open files";
    if (status & JackVersionError) return "the JACK server is of another version";
    if (status & JackServerFailed) return "no JACK server is running";
    if (status & JackShmFailure) return "the JACK server's shared memory cannot be reached";
    return "the JACK server refused the client";
}

// Whether there is room for the descriptors a JACK client opens (its server's socket, shared
// memory, a semaphore for each client, the metadata database): libjack waits for ever, rather
// than failing, when there is not. A soft limit is raised as far as the hard one allows.
bool roomForClient() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
    std::size_t open = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder)) ++open;
        closedir(folder);
    }
    const auto needed = static_cast<rlim_t>(open + kClientDescriptors);
    if (limit.rlim_cur >= needed) return true;
    limit.rlim_cur = std::min(std::max(needed, static_cast<rlim_t>(1024)), limit.rlim_max);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= needed;
}

// Opens the client; on failure, says why in `problem`.
bool open(std::string& problem) {
    if (!roomForClient()) {
        problem = "too many open files";
        return false;
    }
    jack_status_t status{};
    errno = 0;
    state.client = jack_client_open("KORVATUN", JackNoStartServer, &status);
    if (!state.client) {
        problem = openProblem(status, errno);
        return false;
    }
    state.port =
        jack_port_register(state.client, "KORVATUN", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!state.ring) state.ring = jack_ringbuffer_create(kRingBytes);
    if (!state.port || !state.ring) {
        problem = errno == EMFILE ? "too many open files" : "the JACK server refused our port";
        return false;
    }
    jack_set_process_callback(state.client, &process, nullptr);
    jack_set_port_registration_callback(
        state.client, [](jack_port_id_t, int, void*) { graphChanged(); }, nullptr);
    jack_set_port_connect_callback(
        state.client, [](jack_port_id_t, jack_port_id_t, int, void*) { graphChanged(); }, nullptr);
    jack_set_xrun_callback(
        state.client,
        [](void*) {
            state.xrun = true;
            state.wake();
            return 0;
        },
        nullptr);
    jack_on_info_shutdown(
        state.client,
        [](jack_status_t, const char*, void*) {
            state.serverGone = true;
            state.wake();
        },
        nullptr);
    if (jack_activate(state.client) != 0) {
        problem = "the JACK server would not run our client";
        return false;
    }
    return true;
}

std::string clientOf(const std::string& portName) { return portName.substr(0, portName.find(':')); }

// The MIDI inputs there are, each with what is behind it: a device, a client that makes sound
// (it has audio outputs), or another program.
std::string inputs() {
    std::set<std::string> soundMakers;
    if (const char** names =
            jack_get_ports(state.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
        for (const char** name = names; *name; ++name) soundMakers.insert(clientOf(*name));
        jack_free(names);
    }
    std::string list;
    if (const char** names =
            jack_get_ports(state.client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char** name = names; *name; ++name) {
            const jack_port_t* port = jack_port_by_name(state.client, *name);
            PortKind kind = PortKind::kApplication;
            if (port && (jack_port_flags(port) & JackPortIsPhysical)) {
                kind = PortKind::kHardware;
            } else if (soundMakers.count(clientOf(*name))) {
                kind = PortKind::kSynth;
            }
            frames::addPort(list, kind, *name);
        }
        jack_free(names);
    }
    return list;
}

std::set<std::string> connections() {
    std::set<std::string> found;
    if (const char** names = jack_port_get_connections(state.port)) {
        for (const char** name = names; *name; ++name) found.insert(*name);
        jack_free(names);
    }
    return found;
}

// Whether the ring buffer has room again after it was found full.
bool roomy() { return jack_ringbuffer_write_space(state.ring) >= kRingBytes / 2; }

class Bridge {
public:
    Bridge(int fd, bool virtualPort, std::string ours)
        : fd_(fd), virtualPort_(virtualPort), ours_(std::move(ours)) {}

    // Connects to `want` and says so once JACK's graph shows the connection and it carries
    // messages; false while there is no room for them yet.
    bool connect(const std::string& want) {
        if (virtualPort_) {
            if (!roomy()) return false;
            send(fd_, frames::frame(frames::kConnected, ours_));
            return true;
        }
        if (!connectedTo_.empty() && connectedTo_ != want) {
            jack_disconnect(state.client, ours_.c_str(), connectedTo_.c_str());
            known_.erase(connectedTo_);
            connectedTo_.clear();
        }
        if (want.empty()) return true;
        if (!roomy()) return false;
        if (want == connectedTo_) {
            send(fd_, frames::frame(frames::kConnected, want));
            return true;
        }
        const int result = jack_connect(state.client, ours_.c_str(), want.c_str());
        if (result != 0 && result != EEXIST) {
            send(fd_,
                 frames::frame(frames::kFailed, want, "the JACK server refused the connection"));
            return true;
        }
        // A connection carries events from the process cycle after next: what goes out before
        // would be lost.
        const std::uint64_t from = state.cycles.load();
        const auto deadline = Clock::now() + kConnectWait;
        bool made = false;
        while (!state.serverGone && Clock::now() < deadline) {
            made = jack_port_connected_to(state.port, want.c_str()) != 0;
            if (made && state.cycles.load() >= from + 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (state.serverGone) return true;
        if (!made) {
            send(fd_, frames::frame(frames::kFailed, want,
                                    "the JACK server did not make the connection"));
            return true;
        }
        connectedTo_ = want;
        known_.insert(want);
        send(fd_, frames::frame(frames::kConnected, want));
        return true;
    }

    // After the graph has settled: the inputs there are, a connection that ended while its port
    // is still there (one whose port went is told by the list), and connections others made.
    void lookAtGraph() {
        if (!virtualPort_) send(fd_, frames::frame(frames::kPorts, inputs()));
        if (!connectedTo_.empty() && !jack_port_connected_to(state.port, connectedTo_.c_str())) {
            if (jack_port_by_name(state.client, connectedTo_.c_str())) {
                send(fd_, frames::frame(frames::kLost, connectedTo_, "its connection was removed"));
            }
            connectedTo_.clear();
        }
        const std::set<std::string> now = connections();
        for (const std::string& peer : now) {
            if (!known_.count(peer) && peer != connectedTo_) {
                send(fd_, frames::frame(frames::kPeer, peer));
            }
        }
        known_ = now;
    }

    // Messages may be on their way: the server's cycles are watched.
    bool watching() const {
        return !connectedTo_.empty() || (virtualPort_ && !known_.empty()) ||
               jack_ringbuffer_read_space(state.ring) > 0;
    }

    // Counts the server's cycles: one that has run none for a while is said to have stopped,
    // and said to run again when it does.
    void watchCycles() {
        const auto now = Clock::now();
        const std::uint64_t cycles = state.cycles.load();
        if (cycles != lastCycles_) {
            lastCycles_ = cycles;
            lastRun_ = now;
            if (stalled_) send(fd_, frames::frame(frames::kRunning));
            stalled_ = false;
        } else if (!watching()) {
            lastRun_ = now;
        } else if (!stalled_ && now - lastRun_ > kStallAfter) {
            stalled_ = true;
            send(fd_,
                 frames::frame(frames::kStalled, "the JACK server has run no cycle for a second"));
        }
    }

private:
    const int fd_;
    const bool virtualPort_;
    const std::string ours_;
    std::string connectedTo_;      // the port our own connection goes to
    std::set<std::string> known_;  // every connection of our port seen so far
    std::uint64_t lastCycles_ = 0;
    Clock::time_point lastRun_ = Clock::now();
    bool stalled_ = false;
};

// Waits up to `ms` for the program to say something; false when it has gone.
bool waitForProgram(int fd, int ms) {
    pollfd fds[1] = {{fd, POLLIN, 0}};
    if (::poll(fds, 1, ms) <= 0) return true;
    if (fds[0].revents & (POLLHUP | POLLERR)) return false;
    // While there is no server, nothing the program says can be done.
    char frame[frames::kMaxFrame];
    return ::recv(fd, frame, sizeof frame, MSG_DONTWAIT) != 0;
}

[[noreturn]] void finish(int status) {
    const auto deadline = Clock::now() + kDrainWait;
    while (state.client && !state.serverGone && state.ring &&
           jack_ringbuffer_read_space(state.ring) > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The server may be stopped: the process ends without asking it anything more.
    _exit(status);
}

}  // namespace

void runJackBridge(int fd, bool virtualPort) {
    jack_set_error_function(&dropJackMessage);
    jack_set_info_function(&dropJackMessage);
    const WakePipe notice;
    if (!notice.valid()) {
        send(fd, frames::frame(frames::kDown, "the JACK client has too many open files"));
        _exit(1);
    }
    state.notice = &notice;

    std::string said;
    for (std::string problem; !open(problem);) {
        if (state.client) jack_client_close(state.client);
        state.client = nullptr;
        state.port = nullptr;
        if (problem != said) send(fd, frames::frame(frames::kDown, problem));
        said = problem;
        if (!waitForProgram(fd, static_cast<int>(kRetryMs))) _exit(0);
    }
    const std::string ours = jack_port_name(state.port);
    send(fd, frames::frame(frames::kUp, ours));
    std::string ports;
    if (virtualPort) frames::addPort(ports, PortKind::kApplication, ours);
    send(fd, frames::frame(frames::kPorts, virtualPort ? ports : inputs()));

    Bridge bridge(fd, virtualPort, ours);
    std::optional<std::string> pending;  // a connection asked for while the buffer was still full
    // When the graph is looked at after a change, while `settling`.
    bool settling = false;
    Clock::time_point settleAt{};
    std::vector<char> frame(frames::kMaxFrame);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {notice.fd(), POLLIN, 0}};
        int timeoutMs = -1;
        const auto lower = [&](int ms) {
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        };
        if (settling) {
            lower(static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(settleAt - Clock::now())
                       .count())));
        }
        if (pending) lower(static_cast<int>(kRetryMs));
        if (bridge.watching()) lower(kWatchMs);
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) finish(1);
        if (fds[1].revents) {
            notice.drain();
            if (state.serverGone) {
                send(fd, frames::frame(frames::kDown, "the JACK server shut down"));
                _exit(3);
            }
            // What to send again is the program's to decide.
            if (state.xrun.exchange(false)) send(fd, frames::frame(frames::kXrun));
            if (state.graphChanged.exchange(false) && !settling) {
                settling = true;
                settleAt = Clock::now() + std::chrono::milliseconds(kSettleMs);
            }
        }
        if (settling && Clock::now() >= settleAt) {
            settling = false;
            bridge.lookAtGraph();
        }
        if (pending && bridge.connect(*pending)) pending.reset();
        bridge.watchCycles();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(fd, frame.data(), frame.size(), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) finish(0);
        if (n <= 0) continue;
        const std::string payload(frame.data() + 1, static_cast<std::size_t>(n - 1));
        if (frame[0] == frames::kWant) {
            pending.reset();
            if (!bridge.connect(payload)) pending = payload;
        } else if (frame[0] == frames::kMessage && !payload.empty() && payload.size() <= 255) {
            if (jack_ringbuffer_write_space(state.ring) < payload.size() + 1) {
                send(fd, frames::frame(frames::kRefused));
                continue;
            }
            const auto length = static_cast<char>(payload.size());
            jack_ringbuffer_write(state.ring, &length, 1);
            jack_ringbuffer_write(state.ring, payload.data(), payload.size());
        }
    }
}

}  // namespace host
