/*
 * Locates, reads and parses the settings file as separate steps that share no state.
 * defaultSettingsFile works out a path from the environment, readSettingsFile turns a path into
 * text or an error, and parseSettingsFile turns text into values, warnings and problems, with
 * settingsFileLines splitting it first. The caller carries each result to the next step, and must
 * not parse when the read gave an error. The split lines are views, so the text has to outlive
 * them. kSettingNames decides which keys are taken: an entry with a null fileKey has none.
 */
#include "host/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/system/whole_file.h"
#include "machine/text/printable.h"
#include "machine/text/spaces.h"

namespace host {

using machine::text::withoutSurroundingSpaces;

namespace {

// "midi, scale, fullscreen, display or line".
std::string fileKeys() {
    std::string keys;
    std::size_t left = 0;
    // Each bool adds 0 or 1. The count is needed before the next loop, which has to know when it
    // reaches the last key but one.
    for (const SettingNames& names : kSettingNames) left += names.fileKey != nullptr;
    for (const SettingNames& names : kSettingNames) {
        if (!names.fileKey) continue;
        keys += names.fileKey;
        --left;
        // left now counts the keys still to come. With five keys it runs 4, 3, 2, 1, 0: a comma
        // after the first three, " or " after the fourth, nothing after the last.
        keys += left > 1 ? ", " : left == 1 ? " or " : "";
    }
    return keys;
}

// What is wrong with a line's key, when the file does not take it.
std::string badKey(std::string_view key) {
    for (const SettingNames& names : kSettingNames) {
        // substr(2) drops the leading "--", so an option's own name used as a key gets an answer
        // saying where that setting can be given. An option shorter than two characters would make
        // substr throw.
        if (!names.fileKey && key == std::string_view(names.option).substr(2)) {
            return "'" + std::string(key) + "' is not read from the settings file: use " +
                   names.option + " or " + names.variable;
        }
    }
    return "unknown key '" + machine::text::printable(key) + "' (expected " + fileKeys() + ")";
}

// Why a file of `mode` that is no regular file is not read.
std::string notARegularFile(mode_t mode) {
    return std::string("cannot read the settings file: ") +
           (S_ISDIR(mode) ? "it is a directory" : "it is not a regular file");
}

}  // namespace

SettingsFileText readSettingsFile(const std::string& path) {
    SettingsFileText file;
    // Not blocking, so that a FIFO with no writer is refused rather than waited for.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the stat below can overwrite errno.
        const int error = errno;
        // A socket's file cannot be opened at all.
        struct stat info {};
        if (error == ENXIO && stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            file.error = notARegularFile(info.st_mode);
            return file;
        }
        // ENOTDIR means that something above the file in its path is not a folder, so the file
        // cannot exist either. Both count as missing, which readSettingsFileOf passes over for the
        // usual file; another error, such as EACCES, is reported.
        file.missing = error == ENOENT || error == ENOTDIR;
        file.errorNumber = error;
        file.error = std::string("cannot open the settings file: ") + std::strerror(error);
        return file;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        file.errorNumber = errno;
        file.error = std::string("cannot read the settings file: ") + std::strerror(errno);
        close(fd);
        return file;
    }
    // The type is taken from the open descriptor, not the path, so the file checked is the file
    // read even if the path is replaced meanwhile. errorNumber stays 0, as no call failed.
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        file.error = notARegularFile(info.st_mode);
        return file;
    }
    WholeRead read = readWhole(fd, kMaxSettingsFileBytes);
    close(fd);
    switch (read.failure) {
        case WholeRead::Failure::kNone: file.text = std::move(read.text); break;
        case WholeRead::Failure::kRead:
            // The number kept by readWhole is used because close may have changed errno since.
            file.errorNumber = read.errorNumber;
            file.error =
                std::string("cannot read the settings file: ") + std::strerror(read.errorNumber);
            break;
        case WholeRead::Failure::kTooLarge:
            file.error = "the settings file is larger than " +
                         std::to_string(kMaxSettingsFileBytes / 1024) + " KiB";
            break;
    }
    return file;
}

std::string defaultSettingsFile(const Environment& environment) {
    const auto absolute = [&](const char* name) {
        const char* value = environment(name);
        // The first-character test also turns away an empty value, whose first character is the
        // terminating zero.
        return value && value[0] == '/' ? std::string(value) : std::string();
    };
    std::string folder = absolute("XDG_CONFIG_HOME");
    if (folder.empty()) {
        folder = absolute("HOME");
        if (folder.empty()) return {};
        folder += "/.config";
    }
    return folder + "/korvatun/korvatun.conf";
}

std::vector<SettingsFileLine> settingsFileLines(std::string_view text) {
    std::vector<SettingsFileLine> lines;
    std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark
    // A final '\n' adds no empty line after it: "a\n" gives one line, "a\nb" two, and empty text
    // none.
    for (int number = 1; start < text.size(); ++number) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        SettingsFileLine& line = lines.emplace_back();
        line.number = number;
        line.line = text.substr(start, end - start);
        // Moved on before the continue below, which would otherwise repeat this line for ever.
        // Without a '\n', start ends up past the text and the loop stops.
        start = end + 1;
        line.setting = withoutSurroundingSpaces(line.line.substr(0, line.line.find('#')));
        // An offset into setting, not into line. "midi = file:/a=b # x" gives setting "midi =
        // file:/a=b", equals 5, key "midi" and value "file:/a=b": later '=' signs belong to the
        // value.
        line.equals = line.setting.find('=');
        if (line.equals == std::string_view::npos) continue;
        line.key = withoutSurroundingSpaces(line.setting.substr(0, line.equals));
        line.value = withoutSurroundingSpaces(line.setting.substr(line.equals + 1));
    }
    return lines;
}

SourceRead parseSettingsFile(std::string_view text, std::string_view fileName) {
    SourceRead source;
    source.values.from = SettingFrom::kFile;
    for (const SettingsFileLine& line : settingsFileLines(text)) {
        if (line.setting.empty()) continue;
        const std::string at = std::string(fileName) + ":" + std::to_string(line.number) + ": ";
        // setting is already trimmed, so a line with nothing but spaces before its '=' has equals
        // at 0, and this test catches every empty key.
        if (line.equals == std::string_view::npos || line.equals == 0) {
            source.stop(at + "'" + machine::text::printable(line.setting) + "' " +
                        (line.equals == 0 ? "names no setting" : "is not a setting") +
                        ": use key = value");
            return source;
        }
        const SettingNames* names = nullptr;
        for (const SettingNames& candidate : kSettingNames) {
            // fileKey is tested first because comparing a string_view with a null pointer is
            // undefined.
            if (candidate.fileKey && line.key == candidate.fileKey) names = &candidate;
        }
        if (!names) {
            source.stop(at + badKey(line.key));
            return source;
        }
        // A bad value is a problem of its setting alone: the lines after it are read still.
        const SettingRead read = readSetting(names->setting, line.value, line.key, source.values);
        if (read.error) source.problems.push_back({names->setting, at + *read.error});
        if (read.warning) source.warnings.push_back(at + *read.warning);
    }
    if (source.values.midi)
        source.values.midiNamedBy = "the settings file " + std::string(fileName);
    return source;
}

}  // namespace host
