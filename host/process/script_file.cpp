/*
 * Reads a script into memory in blocks, with either the full text or an error as the result.
 */
#include "host/process/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

ScriptFile readScriptFile(const std::string& path) {
    ScriptFile script;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Kept as a number so that the caller can tell a shortage, such as EMFILE, from a bad
        // path.
        script.errorNumber = errno;
        script.error = std::string("cannot open the script: ") + std::strerror(errno);
        return script;
    }
    struct stat info {};
    // Opening a directory for reading succeeds, so it has to be caught here; errorNumber stays 0.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        script.error = "cannot read the script: it is a directory";
        return script;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            script.errorNumber = errno;
            script.error = std::string("cannot read the script: ") + std::strerror(errno);
            break;
        }
        // Checked before appending: exactly 4 MiB is accepted, one byte more is not.
        if (script.text.size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
            script.error = "the script is larger than " +
                           std::to_string(kMaxScriptBytes / (1024 * 1024)) + " MiB";
            break;
        }
        script.text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    // Drops what was read before the error, so half a script cannot be run.
    if (script.error) script.text.clear();
    return script;
}

}  // namespace host
