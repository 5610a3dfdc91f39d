#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/follow/midi_choice.h"
#include "host/system/environment.h"

namespace host {

enum class DisplayKind { kWindow, kHeadless };

// Which program a Program Change leaves with: the MT-32's own number, or the General MIDI
// program nearest the timbre it names.
enum class ProgramMapKind { kMt32, kGeneralMidi };

// Where a setting's value came from.
enum class SettingFrom { kDefault, kCommandLine, kEnvironment, kFile };

struct Settings {
    DisplayKind display = DisplayKind::kWindow;
    std::optional<int> scale;  // 1..8; none: the largest that fits the desktop
    bool fullscreen = false;
    // The line beneath the screen: where MIDI goes, a picker of outputs, Send all again and an
    // activity light.
    bool line = true;
    MidiChoice midi;
    SettingFrom midiFrom = SettingFrom::kDefault;
    // What gave the MIDI choice, as messages name it: "--midi", "KORVATUN_MIDI" or "the settings
    // file PATH"; empty when nothing set it.
    std::string midiNamedBy;
    std::string scriptPath;     // empty: no script
    std::string scriptNamedBy;  // the option or variable that gave scriptPath, as messages name it
    bool trace = false;
    ProgramMapKind map = ProgramMapKind::kMt32;
    // After each timbre's Program Change, a short note on its channel.
    bool audition = false;
    // The channels' timbres kept from one run to the next.
    bool remember = false;
    // List the MIDI output ports, and which the automatic choice takes, instead of running.
    bool listMidi = false;
    // Write the remembered channels as a Standard MIDI File here, instead of running.
    std::string exportSetup;
    // The settings file this run reads (the one --config names, else the usual one), whether or
    // not it is there; empty when there is none to read (HOME and XDG_CONFIG_HOME name no place).
    std::string settingsFile;
};

inline constexpr int kMaxScale = 8;

// The settings a user gives, each by an option, an environment variable and, for most, a key of
// the settings file.
enum class Setting {
    kDisplay,
    kScale,
    kFullscreen,
    kLine,
    kMidi,
    kMap,
    kAudition,
    kRemember,
    kScript,
    kTrace,
};

struct SettingNames {
    Setting setting;
    const char* option;             // "--scale"
    const char* variable;           // "KORVATUN_SCALE"
    const char* fileKey;            // "scale"; null: the settings file does not take it
    const char* valueName;          // "N", as the help shows it; null: the option is a switch
    const char* switchValue = "1";  // what the option sets, when it is a switch
};

inline constexpr SettingNames kSettingNames[] = {
    {Setting::kMidi, "--midi", "KORVATUN_MIDI", "midi", "NAME"},
    {Setting::kScale, "--scale", "KORVATUN_SCALE", "scale", "N"},
    {Setting::kFullscreen, "--fullscreen", "KORVATUN_FULLSCREEN", "fullscreen", nullptr},
    {Setting::kDisplay, "--display", "KORVATUN_DISPLAY", "display", "window|headless"},
    {Setting::kLine, "--no-line", "KORVATUN_LINE", "line", nullptr, "0"},
    {Setting::kMap, "--map", "KORVATUN_MAP", "map", "gm|mt32"},
    {Setting::kAudition, "--audition", "KORVATUN_AUDITION", "audition", nullptr},
    {Setting::kRemember, "--remember", "KORVATUN_REMEMBER", "remember", nullptr},
    {Setting::kScript, "--script", "KORVATUN_SCRIPT", nullptr, "FILE"},
    {Setting::kTrace, "--trace", "KORVATUN_TRACE", nullptr, nullptr},
};

// What one source of settings (the command line, the environment, the settings file) sets; what
// it leaves unset, a source below it may set.
struct SettingValues {
    SettingFrom from = SettingFrom::kDefault;  // which source this is
    std::optional<DisplayKind> display;
    std::optional<int> scale;
    std::optional<bool> fullscreen;
    std::optional<bool> line;
    std::optional<MidiChoice> midi;
    std::string midiNamedBy;
    std::optional<std::string> scriptPath;
    std::string scriptNamedBy;
    std::optional<bool> trace;
    std::optional<ProgramMapKind> map;
    std::optional<bool> audition;
    std::optional<bool> remember;
};

// The settings the sources give, highest first: the first that sets a setting gives its value,
// and a setting none of them sets keeps its default.
Settings layered(const std::vector<const SettingValues*>& highestFirst);

struct SettingRead {
    // One line naming the setting (by `label`), its value and what is allowed.
    std::optional<std::string> error;
    // A value taken as it stands that looks like a slip (a keyword in the wrong case, say).
    std::optional<std::string> warning;
};

// Takes `value` as `setting` into `values`, naming it `label` ("--scale", "KORVATUN_SCALE") in
// what it says. The empty value is the automatic choice for the MIDI setting and not allowed
// for any other.
SettingRead readSetting(Setting setting, std::string_view value, std::string_view label,
                        SettingValues& values);

// Whether `values` sets `setting`.
bool sets(const SettingValues& values, Setting setting);

// What one source of settings gives.
struct SourceRead {
    // One thing wrong with the source, in one line: a bad value of `setting`, or (setting none)
    // something the source could not read at all, where it stopped.
    struct Problem {
        std::optional<Setting> setting;
        std::string line;
    };

    SettingValues values;
    std::vector<Problem> problems;  // in the order found
    std::vector<std::string> warnings;

    // Takes `value` as `setting`, named `label` in what is said: a bad value is a problem, and
    // each slip a warning.
    void take(Setting setting, std::string_view value, std::string_view label);
    // Stops the source here: it could not read `line`.
    void stop(std::string line);

    // The first problem that stands when `above` are the sources over this one: a bad value of
    // a setting one of them sets is overruled by it; what the source could not read at all always
    // stands. Nothing when none stands.
    std::optional<std::string> error(const std::vector<const SettingValues*>& above = {}) const;
};

// Reads the KORVATUN_* variables. A variable set to the empty string counts as not set.
SourceRead readEnvironment(const Environment& environment);

struct SettingsResult {
    Settings settings;
    // One line naming the variable, its value and what is allowed, for the first bad value.
    std::optional<std::string> error;
    // Values taken as they stand that look like a slip (a keyword in the wrong case, say).
    std::vector<std::string> warnings;
};

// The settings the KORVATUN_* variables alone give.
SettingsResult readSettings(const Environment& environment);

}  // namespace host
