/*
 * Opens a path once, at construction, and writes each message to it in full; the first failed
 * write closes the descriptor for good, and later sends return false.
 */
#include "host/midi/file_midi_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace host {

FileMidiOutput::FileMidiOutput(const std::string& path, machine::Reporter report)
    : path_(path), report_(std::move(report)) {
    // Non-blocking open: a FIFO nobody reads fails at once (ENXIO) instead of hanging.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        throw std::runtime_error(
            "cannot write '" + path + "': " +
            (error == ENXIO ? std::string("no program is reading it") : std::strerror(error)));
    }
    // Back to blocking, so a full pipe makes send() wait; EAGAIN there would count as failure and
    // close the file.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

FileMidiOutput::~FileMidiOutput() {
    if (fd_ >= 0) close(fd_);
}

bool FileMidiOutput::send(std::span<const std::uint8_t> message) {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    // A short write resumes where it stopped: 2 of 3 bytes taken, then 1 from offset 2.
    while (done < message.size()) {
        const ssize_t n = write(fd_, message.data() + done, message.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (report_) report_("MIDI: cannot write '" + path_ + "': " + std::strerror(errno));
            close(fd_);
            // Marks the output dead, so the failure is reported once and the destructor doesn't
            // close again.
            fd_ = -1;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace host
