/*
 * Each wake puts a byte in a non-blocking pipe, which then polls readable until drain() empties
 * it; if pipe2 fails, both ends stay -1 and wake() and drain() return at once.
 */
#include "host/system/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

WakePipe::WakePipe() {
    if (pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = errno;
        ends_[0] = ends_[1] = -1;
    }
}

WakePipe::~WakePipe() {
    for (const int fd : ends_) {
        if (fd >= 0) close(fd);
    }
}

void WakePipe::wake() const noexcept {
    if (ends_[1] < 0) return;
    // A signal handler may land between a failed call and its errno check, so a failed write here
    // must leave no trace in errno.
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(ends_[1], &byte, 1);
    errno = saved;
}

void WakePipe::drain() const noexcept {
    if (ends_[0] < 0) return;
    char drained[64];
    while (read(ends_[0], drained, sizeof drained) > 0) {
    }
}

}  // namespace host
