#pragma once

#include <string>
#include <string_view>

namespace host {

// A file's path as a message shows it: control bytes escaped, and whole unless absurdly long.
std::string shownPath(std::string_view path);

}  // namespace host
