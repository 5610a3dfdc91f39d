#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

// How a write of a whole buffer to a descriptor ended.
struct WriteEnd {
    enum class Kind {
        kDone,     // every byte went
        kStalled,  // the descriptor took nothing for the whole bound (a reader that stopped)
        kFailed,   // the system refused: `error` says why
    };
    Kind kind = Kind::kDone;
    int error = 0;

    bool done() const { return kind == Kind::kDone; }
};

// Writes every byte of `bytes` to `fd`, which may be non-blocking: while it has no room, waits
// for room, up to `stallBoundMs` each time. Interrupted writes are taken up again.
WriteEnd writeAll(int fd, std::span<const std::uint8_t> bytes, int stallBoundMs);

// Why `path` cannot be opened for writing, for the user: a FIFO without a reader is "no program
// is reading it"; anything else, the system's reason.
std::string fileProblem(int error, const std::string& path);

// Puts `text` in the place of the file at `path`, whole: written to a new file of a name of its
// own beside it, flushed to the disk and renamed over it, so that the file is the old one or the
// new one, never a part. A link at `path` is followed, and the file it leads to replaced; the
// link stays. An existing file keeps its mode; a new one gets `newFileMode` less the umask, and
// any missing folder above it is made (0700 less the umask). Something at `path` that is not a
// regular file, or a link that leads to nothing, is left alone. Nothing on success; else why, in
// a few words for the caller to put after the file's name ("Permission denied", "cannot make its
// folder: Permission denied", "it is not a regular file"), and nothing of the attempt left
// behind.
std::optional<std::string> replaceFile(const std::string& path, std::string_view text,
                                       mode_t newFileMode = 0644);

}  // namespace host
