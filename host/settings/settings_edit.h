#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// A settings file's text after an edit, or why the edit cannot be made.
struct SettingsEdit {
    std::string text;                  // the whole new text; empty with an error
    std::optional<std::string> error;  // one line: the value, and why the file cannot hold it
};

// `text` with its MIDI setting set to `name`. The midi line the file's reading takes (the last)
// gets `name` as its value, keeping its indentation, the spaces around its '=' and its comment;
// an earlier midi line, overridden, stays. With no midi line, "midi = NAME" is added as the last
// line. Every other byte is kept, and an added line ends as the file's first line does (CRLF or
// LF). A name the reading would not give back as it stands is refused: one with '#' (a comment
// there), with spaces at its ends (not counted there), with a control byte, or naming no file.
SettingsEdit withMidiSetting(std::string_view text, std::string_view name);

// Makes the settings file at `path` choose `name` for MIDI from the next start on, by replacing
// it whole with withMidiSetting's text: written to a new file beside it, flushed to the disk and
// renamed over it, so that the file is the old one or the new one, never a part. A missing file
// is taken as empty and made (0644 less the umask), with any missing folder above it (0700 less
// the umask); an existing one keeps its mode; a link at `path` is followed, and the file it leads
// to replaced. A file that is not a regular one, or larger than kMaxSettingsFileBytes, is left
// alone. Nothing on success; else one line naming the file and why, and nothing of the attempt
// left behind.
std::optional<std::string> rememberMidiSetting(const std::string& path, std::string_view name);

}  // namespace host
