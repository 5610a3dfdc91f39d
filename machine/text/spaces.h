#pragma once

#include <string_view>

namespace machine::text {

// `text` without the spaces (and tabs, line ends) around it.
inline std::string_view withoutSurroundingSpaces(std::string_view text) {
    constexpr std::string_view kSpaces = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

}  // namespace machine::text
