#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/settings/settings.h"
#include "host/system/shown_path.h"

namespace host {

// A settings file is a few lines a person writes: far smaller than this.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

struct SettingsFileText {
    std::string text;
    std::optional<std::string> error;  // why it cannot be read, when it cannot
    bool missing = false;              // with the error: there is no such file
    int errorNumber = 0;               // with the error: the errno that said so, if any
};

// Reads the whole settings file at `path`, which must be a regular file: a directory, a FIFO, a
// socket or a device (a pipe on /dev/stdin, /dev/zero), a read error partway, or a file larger
// than kMaxSettingsFileBytes (read no further) is an error, never an empty file.
SettingsFileText readSettingsFile(const std::string& path);

// The settings file read when none is named: $XDG_CONFIG_HOME/korvatun/korvatun.conf, or
// $HOME/.config/korvatun/korvatun.conf when XDG_CONFIG_HOME is unset, empty or not an absolute
// path. Empty when HOME is needed and is not an absolute path either.
std::string defaultSettingsFile(const Environment& environment);

// A line of a settings file as its reading splits it, each part a view into the file's text.
struct SettingsFileLine {
    int number = 0;            // counted from 1
    std::string_view line;     // all of it but its '\n'
    std::string_view setting;  // without its comment and the spaces around it; empty for none
    std::size_t equals = std::string_view::npos;  // where in `setting` its first '=' is
    std::string_view key;                         // before that '=', spaces around not counting
    std::string_view value;                       // after it, the same
};

// The lines of a settings file's text, a byte-order mark at its start not counting: `#` starts a
// comment to the end of its line, and a line's first '=' parts its key from its value.
std::vector<SettingsFileLine> settingsFileLines(std::string_view text);

// The settings of a settings file's text: `key = value` lines, `#` starting a comment to the end
// of its line, spaces around the key and the value not counting. Each bad line is a problem named
// `fileName`:LINE: a bad value is one of its setting, and the reading goes on; a line with no '='
// or a key the file does not take stops it.
SourceRead parseSettingsFile(std::string_view text, std::string_view fileName);

}  // namespace host
