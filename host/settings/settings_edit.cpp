#include "host/settings/settings_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/settings/settings.h"
#include "host/settings/settings_file.h"
#include "host/system/file_writes.h"
#include "host/system/whole_file.h"
#include "machine/text/printable.h"
#include "machine/text/spaces.h"

namespace host {

namespace {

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

    // The text to edit: the file's, through a link at `path`, or none when there is no file yet
    // (or a link to none, which replaceFile refuses). Not blocking, should it be a FIFO.
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        struct stat info {};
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
    if (auto error = replaceFile(path, edit.text)) return cannot + *error;
    return std::nullopt;
}

}  // namespace host
