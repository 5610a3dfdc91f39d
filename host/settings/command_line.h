#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/settings/settings.h"

namespace host {

// One setting as an option gives it.
struct GivenSetting {
    Setting setting;
    std::string value;
};

// What the command line asks for.
struct CommandLine {
    // --help and --version are answered instead of running; what follows them is not read.
    enum class Answer { kNone, kHelp, kVersion };
    Answer answer = Answer::kNone;
    std::vector<GivenSetting> settings;     // in the order given: a later one beats an earlier
    std::optional<std::string> configPath;  // --config FILE: the settings file to read instead
    bool listMidi = false;
    std::optional<std::string> exportSetup;  // --export-setup FILE
};

struct CommandLineRead {
    CommandLine line;
    // One line naming an unknown option, an option without its value or with a value it does
    // not take, or an argument that is no option, and pointing at --help.
    std::optional<std::string> error;
};

// Reads the arguments after the program's name, GNU style: "--option value" or
// "--option=value", "-h" for "--help", and "--" ending the options. The values are taken as they
// stand; what they mean is read with the other settings.
CommandLineRead readCommandLine(const std::vector<std::string>& arguments);

}  // namespace host
