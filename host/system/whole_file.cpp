/*
 * Gathers a descriptor's bytes in pieces of up to 16 KiB until read() gives 0, and drops what it
 * gathered when a read fails or the limit is passed.
 */
#include "host/system/whole_file.h"

#include <unistd.h>

#include <cerrno>

namespace host {

WholeRead readWhole(int fd, std::size_t limitBytes) {
    WholeRead read;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            read.failure = WholeRead::Failure::kRead;
            read.errorNumber = errno;
            break;
        }
        // Checked before the append: with a limit of 10, ten bytes pass, and an eleventh fails
        // without being stored.
        if (read.text.size() + static_cast<std::size_t>(n) > limitBytes) {
            read.failure = WholeRead::Failure::kTooLarge;
            break;
        }
        read.text.append(buffer, static_cast<std::size_t>(n));
    }
    if (read.failure != WholeRead::Failure::kNone) read.text.clear();
    return read;
}

}  // namespace host
