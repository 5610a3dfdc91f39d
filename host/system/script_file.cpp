/*
 * Reads regular files and most devices whole before openScriptFile() returns, and hands pipes,
 * sockets and terminals to a LiveScriptReader. After start(), its thread polls the descriptor and
 * a stop pipe, and appends what it reads to arrival_ under arrivalMutex_, from which take()
 * removes it. changed_ serves both directions: text, an end or an error wakes await(), while a
 * take or the destructor wakes a thread waiting for room. The destructor joins the thread before
 * closing the descriptor it reads.
 */
#include "host/system/script_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "host/system/whole_file.h"

namespace host {

namespace {

// The default argument reads errno at the call, so call this before close() or anything else that
// could change it.
std::string readError(int error = errno) {
    return std::string("cannot read the script: ") + std::strerror(error);
}

// The whole of a regular file or a device, read with blocking reads.
void readWhole(int fd, ScriptFile& script) {
    // Qualified, since the bare name would find this function, which hides the one declared
    // directly in host.
    WholeRead read = host::readWhole(fd, kMaxScriptBytes);
    switch (read.failure) {
        case WholeRead::Failure::kNone: script.text = std::move(read.text); break;
        case WholeRead::Failure::kRead:
            script.errorNumber = read.errorNumber;
            script.error = readError(read.errorNumber);
            break;
        case WholeRead::Failure::kTooLarge:
            script.error = "the script is larger than " +
                           std::to_string(kMaxScriptBytes / (1024 * 1024)) + " MiB";
            break;
    }
}

}  // namespace

ScriptFile openScriptFile(const std::string& path) {
    ScriptFile script;
    // Without O_NONBLOCK, opening a FIFO would wait until a writer opens it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        script.errorNumber = errno;
        script.error = std::string("cannot open the script: ") + std::strerror(errno);
        return script;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        script.error = readError();
        close(fd);
        return script;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        script.error = "cannot read the script: it is a directory";
        return script;
    }
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(fd)) {
        // The reader now owns the descriptor, so this path has no close().
        script.live = std::make_unique<LiveScriptReader>(fd);
        return script;
    }
    // O_NONBLOCK was for the open; left on, a device with nothing ready could give EAGAIN instead
    // of making the read wait.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    readWhole(fd, script);
    close(fd);
    return script;
}

LiveScriptReader::LiveScriptReader(int fd) : fd_(fd) {}

LiveScriptReader::~LiveScriptReader() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(arrivalMutex_);
            stopping_ = true;
        }
        // The thread may be waiting for room on changed_ or inside poll(), so both are woken.
        changed_.notify_all();
        stop_.wake();
        thread_.join();
    }
    if (fd_ >= 0) close(fd_);
}

void LiveScriptReader::start(std::function<void()> arrived) {
    arrived_ = std::move(arrived);
    if (!stop_.valid()) {
        // Without the pipe a thread in poll() could not be stopped, so the failure arrives as a
        // script error instead.
        arrive({}, false, readError(stop_.error()));
        return;
    }
    thread_ = std::thread([this] { run(); });
}

machine::input::ScriptFeed::Arrival LiveScriptReader::take() {
    Arrival taken;
    {
        const std::lock_guard lock(arrivalMutex_);
        taken = std::exchange(arrival_, {});
    }
    // The thread may be waiting for room.
    changed_.notify_all();
    return taken;
}

void LiveScriptReader::await(int ms) {
    std::unique_lock lock(arrivalMutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        return !arrival_.text.empty() || arrival_.ended || arrival_.error || waitsStopped_;
    });
}

void LiveScriptReader::stopWaiting() {
    {
        const std::lock_guard lock(arrivalMutex_);
        waitsStopped_ = true;
    }
    changed_.notify_all();
}

void LiveScriptReader::arrive(std::string_view text, bool ended, std::optional<std::string> error) {
    {
        const std::lock_guard lock(arrivalMutex_);
        arrival_.text.append(text);
        arrival_.ended = arrival_.ended || ended;
        if (error) arrival_.error = std::move(error);
    }
    changed_.notify_all();
    // Called with the mutex released, so the callback may itself call take().
    if (arrived_) arrived_();
}

void LiveScriptReader::run() {
    char buffer[4096];
    for (;;) {
        {
            std::unique_lock lock(arrivalMutex_);
            // The bound is checked before reading: 65535 bytes waiting still allow a read of 4096,
            // so arrival_.text can reach 69631.
            changed_.wait(lock,
                          [this] { return stopping_ || arrival_.text.size() < kBufferBytes; });
            if (stopping_) return;
        }
        // A FIFO that no writer has opened yet is not readable: poll() waits for its first
        // writer, and reports the hang-up only once a writer has come and gone.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            arrive({}, false, readError());
            return;
        }
        // A stop wins over text that is ready too.
        if (fds[1].revents) return;
        if (fds[0].revents == 0) continue;
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            arrive({}, false, readError());
            return;
        }
        arrive(std::string_view(buffer, static_cast<std::size_t>(n)), n == 0, std::nullopt);
        if (n == 0) return;
    }
}

}  // namespace host
