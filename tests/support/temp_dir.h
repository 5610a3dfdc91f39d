#pragma once

#include <string>

namespace test {

// A fresh, empty folder under the system's temporary folder, removed with all in it when the
// object goes, unless kept.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Leaves the folder in place when the object goes, for a look at what a failed test left.
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

}  // namespace test
