#pragma once

#include <cstddef>
#include <string>

namespace host {

// What reading a whole file gave.
struct WholeRead {
    enum class Failure { kNone, kRead, kTooLarge };
    std::string text;  // empty on failure, never a part
    Failure failure = Failure::kNone;
    int errorNumber = 0;  // for kRead: the errno that said so
};

// Reads `fd` to its end with blocking reads, up to `limitBytes`: a read error partway, or more
// than the limit (read no further), is a failure, never a shorter text.
WholeRead readWhole(int fd, std::size_t limitBytes);

}  // namespace host
