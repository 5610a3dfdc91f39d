#pragma once

#include <string>

namespace test {

// Writes `text` to `path`, over whatever was there.
void writeFile(const std::string& path, const std::string& text);
// What `path` holds; "" when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace test
