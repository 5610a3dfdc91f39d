#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace machine::text {

// `text` as a message may quote it on one line, the one way every line that carries text from
// outside (a setting's value, a path, a port's name, a library's error) shows it: newline,
// carriage return and tab as "\n", "\r" and "\t", other control bytes, NUL and bytes beyond
// ASCII as "\x1B", a backslash as "\\"; no longer than `limit` characters, a longer text cut
// there and ended with "...".
std::string printable(std::string_view text, std::size_t limit = 64);

}  // namespace machine::text
