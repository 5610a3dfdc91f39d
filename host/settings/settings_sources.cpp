#include "host/settings/settings_sources.h"

#include <utility>
#include <vector>

#include "host/settings/command_line.h"
#include "host/settings/usage.h"
#include "machine/text/printable.h"

namespace host {

namespace {

const char* optionOf(Setting setting) {
    for (const SettingNames& names : kSettingNames) {
        if (names.setting == setting) return names.option;
    }
    return "";
}

// The settings the options give, each named by its option.
SourceRead readOptions(const std::vector<GivenSetting>& given) {
    SourceRead source;
    source.values.from = SettingFrom::kCommandLine;
    for (const GivenSetting& setting : given) {
        source.take(setting.setting, setting.value, optionOf(setting.setting));
    }
    return source;
}

// Which settings file is read: the usual one, which need not be there, or one --config names.
enum class FileKind { kUsual, kNamed };

SourceRead readSettingsFileOf(const SettingsSources& sources, const std::string& path,
                              FileKind kind) {
    if (path.empty()) {
        // Settings a user put in ~/.config would be passed over without a word.
        SourceRead source;
        if (kind == FileKind::kUsual) {
            source.warnings.push_back(
                "no settings file is read: neither XDG_CONFIG_HOME nor HOME is set to an "
                "absolute path");
        }
        return source;
    }
    const SettingsFileText file = sources.readFile(path);
    if (!file.error) return parseSettingsFile(file.text, shownPath(path));
    SourceRead source;
    if (kind == FileKind::kUsual && file.missing) return source;
    const std::string named = kind == FileKind::kNamed
                                  ? "--config='" + machine::text::printable(path) + "'"
                                  : shownPath(path);
    source.stop(named + ": " + *file.error);
    return source;
}

}  // namespace

ProcessSettings readProcessSettings(const SettingsSources& sources) {
    ProcessSettings result;
    const CommandLineRead command = readCommandLine(sources.arguments);
    const CommandLine& line = command.line;
    const std::string path = line.configPath.value_or(defaultSettingsFile(sources.environment));
    result.error = command.error;
    if (!command.error) {
        switch (line.answer) {
            case CommandLine::Answer::kHelp: result.answer = usageText(path); return result;
            case CommandLine::Answer::kVersion: result.answer = versionText(); return result;
            case CommandLine::Answer::kNone: break;
        }
    }
    if (!result.error && line.configPath && line.configPath->empty()) {
        result.error = "--config='' names no file: use --config FILE";
    }
    // After an error of the command line's, the rest is still read, for what it says of the
    // display: the options before the error, the variables and the file.

    const SourceRead options = readOptions(line.settings);
    const SourceRead environment = readEnvironment(sources.environment);
    const SourceRead file =
        readSettingsFileOf(sources, path, line.configPath ? FileKind::kNamed : FileKind::kUsual);
    // A bad value is no error where a source above gives the setting a good one.
    const std::pair<const SourceRead*, std::vector<const SettingValues*>> layers[] = {
        {&options, {}},
        {&environment, {&options.values}},
        {&file, {&options.values, &environment.values}},
    };
    for (const auto& [source, above] : layers) {
        if (!result.error) result.error = source->error(above);
        result.warnings.insert(result.warnings.end(), source->warnings.begin(),
                               source->warnings.end());
    }
    result.settings = layered({&options.values, &environment.values, &file.values});
    result.settings.listMidi = line.listMidi;
    result.settings.exportSetup = line.exportSetup.value_or("");
    result.settings.settingsFile = path;
    return result;
}

}  // namespace host
