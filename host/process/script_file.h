#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host {

// A script is a text a person writes: far smaller than this.
inline constexpr std::size_t kMaxScriptBytes = 4 * 1024 * 1024;

struct ScriptFile {
    std::string text;
    std::optional<std::string> error;  // why it cannot be read, when it cannot
    int errorNumber = 0;               // the errno of that, when there was one
};

// Reads the whole script at `path`; a read error partway, a directory, or a file larger than
// kMaxScriptBytes (read no further) is an error, never an empty script.
ScriptFile readScriptFile(const std::string& path);

}  // namespace host
