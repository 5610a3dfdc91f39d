/*
 * Gives a test control over when a writer blocks, by means of a pipe of known small capacity.
 * Everything read is appended to one buffer, which all the reading methods return whole.
 */
#include "support/small_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace test {

namespace {

// Long enough for any writer that is writing; a test that waits this long is stuck, not slow.
constexpr int kStuckMs = 60000;

}  // namespace

SmallPipe::SmallPipe() {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    reader_ = ends[0];
    writer_ = ends[1];
    // The kernel may round the size up and returns what it really set; a larger pipe would not
    // block a writer where the tests expect it.
    if (fcntl(writer_, F_SETPIPE_SZ, kBytes) != kBytes) throw std::runtime_error("no 4 KiB pipe");
}

SmallPipe::~SmallPipe() {
    closeWriter();
    if (reader_ >= 0) close(reader_);
}

std::string SmallPipe::writerPath() const { return "/proc/self/fd/" + std::to_string(writer_); }

void SmallPipe::fill(int bytes) {
    const std::string filling(static_cast<std::size_t>(bytes), '#');
    // With the default size the pipe must be empty: nothing else drains it here, so a write that
    // does not fit would wait for ever.
    if (write(writer_, filling.data(), filling.size()) != bytes) {
        throw std::runtime_error("the pipe did not take its filling");
    }
}

void SmallPipe::closeWriter() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
}

void SmallPipe::closeReader() {
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
}

const std::string& SmallPipe::readUntil(const std::string& text) {
    // The whole buffer is searched each time, so a text split between two reads is found, and so
    // is one that came earlier.
    while (received_.find(text) == std::string::npos && readSome()) {
    }
    return received_;
}

const std::string& SmallPipe::readAll() {
    while (readSome()) {
    }
    return received_;
}

const std::string& SmallPipe::readWaiting() {
    pollfd ready{reader_, POLLIN, 0};
    while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) && readSome()) {
    }
    return received_;
}

bool SmallPipe::readSome() {
    pollfd ready{reader_, POLLIN, 0};
    // A hang-up also makes poll() return 1; read() then gives 0, the end of the stream, and
    // `stuck_` stays unset.
    if (poll(&ready, 1, kStuckMs) != 1) {
        stuck_ = true;
        return false;
    }
    char buffer[4096];
    const ssize_t n = read(reader_, buffer, sizeof buffer);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace test
