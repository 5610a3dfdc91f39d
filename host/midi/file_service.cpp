#include "host/midi/file_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace host {

namespace {

constexpr int kRetryMs = 1000;
// How long a write may wait for a reader to make room before the message is refused.
constexpr int kWriteBoundMs = 10;

}  // namespace

std::string fileProblem(int error, const std::string& path) {
    struct stat info {};
    if (error == ENXIO && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        return "no program is reading it";
    }
    return std::strerror(error);
}

// Writes whole messages to the file without blocking; the file itself stays the service's.
class FileService::Link : public machine::midi::MidiLink {
public:
    explicit Link(int fd) : fd_(fd) {}
    bool write(std::span<const std::uint8_t> message) override {
        std::size_t done = 0;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteBoundMs);
        while (done < message.size()) {
            const ssize_t n = ::write(fd_, message.data() + done, message.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{fd_, POLLOUT, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
        return true;
    }

private:
    int fd_;
};

FileService::FileService(std::string path, std::function<void(const std::string&)> note)
    : MidiService("file"), path_(std::move(path)), note_(std::move(note)) {}

FileService::~FileService() {
    if (fd_ >= 0) ::close(fd_);
}

std::string FileService::describe(const std::string& port) const { return "'" + port + "'"; }

// Non-blocking, so that a FIFO nobody reads fails at once (ENXIO) instead of hanging. Only the
// first open may create the file: a device node that has gone is not to be replaced by one.
void FileService::tryOpen() {
    const int flags =
        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (opened_ ? 0 : O_CREAT | O_TRUNC);
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) {
        publish({true, false, {}, fileProblem(errno, path_)});
        return;
    }
    opened_ = true;
    stalled_ = false;
    if (isatty(fd_)) makeRaw();
    publish({true, true, {path_}, {}});
}

// No line discipline between the program and the device: no output processing (a line feed
// would go out as CR LF), no input processing, 8 data bits, no parity.
void FileService::makeRaw() {
    termios mode{};
    if (tcgetattr(fd_, &mode) != 0) return;
    cfmakeraw(&mode);
    mode.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSIZE);
    mode.c_cflag |= CS8 | CLOCAL;
    if (tcsetattr(fd_, TCSANOW, &mode) == 0 && note_) {
        note_("'" + path_ +
              "' is a terminal: set to raw mode (8 data bits, no parity, no processing)");
    }
}

void FileService::closeFile(const std::string& problem) {
    ::close(fd_);
    fd_ = -1;
    connected_ = false;
    publish({true, false, {}, problem});
}

void FileService::watch() {
    pollfd fds[2] = {{wakeFd(), POLLIN, 0}, {fd_, static_cast<short>(stalled_ ? POLLOUT : 0), 0}};
    int count = fd_ >= 0 ? 2 : 1;
    int timeoutMs = fd_ >= 0 ? -1 : kRetryMs;
    if (fd_ >= 0 && stalled_) {
        // A file that refused is not tried again for a while, even when it says it takes bytes
        // (as /dev/full always does).
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            retryAt_ - std::chrono::steady_clock::now());
        if (left.count() > 0) {
            count = 1;
            timeoutMs = static_cast<int>(left.count());
        }
    }
    if (::poll(fds, static_cast<nfds_t>(count), timeoutMs) < 0) return;
    drainWakes();
    if (fd_ < 0) return;
    if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        closeFile((fds[1].revents & POLLERR) ? "its reader went away" : "it went away");
    } else if (count == 2 && stalled_ && (fds[1].revents & POLLOUT)) {
        stalled_ = false;
    }
}

void FileService::run() {
    tryOpen();
    while (!stopping()) {
        if (fd_ < 0) {
            watch();
            if (!stopping() && fd_ < 0) tryOpen();
            continue;
        }
        if (takeLinkRefused()) {
            connected_ = false;
            stalled_ = true;
            retryAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryMs);
            tellChanged();
        }
        if (!wanted().empty() && !connected_ && !stalled_) {
            connected_ = true;
            connected(path_, std::make_shared<Link>(fd_));
        }
        watch();
    }
}

}  // namespace host
