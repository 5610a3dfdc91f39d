#include "host/midi/file_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/follow/retry.h"
#include "host/system/file_writes.h"
#include "host/system/terminal_restore.h"

namespace host {

namespace {

// How long a write may wait for a reader to make room before the message is refused.
constexpr int kWriteBoundMs = 10;

}  // namespace

FileSource::FileSource(std::string path) : path_(std::move(path)) {}

FileSource::~FileSource() { closeFile(); }

void FileSource::closeFile() {
    if (fd_ < 0) return;
    if (terminal_) {
        tcsetattr(fd_, TCSANOW, &*terminal_);
        forgetTerminal(fd_);
    }
    terminal_.reset();
    ::close(fd_);
    fd_ = -1;
}

// Non-blocking, so that a FIFO nobody reads fails at once (ENXIO) instead of hanging. Only the
// first open may create the file: a device node that has gone is not to be replaced by one.
void FileSource::tryOpen(std::uint64_t nowMs, Events& events) {
    const int flags =
        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (opened_ ? 0 : O_CREAT | O_TRUNC);
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) {
        nextTryMs_ = nowMs + kRetryMs;
        const std::string problem = fileProblem(errno, path_);
        if (problem != problem_) events.listed({true, false, {}, problem});
        problem_ = problem;
        return;
    }
    opened_ = true;
    problem_.clear();
    if (isatty(fd_) && makeRaw() && !saidRaw_) {
        saidRaw_ = true;
        events.madeRaw(path_);
    }
    events.listed({true, true, {{path_, path_, PortKind::kUnknown}}, {}});
}

// No line discipline between the program and the device: no output processing (a line feed
// would go out as CR LF), no input processing, 8 data bits, no parity.
bool FileSource::makeRaw() {
    termios mode{};
    if (tcgetattr(fd_, &mode) != 0) return false;
    terminal_ = mode;
    rememberTerminal(fd_, mode);
    cfmakeraw(&mode);
    mode.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSIZE);
    mode.c_cflag |= CS8 | CLOCAL;
    return tcsetattr(fd_, TCSANOW, &mode) == 0;
}

// An open file is waited on for its errors only: a FIFO's reader gone, a device pulled out.
void FileSource::watch(std::vector<pollfd>& fds, std::optional<std::uint64_t>& dueMs) {
    if (fd_ >= 0) {
        fds.push_back({fd_, 0, 0});
    } else if (!dueMs || nextTryMs_ < *dueMs) {
        dueMs = nextTryMs_;
    }
}

void FileSource::look(std::span<const pollfd> ready, std::uint64_t nowMs, Events& events) {
    if (fd_ < 0) {
        if (nowMs >= nextTryMs_) tryOpen(nowMs, events);
        return;
    }
    if (ready.empty() || !(ready.front().revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    problem_ = (ready.front().revents & POLLERR) ? "its reader went away" : "it went away";
    closeFile();
    nextTryMs_ = nowMs + kRetryMs;
    events.listed({true, false, {}, problem_});
}

MidiFollower::Actions::OpenResult FileSource::open(const MidiPort&) {
    if (fd_ < 0) return {MidiFollower::Actions::Opened::kNot, problem_};
    return {MidiFollower::Actions::Opened::kNow, {}};
}

bool FileSource::write(std::span<const std::uint8_t> message) {
    return fd_ >= 0 && writeAll(fd_, message, kWriteBoundMs).done();
}

}  // namespace host
