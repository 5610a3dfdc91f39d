/*
 * Reads, writes and lists files for the tests, through binary streams so that bytes pass
 * unchanged, and looks up permission bits and the umask.
 */
#include "support/files.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace test {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\nb" gives {"a"}: no line end follows "b", so the search ends before it is stored.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    // A folder that cannot be opened throws std::filesystem::filesystem_error here.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return static_cast<mode_t>(~mode_t{0});
    return info.st_mode & 07777;
}

mode_t currentUmask() {
    // umask() tells the old mask only while setting a new one, hence the second call.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace test
