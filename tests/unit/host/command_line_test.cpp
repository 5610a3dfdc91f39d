/*
 * Hands argument lists, without the program's name, to the command line reader and checks what it
 * makes of them. One table holds lists that are accepted, the other lists that are refused. An
 * accepted result is flattened into one line of text, with option names looked up in the host's
 * own table, so that a case is a plain string that also shows order and repeats. A refusal is
 * compared by its full message. The cases share no state and can stand in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/settings/command_line.h"

namespace {

using host::CommandLine;
using host::Setting;

// Finds the option as typed, dashes included, by a search through the host's table. A setting
// missing there becomes "?", which fails the comparison.
const char* settingName(Setting setting) {
    for (const auto& names : host::kSettingNames) {
        if (names.setting == setting) return names.option;
    }
    return "?";
}

// What a command line asks for, in one line: "help", "version", or the settings in order
// ("--scale=2 --midi=fluid"), then "config=FILE" and "list-midi" when asked.
std::string described(const CommandLine& line) {
    // An answer hides what was read before it: "--scale=2 --help" is described as "help" alone.
    if (line.answer == CommandLine::Answer::kHelp) return "help";
    if (line.answer == CommandLine::Answer::kVersion) return "version";
    std::string text;
    // Repeated settings are shown one by one, as the reader keeps both: "--scale 2 --scale=3"
    // gives "--scale=2 --scale=3". The config path below is a single value, so there the last one
    // given stands.
    for (const auto& given : line.settings) {
        text +=
            std::string(text.empty() ? "" : " ") + settingName(given.setting) + "=" + given.value;
    }
    if (line.configPath) text += (text.empty() ? "config=" : " config=") + *line.configPath;
    if (line.listMidi) text += text.empty() ? "list-midi" : " list-midi";
    if (line.exportSetup) text += (text.empty() ? "export=" : " export=") + *line.exportSetup;
    return text;
}

TEST(CommandLine, OptionsAreReadGnuStyle) {
    // An empty value differs from none: "--midi=" and "--midi" followed by "" are both accepted.
    // The first '=' ends the name, so "--midi=a=b" has the value "a=b". Switches take no value and
    // are recorded as 1, or as 0 for "--no-line".
    const struct {
        std::vector<std::string> arguments;
        const char* read;
    } cases[] = {
        {{}, ""},
        {{"--midi", "fluid"}, "--midi=fluid"},
        {{"--midi=jack: fluid"}, "--midi=jack: fluid"},
        {{"--midi="}, "--midi="},
        {{"--midi", ""}, "--midi="},
        {{"--midi=a=b"}, "--midi=a=b"},
        // A value is the next argument, whatever it looks like, as getopt takes it.
        {{"--midi", "--trace"}, "--midi=--trace"},
        {{"--scale", "2", "--scale=3"}, "--scale=2 --scale=3"},
        {{"--display", "headless", "--script=my script.txt"},
         "--display=headless --script=my script.txt"},
        {{"--fullscreen", "--trace"}, "--fullscreen=1 --trace=1"},
        // A switch that turns its setting off.
        {{"--no-line"}, "--no-line=0"},
        {{"--config", "a.conf", "--config=b.conf"}, "config=b.conf"},
        {{"--list-midi"}, "list-midi"},
        {{"--map", "gm", "--audition", "--remember"}, "--map=gm --audition=1 --remember=1"},
        {{"--export-setup", "song.mid"}, "export=song.mid"},
        {{"--"}, ""},
        {{"--scale=2", "--"}, "--scale=2"},
        // --help and --version answer at once: nothing after them is read.
        {{"-h"}, "help"},
        {{"--help"}, "help"},
        {{"--version"}, "version"},
        {{"--scale=2", "--help", "--no-such-option", "stray"}, "help"},
        {{"--version", "--help"}, "version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto read = host::readCommandLine(c.arguments);
        // Ends the test at the first refusal, printing its message, since the line read would mean
        // nothing then.
        ASSERT_FALSE(read.error) << *read.error;
        EXPECT_EQ(described(read.line), c.read);
    }
}

TEST(CommandLine, AWrongArgumentIsNamedWithAPointerToHelp) {
    // Names must match in full and in case, so "--mid" is not short for "--midi", and "-hv" is one
    // unknown option, not two letters. The message leaves out what follows '=' in "--foo=bar".
    // After "--" even "--help" is a plain argument, and the program takes none.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--foo"}, "unknown option '--foo'"},
        {{"--foo=bar"}, "unknown option '--foo'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hv"}, "unknown option '-hv'"},
        {{"---help"}, "unknown option '---help'"},
        {{"--Midi", "fluid"}, "unknown option '--Midi'"},
        {{"--mid", "fluid"}, "unknown option '--mid'"},
        {{"--midi=x", "--\x1B[2J"}, "unknown option '--\\x1B[2J'"},
        {{"--scale"}, "option '--scale' needs a value (--scale N)"},
        {{"--fullscreen", "--display"},
         "option '--display' needs a value (--display window|headless)"},
        {{"--config"}, "option '--config' needs a value (--config FILE)"},
        {{"--export-setup"}, "option '--export-setup' needs a value (--export-setup FILE)"},
        {{"--map"}, "option '--map' needs a value (--map gm|mt32)"},
        {{"--remember=0"}, "option '--remember' takes no value"},
        {{"--fullscreen=1"}, "option '--fullscreen' takes no value"},
        {{"--trace="}, "option '--trace' takes no value"},
        {{"--no-line=1"}, "option '--no-line' takes no value"},
        {{"--line"}, "unknown option '--line'"},
        {{"--help=me"}, "option '--help' takes no value"},
        {{"-h=1"}, "option '-h' takes no value"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--scale", "2", "2"}, "unexpected argument '2'"},
        {{"-"}, "unexpected argument '-'"},
        {{""}, "unexpected argument ''"},
        {{"--", "--help"}, "unexpected argument '--help'"},
        // The first wrong argument is the one named, and --help after it is not an answer.
        {{"--foo", "--bar", "--help"}, "unknown option '--foo'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto read = host::readCommandLine(c.arguments);
        // Must stop here when there is no error, because the next line dereferences it.
        ASSERT_TRUE(read.error);
        // The pointer to the help ends each message, so it is added here once and left out of the
        // table.
        EXPECT_EQ(*read.error, std::string(c.error) + "; see korvatun --help");
    }
}

}  // namespace
