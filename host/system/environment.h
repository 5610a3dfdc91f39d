#pragma once

#include <functional>

namespace host {

// Looks a variable up; null when it is not set. The process's own is getenv; a test's is a table.
using Environment = std::function<const char*(const char* name)>;

}  // namespace host
