/*
 * Points stderr's descriptor at /dev/null and later restores it from a duplicate.
 */
#include "host/window/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

namespace host {

QuietStderr::QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without a duplicate to restore from, stderr stays as it is.
    if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

}  // namespace host
