/*
 * Connects the channels' text and MIDI forms to files on disk. channelsFile finds the path,
 * readChannelsFile checks and reads the file before handing its text to parseChannels, and the two
 * writers make their whole content in memory before replaceFile puts it in place. No state is kept
 * between calls, and an empty path, which channelsFile can return, is refused by each of the
 * others with an error.
 */
#include "host/setup/setup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/setup/setup_midi_file.h"
#include "host/system/file_writes.h"
#include "host/system/shown_path.h"
#include "host/system/whole_file.h"

namespace host {

std::string channelsFile(const Environment& environment) {
    const auto absolute = [&](const char* name) {
        const char* value = environment(name);
        return value && value[0] == '/' ? std::string(value) : std::string();
    };
    std::string folder = absolute("XDG_STATE_HOME");
    if (folder.empty()) {
        folder = absolute("HOME");
        if (folder.empty()) return {};
        folder += "/.local/state";
    }
    return folder + "/korvatun/channels";
}

ChannelsRead readChannelsFile(const std::string& path) {
    ChannelsRead read;
    // Sets the error and returns a copy of read, whose programs are still kNoPrograms as nothing
    // has been parsed.
    const auto cannot = [&](const std::string& why) {
        read.error = "cannot read the channels file " + shownPath(path) + ": " + why;
        return read;
    };
    if (path.empty()) {
        read.error = "cannot read the channels file: no path names it";
        return read;
    }
    // Not blocking, should it be a FIFO; whatever it is, it is looked at before it is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Only ENOENT counts as a file not kept yet. ENOTDIR is an error here, unlike in
        // readSettingsFile.
        if (errno != ENOENT) return cannot(std::strerror(errno));
        read.missing = true;
        return read;
    }
    // Zeroed so that the mode tested below is defined even when fstat fails.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return cannot(S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file");
    }
    WholeRead whole = readWhole(fd, kMaxChannelsFileBytes);
    close(fd);
    switch (whole.failure) {
        case WholeRead::Failure::kNone: break;
        case WholeRead::Failure::kRead: return cannot(std::strerror(whole.errorNumber));
        case WholeRead::Failure::kTooLarge:
            return cannot("it is larger than " + std::to_string(kMaxChannelsFileBytes / 1024) +
                          " KiB");
    }
    // The shown path becomes the FILE part of a bad line's "FILE:LINE: why".
    return parseChannels(whole.text, shownPath(path));
}

std::optional<std::string> writeChannelsFile(const std::string& path, const Programs& programs) {
    if (path.empty()) return "cannot write the channels file: no path names it";
    if (auto error = replaceFile(path, channelsText(programs))) {
        return "cannot write the channels file " + shownPath(path) + ": " + *error;
    }
    return std::nullopt;
}

std::optional<std::string> writeSetupMidiFile(const std::string& path, const Programs& programs) {
    if (path.empty()) return "cannot write the MIDI file: no path names it";
    const std::vector<std::uint8_t> bytes = setupMidiFile(programs);
    // The view carries its length, so zero bytes in the MIDI data do not cut it short. It points
    // into bytes, which must stay alive and unchanged until replaceFile returns.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto error = replaceFile(path, text)) {
        return "cannot write the MIDI file " + shownPath(path) + ": " + *error;
    }
    return std::nullopt;
}

}  // namespace host
