#pragma once

#include <string>

namespace host {

// What --help prints: every option, its environment variable and its key of the settings file,
// and where the settings file is; `settingsFile` is the one this run would read (empty: none).
std::string usageText(const std::string& settingsFile);

// What --version prints: the program's name and version, then the build's.
std::string versionText();

}  // namespace host
