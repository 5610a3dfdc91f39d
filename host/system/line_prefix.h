#pragma once

#include <string_view>

namespace host {

// How each of the program's own lines begins, on stderr and in the browser's console.
inline constexpr std::string_view kLinePrefix = "korvatun: ";

}  // namespace host
