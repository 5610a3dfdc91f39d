#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace host {

// A string the page hands over whole, however long: `read(buffer, size)` writes as much of it as
// fits, with a zero after it, and returns its whole length in bytes, or a negative number when
// there is none.
template <typename Read>
std::optional<std::string> wholePageString(Read read) {
    std::string text(256, '\0');
    int length = read(text.data(), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) >= text.size()) {
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
        length = read(text.data(), static_cast<int>(text.size()));
        if (length < 0) return std::nullopt;
    }
    text.resize(std::min(static_cast<std::size_t>(length), text.size() - 1));
    return text;
}

}  // namespace host
