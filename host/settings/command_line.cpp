/*
 * Turns the argument list into a CommandLine in one pass from left to right. Each argument is
 * split at its first '=' and its name looked up; its value then comes from after the '=', from the
 * next argument or from the option's own fixed value. Settings are collected as raw text,
 * unjudged, and the first argument that cannot be read ends the pass with an error.
 */
#include "host/settings/command_line.h"

#include <string_view>

#include "machine/text/printable.h"

namespace host {

namespace {

// An option the command line knows: a setting's, or one of its own.
struct Option {
    enum class Kind { kSetting, kHelp, kVersion, kListMidi, kConfig, kExportSetup };
    Kind kind;
    const char* valueName;  // null: a switch
    // Read only when kind is kSetting.
    Setting setting = Setting::kDisplay;
    const char* switchValue = "1";  // what a switch sets
};

std::optional<Option> optionNamed(std::string_view name) {
    using Kind = Option::Kind;
    if (name == "--help" || name == "-h") return Option{Kind::kHelp, nullptr};
    if (name == "--version") return Option{Kind::kVersion, nullptr};
    if (name == "--list-midi") return Option{Kind::kListMidi, nullptr};
    if (name == "--config") return Option{Kind::kConfig, "FILE"};
    if (name == "--export-setup") return Option{Kind::kExportSetup, "FILE"};
    for (const SettingNames& names : kSettingNames) {
        if (name == names.option) {
            return Option{Kind::kSetting, names.valueName, names.setting, names.switchValue};
        }
    }
    return std::nullopt;
}

std::string quoted(std::string_view argument) {
    return "'" + machine::text::printable(argument) + "'";
}

}  // namespace

CommandLineRead readCommandLine(const std::vector<std::string>& arguments) {
    CommandLineRead read;
    CommandLine& line = read.line;
    const auto fail = [&](const std::string& what) {
        read.error = what + "; see korvatun --help";
        return read;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // No operands are taken, so any argument after "--" fails here, as do an empty one and a
        // lone "-".
        if (optionsEnded || !argument.starts_with('-') || argument == "-") {
            return fail("unexpected argument " + quoted(argument));
        }
        const auto equals = argument.find('=');
        // Without an '=' the position is npos and the whole argument is the name. "--script=a=b"
        // has the value "a=b".
        const std::string_view name = argument.substr(0, equals);
        const auto option = optionNamed(name);
        if (!option) return fail("unknown option " + quoted(name));

        std::string value = option->switchValue;
        if (!option->valueName) {
            if (equals != std::string_view::npos) {
                return fail("option " + quoted(name) + " takes no value");
            }
        } else if (equals != std::string_view::npos) {
            value = std::string(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // Taken whatever it looks like: in "--midi --trace", "--trace" becomes the MIDI value.
            // Moving i on keeps the loop from reading it again as an option.
            value = arguments[++i];
        } else {
            return fail("option " + quoted(name) + " needs a value (" + std::string(name) + " " +
                        option->valueName + ")");
        }

        switch (option->kind) {
            // Returning at once leaves later mistakes unreported, but one before --help has
            // already failed.
            case Option::Kind::kHelp: line.answer = CommandLine::Answer::kHelp; return read;
            case Option::Kind::kVersion: line.answer = CommandLine::Answer::kVersion; return read;
            case Option::Kind::kListMidi: line.listMidi = true; break;
            // A repeated --config replaces the path before it.
            case Option::Kind::kConfig: line.configPath = std::move(value); break;
            case Option::Kind::kExportSetup: line.exportSetup = std::move(value); break;
            case Option::Kind::kSetting:
                line.settings.push_back({option->setting, std::move(value)});
                break;
        }
    }
    return read;
}

}  // namespace host
