#include "host/midi/jack_source.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "host/follow/retry.h"
#include "host/jack_bridge/jack_frames.h"
#include "host/system/resource_failure.h"
#include "machine/text/printable.h"

extern char** environ;

namespace host {

namespace {

namespace frames = jack_frames;

// The bridge's socket, as the bridge finds it.
constexpr int kBridgeFd = 3;
// How long a bridge that has closed its socket is given to end before it is killed.
constexpr int kReapBoundMs = 200;
// How long a bridge that was killed is waited for: one that has not gone by then is left, and
// goes with the process.
constexpr int kKilledBoundMs = 100;

std::string programFolder() {
    std::vector<char> path(PATH_MAX + 1, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), PATH_MAX);
    if (n <= 0) return ".";
    const std::string exe(path.data(), static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

std::string endedLine(int status) {
    if (WIFSIGNALED(status)) {
        return "the JACK client was killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "the JACK client ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string JackSource::installedBridge() {
    const std::string folder = programFolder();
    const std::string beside = folder + "/korvatun-jack-bridge";
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return folder + "/" + KORVATUN_BRIDGE_FROM_PROGRAM;
}

JackSource::JackSource(std::string bridgeProgram, bool virtualPort)
    : bridgeProgram_(std::move(bridgeProgram)), virtualPort_(virtualPort) {}

JackSource::~JackSource() { endBridge(0); }

bool JackSource::spawn(std::string& problem) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        problem = resourceCause(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // What libjack and the libraries beneath it write on stderr themselves (its metadata
    // database's complaints) is not the program's to say. A build with AddressSanitizer keeps it,
    // for the sanitizer's reports.
#if !defined(__SANITIZE_ADDRESS__)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#endif
    posix_spawn_file_actions_adddup2(&actions, ends[1], kBridgeFd);

    // A group of its own, so that a terminal's Ctrl+C reaches only the program; signals as a new
    // process has them, whatever the program's thread had blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::string fd = std::to_string(kBridgeFd);
    std::string mode = virtualPort_ ? "virtual" : "port";
    std::string parent = std::to_string(getpid());
    char* argv[] = {const_cast<char*>(bridgeProgram_.c_str()), fd.data(), mode.data(),
                    parent.data(), nullptr};
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, bridgeProgram_.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        problem = machine::text::printable(bridgeProgram_, 256) + ": " +
                  (failed == EAGAIN || failed == ENOMEM ? resourceCause(failed)
                                                        : std::string(std::strerror(failed)));
        return false;
    }
    bridge_ = pid;
    socket_ = ends[0];
    cause_.clear();
    given_ = false;
    return true;
}

bool JackSource::reaped(int boundMs, int& status) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        const pid_t ended = waitpid(bridge_, &status, WNOHANG);
        if (ended == bridge_ || (ended < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string JackSource::endBridge(int boundMs) {
    if (bridge_ < 0) return {};
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
    int status = 0;
    if (!reaped(boundMs, status)) {
        // Stopped, or stuck in a server that hangs: killed, and not waited for for long.
        kill(bridge_, SIGKILL);
        status = SIGKILL;  // as waitpid() would tell it, should it not be reaped in time
        reaped(kKilledBoundMs, status);
    }
    bridge_ = -1;
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    // A bridge that said why it ends ended for that reason.
    if (!cause_.empty() && WIFEXITED(status)) return cause_;
    return endedLine(status);
}

bool JackSource::tell(const std::string& frame) {
    return socket_ >= 0 &&
           ::send(socket_, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
               static_cast<ssize_t>(frame.size());
}

void JackSource::watch(std::vector<pollfd>& fds, std::optional<std::uint64_t>& dueMs) {
    if (socket_ >= 0) {
        fds.push_back({socket_, POLLIN, 0});
    } else if (!dueMs || spawnAtMs_ < *dueMs) {
        dueMs = spawnAtMs_;
    }
}

void JackSource::look(std::span<const pollfd> ready, std::uint64_t nowMs, Events& events) {
    if (socket_ < 0) {
        if (nowMs < spawnAtMs_) return;
        std::string problem;
        if (!spawn(problem)) {
            spawnAtMs_ = nowMs + kRetryMs;
            events.listed({true, false, {}, "cannot start the JACK client: " + problem});
            return;
        }
        startedMs_ = nowMs;
        return;
    }
    if (ready.empty() || !(ready.front().revents & (POLLIN | POLLHUP | POLLERR))) return;
    frame_.resize(frames::kMaxFrame);
    for (;;) {
        const ssize_t n = recv(socket_, frame_.data(), frame_.size(), MSG_DONTWAIT);
        if (n > 0) {
            handle(std::string(frame_.data(), static_cast<std::size_t>(n)), events);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        break;
    }
    // The bridge ended: its server shut down, it could not go on, or someone killed it. One that
    // ends as soon as it starts is not started again at once.
    const std::string why = endBridge(kReapBoundMs);
    spawnAtMs_ = nowMs - startedMs_ < kRetryMs ? nowMs + kRetryMs : nowMs;
    events.listed({true, false, {}, why});
}

void JackSource::handle(const std::string& frame, Events& events) {
    const std::string_view payload = std::string_view(frame).substr(1);
    const std::string first(frames::firstField(payload));
    const std::string second(frames::secondField(payload));
    switch (frame[0]) {
        case frames::kDown:
            cause_ = first;
            events.listed({true, false, {}, first});
            break;
        case frames::kUp: cause_.clear(); break;
        case frames::kPorts: {
            SourceView view{true, true, frames::portsOf(payload), {}};
            if (view.ports.empty()) view.problem = "no MIDI inputs on the JACK server";
            events.listed(std::move(view));
            break;
        }
        case frames::kConnected: events.opened(first); break;
        case frames::kFailed: events.openFailed(first, second); break;
        case frames::kLost: events.lost(first, second); break;
        case frames::kPeer: events.peerConnected(first); break;
        case frames::kStalled: events.notAnswering(first); break;
        case frames::kRunning: events.answeringAgain(); break;
        case frames::kRefused: events.refused(); break;
        case frames::kXrun: events.xrun(); break;
        default: break;
    }
}

MidiFollower::Actions::OpenResult JackSource::open(const MidiPort& port) {
    if (!tell(frames::frame(frames::kWant, port.id))) {
        return {MidiFollower::Actions::Opened::kNot, "the JACK client is not answering"};
    }
    return {MidiFollower::Actions::Opened::kLater, {}};
}

void JackSource::close(const MidiPort&) { tell(frames::frame(frames::kWant)); }

bool JackSource::write(std::span<const std::uint8_t> message) {
    if (!tell(frames::frame(frames::kMessage,
                            {reinterpret_cast<const char*>(message.data()), message.size()}))) {
        return false;
    }
    given_ = true;
    return true;
}

// A bridge still starting, or making its first connection, may be waiting on a server that
// hangs, and has no message of ours to pass on: it is not waited for.
void JackSource::finish(int boundMs) { endBridge(given_ ? boundMs : 0); }

}  // namespace host
