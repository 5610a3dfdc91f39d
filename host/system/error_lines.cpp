#include "host/system/error_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/system/line_prefix.h"
#include "host/system/signals.h"

namespace host {

namespace {

// The writer's thread only copies bytes to a descriptor: a small stack, so that it can be had
// when memory is short.
constexpr std::size_t kStackBytes = 256 * 1024;
// How often a stuck write is interrupted again, in case a signal arrived just before it.
constexpr auto kInterruptEvery = std::chrono::milliseconds(10);

std::string droppedLine(std::uint64_t count) {
    return std::string(kLinePrefix) + std::to_string(count) +
           (count == 1 ? " line was dropped" : " lines were dropped") +
           ": stderr was not being read";
}

// Whether a write error means stderr will take nothing more, ever.
bool refusedForGood(int error) { return error != EINTR && error != EAGAIN; }

}  // namespace

LineWriter::LineWriter(int fd, std::size_t capacity) : fd_(fd), ring_(capacity) {
    catchWriteInterrupts();
}

// The thread is started by the first line, not with the writer: a process that has never had a
// second thread reads files without locking each one at every character (glibc's stdio), and
// the window's start reads the X locale's large Compose file so, some milliseconds sooner.
bool LineWriter::startThread() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, kStackBytes);
    // Close signals and the rest go to the program's other threads; this one takes only its
    // interrupt.
    sigset_t all, previous;
    sigfillset(&all);
    sigdelset(&all, kWriteInterruptSignal);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    running_ = pthread_create(&thread_, &attributes, &LineWriter::start, this) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    return running_;
}

LineWriter::~LineWriter() { finish(kErrorLinesEndBoundMs); }

void* LineWriter::start(void* writer) {
    static_cast<LineWriter*>(writer)->run();
    return nullptr;
}

bool LineWriter::queued() const {
    const std::lock_guard lock(mutex_);
    return threaded_;
}

bool LineWriter::fits(std::size_t bytes) const { return size_ + bytes <= ring_.size(); }

void LineWriter::append(std::string_view text) {
    const std::size_t tail = (head_ + size_) % ring_.size();
    const std::size_t first = std::min(text.size(), ring_.size() - tail);
    std::memcpy(ring_.data() + tail, text.data(), first);
    std::memcpy(ring_.data(), text.data() + first, text.size() - first);
    size_ += text.size();
    queuedBytes_ += text.size();
}

void LineWriter::appendLine(std::string_view line) {
    append(line);
    append("\n");
}

void LineWriter::noteDropped() {
    const std::string line = droppedLine(dropped_);
    if (!fits(line.size() + 1)) return;
    appendLine(line);
    dropped_ = 0;
    dropping_ = false;
}

void LineWriter::write(std::string_view line) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        if (broken_) return;
        if (threaded_ && !running_ && !startThread()) threaded_ = false;
        if (!threaded_) {
            writeAtOnce(line);
            return;
        }
        const bool wasEmpty = size_ == 0;
        if (dropping_ && size_ > ring_.size() / 2) {
            ++dropped_;
            ++droppedEver_;
            return;
        }
        if (dropped_ > 0) {
            const std::size_t note = droppedLine(dropped_).size() + 1;
            if (fits(note + line.size() + 1)) noteDropped();
        }
        if (dropped_ > 0 || !fits(line.size() + 1)) {
            ++dropped_;
            ++droppedEver_;
            dropping_ = true;
        } else {
            appendLine(line);
        }
        // The thread waits only when there is nothing to write.
        if (wasEmpty) lineArrived_.notify_one();
    } catch (...) {
        // Out of memory for the line about the dropped ones: this line is lost unsaid.
    }
}

void LineWriter::writeAtOnce(std::string_view line) {
    // A line the thread left half-written is ended first, so that what follows is a line.
    std::string text = midLine_ ? "\n" : "";
    if (dropped_ > 0) text += droppedLine(dropped_) + "\n";
    text.append(line);
    text += '\n';
    pollfd ready{fd_, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) {
        ++dropped_;
        ++droppedEver_;
        return;
    }
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0) {
        if (refusedForGood(errno)) broken_ = true;
        ++dropped_;
        ++droppedEver_;
        return;
    }
    dropped_ = 0;
    midLine_ = written > 0 ? text[static_cast<std::size_t>(written) - 1] != '\n' : midLine_;
}

