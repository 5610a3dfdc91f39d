#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace machine::text {

// `text` as a message may quote it: control bytes, NUL, backslash and bytes beyond ASCII as
// escapes ("\x1B", "\\"), and no longer than `limit` characters, a longer text cut there and
// ended with "...".
std::string printable(std::string_view text, std::size_t limit = 64);

}  // namespace machine::text
