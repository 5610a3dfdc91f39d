#pragma once

#include <cstdint>
#include <span>
#include <string>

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

}  // namespace host
