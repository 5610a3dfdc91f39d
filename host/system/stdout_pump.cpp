#include "host/system/stdout_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace host {

namespace {

// The reader's stack: it holds one buffer and calls nothing deep.
constexpr std::size_t kStackBytes = 64 * 1024;

// Starts `pump`'s reader with a small stack, taking no signal: they are the program's other
// threads'. Whether it runs.
bool startReader(pthread_t& thread, void* (*body)(void*), void* pump) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, kStackBytes);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = pthread_create(&thread, &attributes, body, pump) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace

StdoutPump::StdoutPump() {
    std::fflush(stdout);
    if (!stop_.valid()) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    original_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (original_ < 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
        if (original_ >= 0) close(original_);
        close(ends[0]);
        close(ends[1]);
        original_ = -1;
        return;
    }
    close(ends[1]);
    readEnd_ = ends[0];
    try {
        writer_ = std::make_unique<LineWriter>(original_);
        reading_ = startReader(reader_, &StdoutPump::start, this);
    } catch (const std::exception&) {
        reading_ = false;
    }
    if (!reading_) {
        // No thread, or no memory for its queue: standard output is given back as it was.
        dup2(original_, STDOUT_FILENO);
        close(original_);
        close(readEnd_);
        original_ = readEnd_ = -1;
        writer_.reset();
    }
}

void* StdoutPump::start(void* pump) {
    static_cast<StdoutPump*>(pump)->run();
    return nullptr;
}

StdoutPump::~StdoutPump() { finish(kErrorLinesEndBoundMs); }

// Whole lines go to the writer as they arrive; a last one without its newline goes at the end.
void StdoutPump::run() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        // Waits for what the program writes, or for the end; an idle program costs nothing.
        pollfd ready[2] = {{readEnd_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) continue;
        if (!(ready[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (stopping_) break;
            stop_.drain();
            continue;
        }
        const ssize_t got = read(readEnd_, buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto newline = pending.find('\n'); newline != std::string::npos;
             newline = pending.find('\n')) {
            writer_->write(std::string_view(pending).substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
    if (!pending.empty()) writer_->write(pending);
}

void StdoutPump::finish(int boundMs) {
    if (finished_ || original_ < 0) return;
    finished_ = true;
    const auto started = std::chrono::steady_clock::now();
    std::fflush(stdout);
    // Descriptor 1 is the original again: the pipe's writing end closes, and the reader comes to
    // the end of what was written (a child that kept a copy of it is not waited for).
    dup2(original_, STDOUT_FILENO);
    stopping_ = true;
    stop_.wake();
    pthread_join(reader_, nullptr);
    close(readEnd_);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    writer_->finish(static_cast<int>(std::max<long long>(0, boundMs - spent)));
    if (const std::uint64_t dropped = writer_->droppedLines()) {
        reportLine(
            std::to_string(dropped) +
            (dropped == 1 ? " line of standard output was" : " lines of standard output were") +
            " dropped: it was not being read");
    }
    close(original_);
}

}  // namespace host
