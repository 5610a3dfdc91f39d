#include "host/midi/jack_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string_view>
#include <thread>
#include <vector>

#include "host/midi/jack_bridge.h"

extern char** environ;

namespace host {

namespace {

constexpr int kRetryMs = 1000;
// How long a bridge is given to send what it still holds and end, before it is killed.
constexpr int kEndBoundMs = 700;
// The bridge's socket, as the bridge finds it.
constexpr int kBridgeFd = 3;

bool sendFrame(int fd, std::uint8_t kind, std::string_view payload) {
    std::string frame(1, static_cast<char>(kind));
    frame += payload;
    return ::send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
           static_cast<ssize_t>(frame.size());
}

}  // namespace

// One packet to the bridge a message; refused when the bridge takes no more (its socket full),
// or when it has said that the server took no more.
class JackService::Link : public machine::midi::MidiLink {
public:
    // Its own hold on the socket, so that it stays valid until the last message sent through it.
    explicit Link(int fd) : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
    ~Link() override {
        if (fd_ >= 0) close(fd_);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    bool write(std::span<const std::uint8_t> message) override {
        if (refusing_ || fd_ < 0) return false;
        return sendFrame(fd_, bridge::kMessage,
                         {reinterpret_cast<const char*>(message.data()), message.size()});
    }
    void refuse() { refusing_ = true; }

private:
    int fd_;
    std::atomic<bool> refusing_{false};
};

std::string JackService::thisProgram() {
    std::vector<char> path(PATH_MAX + 1, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), PATH_MAX);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

JackService::JackService(std::string bridgeProgram, bool virtualPort)
    : MidiService("JACK"), bridgeProgram_(std::move(bridgeProgram)), virtualPort_(virtualPort) {}

JackService::~JackService() { endBridge(0); }

std::string JackService::describe(const std::string& port) const {
    return virtualPort_ ? "virtual JACK output port '" + port + "'" : MidiService::describe(port);
}

bool JackService::spawn() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).substr(0, std::string_view(bridge::kEnvironment).size() + 1) !=
            std::string(bridge::kEnvironment) + "=") {
            entries.emplace_back(*e);
        }
    }
    entries.push_back(std::string(bridge::kEnvironment) + "=" + std::to_string(kBridgeFd) +
                      (virtualPort_ ? ",virtual" : ""));
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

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
    char* argv[] = {const_cast<char*>(bridgeProgram_.c_str()), nullptr};
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, bridgeProgram_.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        return false;
    }
    bridge_ = pid;
    socket_ = ends[0];
    sentWant_.clear();
    connectedTo_.clear();
    link_ = std::make_shared<Link>(socket_);
    return true;
}

// Closing the socket tells the bridge to end; one that does not (its server stopped) is killed.
void JackService::endBridge(int boundMs) {
    if (bridge_ < 0) return;
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    int status = 0;
    while (waitpid(bridge_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(bridge_, SIGKILL);
            waitpid(bridge_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bridge_ = -1;
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (link_) link_->refuse();
    link_.reset();
    up_ = false;
    connectedTo_.clear();
}

void JackService::handle(const std::string& frame) {
    const std::string payload = frame.substr(1);
    switch (static_cast<std::uint8_t>(frame[0])) {
        case bridge::kDown: publish({true, false, {}, payload}); break;
        case bridge::kUp: up_ = everUp_ = true; break;
        case bridge::kPorts: {
            View view;
            view.up = true;
            std::size_t start = 0;
            for (std::size_t end; (end = payload.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                view.ports.push_back(payload.substr(start, end - start));
            }
            if (view.ports.empty()) view.problem = "no MIDI inputs on the JACK server";
            publish(std::move(view));
            break;
        }
        case bridge::kConnected:
            if (payload == sentWant_ && link_) {
                connectedTo_ = payload;
                connected(payload, link_);
            }
            break;
        case bridge::kRefused:
            if (link_) link_->refuse();
            break;
        default: break;
    }
}

void JackService::watch() {
    pollfd fds[2] = {{wakeFd(), POLLIN, 0}, {socket_, POLLIN, 0}};
    const int count = socket_ >= 0 ? 2 : 1;
    ::poll(fds, count, socket_ >= 0 ? -1 : kRetryMs);
    drainWakes();
    if (socket_ < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return;
    std::vector<char> frame(bridge::kMaxFrame);
    for (;;) {
        const ssize_t n = recv(socket_, frame.data(), frame.size(), MSG_DONTWAIT);
        if (n > 0) {
            handle(std::string(frame.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // The bridge ended: its server shut down, or it could not go on.
        endBridge(0);
        publish(
            {true, false, {}, everUp_ ? "the JACK server shut down" : "no JACK server is running"});
        return;
    }
}

void JackService::run() {
    while (!stopping()) {
        if (bridge_ < 0 && !spawn()) {
            publish({true, false, {}, "cannot start the JACK client: " + bridgeProgram_});
            watch();
            continue;
        }
        if (takeLinkRefused()) {
            // Looked at again when the bridge next says it is connected.
            if (link_) link_ = std::make_shared<Link>(socket_);
            sentWant_.clear();
            connectedTo_.clear();
            tellChanged();
        }
        const std::string want = wanted();
        if (up_ && want != sentWant_ && sendFrame(socket_, bridge::kWant, want)) sentWant_ = want;
        watch();
    }
    endBridge(kEndBoundMs);
}

}  // namespace host
