#include "host/system/file_writes.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

WriteEnd writeAll(int fd, std::span<const std::uint8_t> bytes, int stallBoundMs) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return {WriteEnd::Kind::kFailed, errno};
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, stallBoundMs) <= 0) return {WriteEnd::Kind::kStalled, 0};
    }
    return {};
}

std::string fileProblem(int error, const std::string& path) {
    struct stat info {};
    if (error == ENXIO && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        return "no program is reading it";
    }
    return std::strerror(error);
}

}  // namespace host
