#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/settings/settings.h"
#include "host/settings/settings_file.h"

namespace host {

// Everything a process reads its settings from, so that a test can give its own.
struct SettingsSources {
    std::vector<std::string> arguments;  // after the program's name
    Environment environment;
    std::function<SettingsFileText(const std::string& path)> readFile = &readSettingsFile;
};

// What the process does before its machine is built.
struct ProcessSettings {
    // What --help or --version answers on standard output instead of running; nothing: run.
    std::optional<std::string> answer;
    // With an error, as far as they could be read, so that the display is known where it can be.
    Settings settings;
    // One line: the first bad option, then bad value of an option, of a variable, or bad line
    // of the settings file.
    std::optional<std::string> error;
    // Lines said before the program runs, not for an answer: likely slips, and that no settings
    // file is read when nothing names a place for the usual one.
    std::vector<std::string> warnings;
};

// The command line first: its errors, then --help or --version, which need nothing else. Then
// the settings: each option over its variable, each variable over its key in the settings file
// (the one --config names, else the usual one, which need not be there).
ProcessSettings readProcessSettings(const SettingsSources& sources);

}  // namespace host
