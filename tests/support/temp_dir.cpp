/*
 * Makes a uniquely named folder for a test and deletes it again on destruction.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    const std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/korvatun-test-XXXXXX";
    // mkdtemp() writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    if (kept_) return;
    std::error_code ignored;
    // The error_code form does not throw on a file system error, which would end the process from
    // a destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace test