void LineWriter::run() {
    std::unique_lock lock(mutex_);
    while (!abandoned_) {
        if (size_ == 0 && dropped_ > 0) noteDropped();
        if (size_ == 0) {
            if (finishing_) break;
            lineArrived_.wait(lock);
            continue;
        }
        const char* from = ring_.data() + head_;
        const std::size_t length = std::min(size_, ring_.size() - head_);
        lock.unlock();
        // Only this thread reads the queued bytes or moves head_; writers add past them.
        ssize_t written = ::write(fd_, from, length);
        const int error = errno;
        if (written < 0 && error == EAGAIN) {
            // A descriptor made non-blocking by someone else: wait for room as a write would.
            pollfd ready{fd_, POLLOUT, 0};
            poll(&ready, 1, -1);
        }
        lock.lock();
        if (written > 0) {
            midLine_ = from[written - 1] != '\n';
            head_ = (head_ + static_cast<std::size_t>(written)) % ring_.size();
            size_ -= static_cast<std::size_t>(written);
            doneBytes_ += static_cast<std::size_t>(written);
        } else if (written < 0 && refusedForGood(error)) {
            broken_ = true;
            size_ = 0;
            dropped_ = 0;
            doneBytes_ = queuedBytes_;
        }
        progressed_.notify_all();
    }
    ended_ = true;
    progressed_.notify_all();
}

bool LineWriter::flush(int boundMs) noexcept {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = queuedBytes_;
    return progressed_.wait_for(lock, std::chrono::milliseconds(boundMs),
                                [&] { return doneBytes_ >= target || !running_ || ended_; });
}

std::uint64_t LineWriter::droppedLines() const {
    const std::lock_guard lock(mutex_);
    return droppedEver_;
}

void LineWriter::finish(int boundMs) noexcept {
    std::unique_lock lock(mutex_);
    if (!threaded_) return;
    if (!running_) {
        // No line was ever written: there is no thread to end, nothing to wait for.
        threaded_ = false;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    if (joining_) {
        // Another thread ends the writer; this one waits for it no longer than it may.
        progressed_.wait_until(lock, deadline, [this] { return ended_; });
        return;
    }
    joining_ = true;
    finishing_ = true;
    lineArrived_.notify_one();
    if (!progressed_.wait_until(lock, deadline, [this] { return ended_; })) {
        abandoned_ = true;
        lineArrived_.notify_one();
        while (!ended_) {
            pthread_kill(thread_, kWriteInterruptSignal);
            progressed_.wait_for(lock, kInterruptEvery);
        }
    }
    lock.unlock();
    pthread_join(thread_, nullptr);
    lock.lock();
    // What is still queued could not be written in time: its lines, and one begun, are counted
    // as dropped.
    threaded_ = false;
    for (std::size_t i = 0; i < size_; ++i) {
        if (ring_[(head_ + i) % ring_.size()] == '\n') {
            ++dropped_;
            ++droppedEver_;
        }
    }
    size_ = 0;
    doneBytes_ = queuedBytes_;
}

namespace {

// Standard error as the writer's own descriptor, so that what is done to descriptor 2 for a
// while (the window's start sends it to /dev/null) does not take the program's lines with it.
int ownStderr() {
    const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    return fd >= 0 ? fd : STDERR_FILENO;
}

// The process whose writer it is: a child a library forks (SDL's message box does) and that ends
// through exit() has a copy of the writer but not its thread, nor perhaps a usable lock.
pid_t writerProcess = 0;

void finishAtExit() {
    if (getpid() == writerProcess) finishErrorLines();
}

// Made once and never destroyed: a line from an object destroyed after the end of the queue is
// written at once, or dropped.
LineWriter& processWriter() {
    static LineWriter* const writer = [] {
        stderrIsTerminal();
        writerProcess = getpid();
        auto* made = new LineWriter(ownStderr());
        std::atexit(&finishAtExit);
        return made;
    }();
    return *writer;
}

}  // namespace

bool stderrIsTerminal() noexcept {
    // Asked first when the writer is made, before anything sends descriptor 2 elsewhere for a
    // while (the window's start does).
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

void startErrorLines() noexcept {
    stderrIsTerminal();
    try {
        processWriter();
    } catch (...) {
        // No memory even for the writer: the first line tries again.
    }
}

void writeErrorLine(std::string_view line) noexcept {
    try {
        processWriter().write(line);
    } catch (...) {
    }
}

void reportLine(std::string_view line) noexcept {
    try {
        std::string text(kLinePrefix);
        text.append(line);
        writeErrorLine(text);
    } catch (...) {
    }
}

void flushErrorLines(int boundMs) noexcept {
    try {
        processWriter().flush(boundMs);
    } catch (...) {
    }
}

void finishErrorLines(int boundMs) noexcept {
    try {
        processWriter().finish(boundMs);
    } catch (...) {
    }
}

}  // namespace host
