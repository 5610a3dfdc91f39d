#include "host/settings/settings_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "host/settings/settings.h"
#include "host/settings/settings_file.h"
#include "host/system/file_writes.h"
#include "host/system/whole_file.h"
#include "machine/text/printable.h"
#include "machine/text/spaces.h"

namespace host {

namespace {

// A regular file always has room, so writeAll never waits; the bound is only its own.
constexpr int kStallBoundMs = 10'000;
// Names a new file beside the settings file takes before one is free.
constexpr int kTemporaryNameTries = 100;

const char* midiKey() {
    for (const SettingNames& names : kSettingNames) {
        if (names.setting == Setting::kMidi) return names.fileKey;
    }
    return nullptr;
}

// Why `name` cannot be the MIDI line's value, read back as it stands; nothing when it can.
std::optional<std::string> unwritable(std::string_view name) {
    const std::string cannot =
        std::string(midiKey()) + "='" + machine::text::printable(name) + "' cannot be kept: ";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return cannot + "it has a control character";
    }
    if (name.find('#') != std::string_view::npos) return cannot + "'#' would start a comment";
    if (machine::text::withoutSurroundingSpaces(name).size() != name.size()) {
        return cannot + "the spaces at its ends would not be read back";
    }
    SettingValues values;
    return readSetting(Setting::kMidi, name, midiKey(), values).error;
}

// Where a part of `text` begins in it.
std::size_t offsetIn(std::string_view text, std::string_view part) {
    return static_cast<std::size_t>(part.data() - text.data());
}

// A line's end as the file's first line has it.
std::string_view lineEndOf(std::string_view text) {
    const auto end = text.find('\n');
    return end != std::string_view::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

// `line`, the midi line of `text`, with `name` for its value.
std::string withValue(std::string_view text, const SettingsFileLine& line, std::string_view name) {
    const std::size_t equals = offsetIn(text, line.setting) + line.equals;
    const std::size_t afterEquals = equals + 1;
    std::string edited(text.substr(0, afterEquals));
    if (!line.value.empty()) {
        const std::size_t valueBegin = offsetIn(text, line.value);
        const std::size_t valueEnd = valueBegin + line.value.size();
        // An empty name takes the space before the old value with it, as "midi =" reads.
        if (!name.empty()) edited.append(text.substr(afterEquals, valueBegin - afterEquals));
        edited.append(name);
        edited.append(text.substr(valueEnd));
        return edited;
    }
    if (!name.empty()) {
        const bool spacedKey = offsetIn(text, line.key) + line.key.size() < equals;
        if (spacedKey) edited += ' ';
        edited.append(name);
        if (afterEquals < text.size() && text[afterEquals] == '#') edited += ' ';
    }
    edited.append(text.substr(afterEquals));
    return edited;
}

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

SettingsEdit withMidiSetting(std::string_view text, std::string_view name) {
    if (auto error = unwritable(name)) return {{}, std::move(error)};
    const std::vector<SettingsFileLine> lines = settingsFileLines(text);
    const SettingsFileLine* midi = nullptr;
    for (const SettingsFileLine& line : lines) {
        if (line.equals != std::string_view::npos && line.equals > 0 && line.key == midiKey()) {
            midi = &line;
        }
    }
    if (midi) return {withValue(text, *midi, name), std::nullopt};

    const std::string_view lineEnd = lineEndOf(text);
    std::string edited(text);
    const bool onlyAMark = lines.empty();  // nothing, or a byte-order mark alone
    if (!onlyAMark && !edited.ends_with('\n')) {
        edited.append(edited.ends_with('\r') && lineEnd == "\r\n" ? "\n" : lineEnd);
    }
    edited.append(midiKey());
    edited.append(name.empty() ? " =" : " = ");
    edited.append(name);
    edited.append(lineEnd);
    return {std::move(edited), std::nullopt};
}

std::optional<std::string> rememberMidiSetting(const std::string& path, std::string_view name) {
    const std::string cannot = "cannot write the settings file " + shownPath(path) + ": ";
    const auto because = [&](int error) { return cannot + std::strerror(error); };
    if (path.empty()) return "cannot write the settings file: no path names it";

    // The file to replace: the one a link at `path` leads to, or `path` itself when it is new.
    std::string target = path;
    std::string text;
    std::optional<mode_t> oldMode;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        char* real = realpath(path.c_str(), nullptr);
        if (!real) {
            return errno == ENOENT ? cannot + "it is a link to a file that does not exist"
                                   : because(errno);
        }
        target = real;
        std::free(real);
        if (stat(target.c_str(), &info) != 0) return because(errno);
        if (!S_ISREG(info.st_mode)) return cannot + "it is not a regular file";
        // Not blocking, should it have become a FIFO since.
        const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return because(errno);
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return cannot + "it is not a regular file";
        }
        WholeRead read = readWhole(fd, kMaxSettingsFileBytes);
        close(fd);
        switch (read.failure) {
            case WholeRead::Failure::kNone: text = std::move(read.text); break;
            case WholeRead::Failure::kRead: return because(read.errorNumber);
            case WholeRead::Failure::kTooLarge:
                return cannot + "it is larger than " +
                       std::to_string(kMaxSettingsFileBytes / 1024) + " KiB";
        }
        oldMode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return because(errno);
    }

    const SettingsEdit edit = withMidiSetting(text, name);
    if (edit.error) return cannot + *edit.error;
    // The next start would refuse to read it.
    if (edit.text.size() > kMaxSettingsFileBytes) {
        return cannot + "it would be larger than " + std::to_string(kMaxSettingsFileBytes / 1024) +
               " KiB";
    }
    if (!oldMode) {
        if (const int error = makeFolders(folderOf(path))) {
            return cannot + "cannot make its folder: " + std::strerror(error);
        }
    }

    TemporaryFile file(target, oldMode.value_or(0644));
    if (file.fd() < 0) return because(file.error());
    // The umask may have taken bits of the old file's mode away.
    if (oldMode && fchmod(file.fd(), *oldMode) != 0) return because(errno);
    const WriteEnd written = writeAll(
        file.fd(),
        std::span(reinterpret_cast<const std::uint8_t*>(edit.text.data()), edit.text.size()),
        kStallBoundMs);
    if (written.kind == WriteEnd::Kind::kFailed) return because(written.error);
    if (!written.done())
        return cannot + "the disk took nothing for " + std::to_string(kStallBoundMs / 1000) + " s";
    if (fsync(file.fd()) != 0) return because(errno);
    if (const int error = file.close()) return because(error);
    if (const int error = file.renameOver(target)) return because(error);
    syncFolder(folderOf(target));
    return std::nullopt;
}

}  // namespace host
