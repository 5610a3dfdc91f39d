#include "host/system/file_writes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// A regular file always has room, so writeAll never waits; the bound is only its own.
constexpr int kReplaceStallBoundMs = 10'000;
// Names a new file beside the file it replaces takes before one is free.
constexpr int kTemporaryNameTries = 100;

// The folder `path` is in, as a path of its own.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes `folder`, and the folders above it that are missing, each for its owner alone. The errno
// that stopped it, or 0.
int makeFolders(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    if (errno != ENOENT) return errno;
    const std::string above = folderOf(folder);
    if (above == folder) return ENOENT;
    if (const int error = makeFolders(above)) return error;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// A new file of a unique name beside the file it will replace, removed when it goes unless it
// has been renamed over that file.
class TemporaryFile {
public:
    // Opens the file, with `mode` less the umask; `fd()` is negative, and `error()` says why,
    // when it cannot.
    TemporaryFile(const std::string& target, mode_t mode) {
        static std::atomic<unsigned> serial{0};
        const std::string folder = folderOf(target);
        const std::string base = target.substr(target.rfind('/') + 1);
        for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
            path_ = folder + "/." + base + "-" + std::to_string(getpid()) + "-" +
                    std::to_string(serial++) + ".new";
            fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        if (fd_ < 0) {
            error_ = errno;
            path_.clear();
        }
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }

    // Closes the file, reporting what the close says (a full disk may say it only then).
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    // Puts the closed file in the place of `target`, for good.
    int renameOver(const std::string& target) {
        if (rename(path_.c_str(), target.c_str()) != 0) return errno;
        path_.clear();
        return 0;
    }

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

// Flushes a folder's list of names to the disk, so that a rename in it lasts; a file system that
// cannot is no failure of the file, which is in place.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

WriteEnd writeAll(int fd, std::span<const std::uint8_t> bytes, int stallBoundMs) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return {WriteEnd::Kind::kFailed, errno};
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, stallBoundMs) <= 0) return {WriteEnd::Kind::kStalled, 0};
    }
    return {};
}

std::string fileProblem(int error, const std::string& path) {
    struct stat info {};
    if (error == ENXIO && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        return "no program is reading it";
    }
    return std::strerror(error);
}

std::optional<std::string> replaceFile(const std::string& path, std::string_view text,
                                       mode_t newFileMode) {
    const auto because = [](int error) { return std::string(std::strerror(error)); };
    if (path.empty()) return "no path names it";

    // The file to replace: the one a link at `path` leads to, or `path` itself when it is new.
    std::string target = path;
    std::optional<mode_t> oldMode;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        char* real = realpath(path.c_str(), nullptr);
        if (!real) {
            return errno == ENOENT ? "it is a link to a file that does not exist" : because(errno);
        }
        target = real;
        std::free(real);
        if (stat(target.c_str(), &info) != 0) return because(errno);
        if (!S_ISREG(info.st_mode)) return "it is not a regular file";
        oldMode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return because(errno);
    } else if (const int error = makeFolders(folderOf(path))) {
        return "cannot make its folder: " + because(error);
    }

    TemporaryFile file(target, oldMode.value_or(newFileMode));
    if (file.fd() < 0) return because(file.error());
    // The umask may have taken bits of the old file's mode away.
    if (oldMode && fchmod(file.fd(), *oldMode) != 0) return because(errno);
    const WriteEnd written = writeAll(
        file.fd(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        kReplaceStallBoundMs);
    if (written.kind == WriteEnd::Kind::kFailed) return because(written.error);
    if (!written.done()) {
        return "the disk took nothing for " + std::to_string(kReplaceStallBoundMs / 1000) + " s";
    }
    if (fsync(file.fd()) != 0) return because(errno);
    if (const int error = file.close()) return because(error);
    if (const int error = file.renameOver(target)) return because(error);
    syncFolder(folderOf(target));
    return std::nullopt;
}

}  // namespace host
