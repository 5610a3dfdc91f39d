#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace test {

// The whole lines of `text`, without their line ends; a last line not yet ended is left out, as
// of a stream still being written.
std::vector<std::string> linesOf(const std::string& text);
// Writes `text` to `path`, over whatever was there.
void writeFile(const std::string& path, const std::string& text);
// What `path` holds; "" when it cannot be read.
std::string readFile(const std::string& path);
// The names a folder holds.
std::set<std::string> namesIn(const std::string& folder);
// The permission bits of what `path` names, through a link; every bit set, which no mode has,
// when it names nothing.
mode_t modeOf(const std::string& path);
// The process's umask, left as it was.
mode_t currentUmask();

}  // namespace test
