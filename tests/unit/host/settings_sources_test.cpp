#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/settings/settings_sources.h"
#include "host/settings/usage.h"
#include "unit/host/described_settings.h"

namespace {

using Map = std::map<std::string, std::string>;

// Has to agree with the /cfg that read() gives XDG_CONFIG_HOME: a text stored under this path is
// found only because the usual path is worked out from that variable.
constexpr const char* kUsualFile = "/cfg/korvatun/korvatun.conf";

// The process's settings from `arguments`, the variables `env` (XDG_CONFIG_HOME is /cfg unless
// it says otherwise) and the files `files` (path to text); a file not there is missing, and
// those under /locked cannot be read.
host::ProcessSettings read(const std::vector<std::string>& arguments, Map env = {},
                           const Map& files = {}) {
    // try_emplace leaves a value the case gave itself alone. A case that wants no usable
    // XDG_CONFIG_HOME therefore passes it as empty, since leaving it out would bring back /cfg.
    env.try_emplace("XDG_CONFIG_HOME", "/cfg");
    // The lookup keeps its own copy of the variables, so the pointers it hands out stay good as
    // long as the lookup itself does. Null means not set, which differs from a variable set to an
    // empty string.
    host::SettingsSources sources{arguments, [env](const char* name) -> const char* {
                                      const auto it = env.find(name);
                                      return it == env.end() ? nullptr : it->second.c_str();
                                  }};
    // Replaces the reading from disk, so that the outcome depends on the maps of the case and not
    // on files of the machine that runs the tests.
    sources.readFile = [files](const std::string& path) {
        host::SettingsFileText file;
        // Tested before the map, so a path under /locked/ fails even if a case lists a text for
        // it. Only the error is set and not the missing flag: the file counts as there but
        // unreadable.
        if (path.starts_with("/locked/")) {
            file.error = "cannot open the settings file: Permission denied";
        } else if (const auto it = files.find(path); it != files.end()) {
            file.text = it->second;
        } else {
            file.error = "cannot open the settings file: No such file or directory";
            // The flag matters beside the error: a usual file that is missing is passed over and
            // leaves the defaults, while the same outcome for a file named by --config is an
            // error.
            file.missing = true;
        }
        return file;
    };
    return host::readProcessSettings(sources);
}

// An option beats its variable, a variable beats its key in the settings file, and what none
// sets keeps its default.
TEST(ProcessSettings, OptionsBeatTheEnvironmentWhichBeatsTheFile) {
    // Each setting is decided on its own, not each source as a whole. With "--display headless",
    // KORVATUN_SCALE=3 and a file saying "midi = virtual" and "fullscreen = 1", all four values
    // survive, from three sources. An empty variable counts as not set and lets the file through,
    // but an empty --midi is a choice and hides the sources below it.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Map env;
        std::string file;  // the usual settings file; "": not there
        const char* settings;
    } cases[] = {
        {"nothing anywhere", {}, {}, "", "window scale=fit fullscreen=0 midi=default"},
        {"the file alone",
         {},
         {},
         "midi = fluid\nscale = 2\nfullscreen = 1\ndisplay = headless\n",
         "headless scale=2 fullscreen=1 midi=name 'fluid'"},
        {"the environment over the file",
         {},
         {{"KORVATUN_SCALE", "3"}, {"KORVATUN_MIDI", "jack:munt"}, {"KORVATUN_DISPLAY", "window"}},
         "midi = fluid\nscale = 2\ndisplay = headless\n",
         "window scale=3 fullscreen=0 midi=name jack 'munt'"},
        {"options over both",
         {"--scale", "4", "--midi=none", "--display=headless"},
         {{"KORVATUN_SCALE", "3"}, {"KORVATUN_MIDI", "jack:munt"}, {"KORVATUN_DISPLAY", "window"}},
         "midi = fluid\nscale = 2\ndisplay = window\n",
         "headless scale=4 fullscreen=0 midi=none"},
        {"each setting from where it is set",
         {"--display", "headless"},
         {{"KORVATUN_SCALE", "3"}},
         "midi = virtual\nfullscreen = 1\n",
         "headless scale=3 fullscreen=1 midi=virtual"},
        {"a switch over a variable that says 0",
         {"--fullscreen", "--trace"},
         {{"KORVATUN_FULLSCREEN", "0"}, {"KORVATUN_TRACE", "0"}},
         "fullscreen = 0\n",
         "window scale=fit fullscreen=1 midi=default trace=1"},
        {"a variable that says 0 over the file",
         {},
         {{"KORVATUN_FULLSCREEN", "0"}},
         "fullscreen = 1\n",
         "window scale=fit fullscreen=0 midi=default"},
        {"the line off by the option, over a variable and a file that want it",
         {"--no-line"},
         {{"KORVATUN_LINE", "1"}},
         "line = 1\n",
         "window scale=fit fullscreen=0 midi=default line=0"},
        {"the line on by a variable, over the file",
         {},
         {{"KORVATUN_LINE", "1"}},
         "line = 0\n",
         "window scale=fit fullscreen=0 midi=default"},
        {"the line off by the file",
         {},
         {},
         "line = 0\n",
         "window scale=fit fullscreen=0 midi=default line=0"},
        {"an empty variable is not set",
         {},
         {{"KORVATUN_MIDI", ""}, {"KORVATUN_SCALE", ""}},
         "midi = fluid\nscale = 2\n",
         "window scale=2 fullscreen=0 midi=name 'fluid'"},
        {"an empty --midi is the automatic choice, over the rest",
         {"--midi="},
         {{"KORVATUN_MIDI", "fluid"}},
         "midi = munt\n",
         "window scale=fit fullscreen=0 midi=default"},
        {"MIDI names lose their spaces from every source",
         {"--midi", " alsa: Munt "},
         {},
         "",
         "window scale=fit fullscreen=0 midi=name alsa 'Munt'"},
        {"MIDI names lose their spaces from every source",
         {},
         {{"KORVATUN_MIDI", "jack: fluid"}},
         "",
         "window scale=fit fullscreen=0 midi=name jack 'fluid'"},
        {"the later of two options",
         {"--scale=2", "--scale", "5"},
         {},
         "",
         "window scale=5 fullscreen=0 midi=default"},
        {"the script by option or variable, named as it came",
         {"--script", "option.txt"},
         {{"KORVATUN_SCRIPT", "env.txt"}},
         "",
         "window scale=fit fullscreen=0 midi=default script=option.txt(--script)"},
        {"the script by option or variable, named as it came",
         {},
         {{"KORVATUN_SCRIPT", "env.txt"}},
         "",
         "window scale=fit fullscreen=0 midi=default script=env.txt(KORVATUN_SCRIPT)"},
        {"--list-midi",
         {"--list-midi"},
         {},
         "",
         "window scale=fit fullscreen=0 midi=default list-midi"},
        {"the usual file under HOME",
         {},
         {{"XDG_CONFIG_HOME", ""}, {"HOME", "/cfg/home"}},
         "",
         "window scale=fit fullscreen=0 midi=name 'from-home'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // There in every case, but read only when XDG_CONFIG_HOME is empty and HOME is /cfg/home.
        // Its port name from-home shows in the result that this path was the one taken.
        Map files = {{"/cfg/home/.config/korvatun/korvatun.conf", "midi = from-home\n"}};
        // An empty text leaves the path out of the map, so the usual file is reported as missing
        // and not as an empty file.
        if (!c.file.empty()) files[kUsualFile] = c.file;
        const auto result = read(c.arguments, c.env, files);
        ASSERT_FALSE(result.error) << *result.error;
        // An answer is a text to print instead of running, as for --help. Ordinary options must
        // not produce one, and neither must --list-midi, which is a setting.
        EXPECT_FALSE(result.answer);
        EXPECT_EQ(test::described(result.settings), c.settings);
    }
}

// The MIDI choice knows which source gave it and how messages name that source, and the settings
// know which file they read, there or not.
TEST(ProcessSettings, TheMidiChoiceSaysWhereItCameFrom) {
    using From = host::SettingFrom;
    // namedBy is meant for messages, so control bytes in it are escaped, while settingsFile stays
    // the raw path: for "my\x1B.conf" the two differ. settingsFile is filled in even if the file
    // is missing, and is empty only where no place for one is known.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Map env;
        Map files;
        From from;
        const char* namedBy;
        const char* settingsFile;
    } cases[] = {
        {"nothing sets it", {}, {}, {}, From::kDefault, "", kUsualFile},
        {"the usual file",
         {},
         {},
         {{kUsualFile, "midi = fluid\n"}},
         From::kFile,
         "the settings file /cfg/korvatun/korvatun.conf",
         kUsualFile},
        {"a file --config names",
         {"--config", "my\x1B.conf"},
         {},
         {{"my\x1B.conf", "midi = none\n"}},
         From::kFile,
         "the settings file my\\x1B.conf",
         "my\x1B.conf"},
        {"a file without it",
         {},
         {},
         {{kUsualFile, "scale = 2\n"}},
         From::kDefault,
         "",
         kUsualFile},
        {"the environment over the file",
         {},
         {{"KORVATUN_MIDI", "munt"}},
         {{kUsualFile, "midi = fluid\n"}},
         From::kEnvironment,
         "KORVATUN_MIDI",
         kUsualFile},
        {"an option over both",
         {"--midi=virtual"},
         {{"KORVATUN_MIDI", "munt"}},
         {{kUsualFile, "midi = fluid\n"}},
         From::kCommandLine,
         "--midi",
         kUsualFile},
        {"an empty option asks for the automatic choice itself",
         {"--midi", ""},
         {{"KORVATUN_MIDI", "munt"}},
         {},
         From::kCommandLine,
         "--midi",
         kUsualFile},
        {"an empty variable sets nothing",
         {},
         {{"KORVATUN_MIDI", ""}},
         {},
         From::kDefault,
         "",
         kUsualFile},
        {"no file when nothing names a place",
         {},
         {{"XDG_CONFIG_HOME", ""}, {"KORVATUN_MIDI", "munt"}},
         {},
         From::kEnvironment,
         "KORVATUN_MIDI",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = read(c.arguments, c.env, c.files);
        ASSERT_FALSE(result.error) << *result.error;
        // The three are checked apart because they vary apart: with KORVATUN_MIDI=munt over a file
        // that also sets midi, the choice comes from the environment while settingsFile still
        // names the file that was read.
        EXPECT_EQ(result.settings.midiFrom, c.from);
        EXPECT_EQ(result.settings.midiNamedBy, c.namedBy);
        EXPECT_EQ(result.settings.settingsFile, c.settingsFile);
    }
}

// The named file replaces the usual one and is not laid over it. The usual file here sets midi =
// usual, and the described midi=default shows that nothing of it got through.
TEST(ProcessSettings, ConfigNamesTheFileReadInsteadOfTheUsualOne) {
    const Map files = {{kUsualFile, "scale = 2\nmidi = usual\n"}, {"other.conf", "scale = 3\n"}};
    EXPECT_EQ(test::described(read({"--config", "other.conf"}, {}, files).settings),
              "window scale=3 fullscreen=0 midi=default");
    // Options still beat the file that --config names: scale = 3 in other.conf gives way to
    // --scale=6.
    EXPECT_EQ(test::described(read({"--config=other.conf", "--scale=6"}, {}, files).settings),
              "window scale=6 fullscreen=0 midi=default");
    // Of two, the last.
    const auto last = read({"--config", "gone.conf", "--config", "other.conf"}, {}, files);
    // gone.conf is not in the map and would be an error if it were the one read, so the absence of
    // an error shows that only the later --config counts.
    ASSERT_FALSE(last.error) << *last.error;
    EXPECT_EQ(test::described(last.settings), "window scale=3 fullscreen=0 midi=default");
    EXPECT_EQ(last.settings.settingsFile, "other.conf");
}

// When nothing names a place for the usual settings file, the run says that none is read, once;
// not when --config names one, and not for --help or --version, which only answer.
TEST(ProcessSettings, NoPlaceForTheUsualFileIsSaid) {
    // The whole warning, compared as one string, so a change of its wording has to be made here
    // too.
    const std::string line =
        "no settings file is read: neither XDG_CONFIG_HOME nor HOME is set to an absolute path";
    // A relative path counts as no place, just like an empty one. XDG_CONFIG_HOME=cfg with
    // HOME=home therefore gives the warning, and the same with HOME=/cfg/home does not.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Map env;
        bool said;
    } cases[] = {
        {"neither set", {}, {{"XDG_CONFIG_HOME", ""}}, true},
        {"both relative", {}, {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "home"}}, true},
        {"a relative XDG_CONFIG_HOME, HOME empty",
         {},
         {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", ""}},
         true},
        {"with a slip of another source's", {"--midi=None"}, {{"XDG_CONFIG_HOME", ""}}, true},
        {"XDG_CONFIG_HOME", {}, {}, false},
        {"HOME alone", {}, {{"XDG_CONFIG_HOME", ""}, {"HOME", "/cfg/home"}}, false},
        {"a relative XDG_CONFIG_HOME and HOME",
         {},
         {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/cfg/home"}},
         false},
        {"--config", {"--config", "other.conf"}, {{"XDG_CONFIG_HOME", ""}}, false},
        {"--help", {"--help"}, {{"XDG_CONFIG_HOME", ""}}, false},
        {"--version", {"--version"}, {{"XDG_CONFIG_HOME", ""}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = read(c.arguments, c.env, {{"other.conf", ""}});
        ASSERT_FALSE(result.error) << *result.error;
        // Counting the exact line, rather than searching for it, also catches a warning given
        // twice.
        EXPECT_EQ(std::count(result.warnings.begin(), result.warnings.end(), line), c.said ? 1 : 0)
            << testing::PrintToString(result.warnings);
        // The total is checked only where nothing should be said. In the case with --midi=None the
        // slip adds a warning of its own, so there the list is longer than one.
        if (!c.said) {
            EXPECT_EQ(result.warnings.size(), 0u) << testing::PrintToString(result.warnings);
        }
    }
}

// One line for the first thing wrong: the command line's own errors, then a bad value of an
// option, then of a variable, then the settings file. Every source is checked, even where a
// higher one overrides some of its settings: only a bad value of a setting a higher source gives
// is overruled (below), and a line the file cannot take at all never is.
TEST(ProcessSettings, TheFirstThingWrongIsTheOneLine) {
    const struct {
        std::vector<std::string> arguments;
        Map env;
        Map files;
        const char* error;
    } cases[] = {
        {{"--foo"}, {}, {}, "unknown option '--foo'; see korvatun --help"},
        {{"--scale=9"}, {}, {}, "--scale='9' is not a scale: use a whole number from 1 to 8"},
        {{"--display="}, {}, {}, "--display='' is not a display: use window or headless"},
        {{"--midi", "file: "}, {}, {}, "--midi='file: ' names no file: use file:PATH"},
        {{"--script="}, {}, {}, "--script='' names no script: use the path of one"},
        {{"--config="}, {}, {}, "--config='' names no file: use --config FILE"},
        {{"--config", "gone.conf"},
         {},
         {},
         "--config='gone.conf': cannot open the settings file: No such file or directory"},
        {{"--config", "/locked/korvatun/korvatun.conf"},
         {},
         {},
         "--config='/locked/korvatun/korvatun.conf': cannot open the settings file: Permission "
         "denied"},
        {{},
         {{"XDG_CONFIG_HOME", "/locked"}},
         {},
         "/locked/korvatun/korvatun.conf: cannot open the settings file: Permission denied"},
        {{},
         {},
         {{kUsualFile, "# mine\nmidi = fluid\nmidii = munt\n"}},
         "/cfg/korvatun/korvatun.conf:3: unknown key 'midii' (expected midi, scale, fullscreen, "
         "display, line, map, audition or remember)"},
        {{"--scale=9"},
         {{"KORVATUN_DISPLAY", "tv"}},
         {{kUsualFile, "nonsense\n"}},
         "--scale='9' is not a scale: use a whole number from 1 to 8"},
        {{"--scale=2"},
         {{"KORVATUN_DISPLAY", "tv"}},
         {{kUsualFile, "nonsense\n"}},
         "KORVATUN_DISPLAY='tv' is not a display: use window or headless"},
        {{"--midi=none"},
         {{"KORVATUN_SCALE", "3"}},
         {{kUsualFile, "scale = 0\ndisplay = tv\n"}},
         "/cfg/korvatun/korvatun.conf:2: display='tv' is not a display: use window or headless"},
        {{"--scale=2"},
         {{"KORVATUN_DISPLAY", "Window"}},
         {{kUsualFile, "display = headless\n"}},
         "KORVATUN_DISPLAY='Window' is not a display: use window or headless"},
        {{"--midi=none"},
         {{"KORVATUN_MIDI", "file:"}},
         {{kUsualFile, "midi = fluid\nmidii = munt\n"}},
         "/cfg/korvatun/korvatun.conf:2: unknown key 'midii' (expected midi, scale, fullscreen, "
         "display, line, map, audition or remember)"},
        {{"--scale=2"},
         {{"KORVATUN_SCALE", "3"}},
         {{kUsualFile, "scale = 0\nscale 4\n"}},
         "/cfg/korvatun/korvatun.conf:2: 'scale 4' is not a setting: use key = value"},
        {{"--scale=9", "--scale=2"},
         {},
         {},
         "--scale='9' is not a scale: use a whole number from 1 to 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + testing::PrintToString(c.env));
        const auto result = read(c.arguments, c.env, c.files);
        // value_or turns a run without an error into "", which matches no case of this table, so a
        // missing error fails here without being dereferenced.
        EXPECT_EQ(result.error.value_or(""), c.error);
        EXPECT_FALSE(result.answer);
    }
}

// A good value of a setting beats a bad one of a source below it: the bad one is no error, and
// the source's other settings are taken as ever.
TEST(ProcessSettings, AGoodValueOverrulesABadOneBelowIt) {
    // Overruling works over more than one step: --scale=4 covers both KORVATUN_SCALE=9 and "scale
    // = 0" in the file. The rest of a source with a bad value still counts, so "display = tv"
    // under a good variable does not lose the midi and line after it.
    const struct {
        std::vector<std::string> arguments;
        Map env;
        std::string file;  // the usual settings file; "": not there
        const char* settings;
    } cases[] = {
        {{"--scale", "2"},
         {{"KORVATUN_SCALE", "9"}},
         "",
         "window scale=2 fullscreen=0 midi=default"},
        {{"--display=headless"},
         {{"KORVATUN_DISPLAY", "Window"}},
         "",
         "headless scale=fit fullscreen=0 midi=default"},
        {{"--fullscreen", "--no-line", "--trace"},
         {{"KORVATUN_FULLSCREEN", "yes"}, {"KORVATUN_LINE", "no"}, {"KORVATUN_TRACE", "on"}},
         "",
         "window scale=fit fullscreen=1 midi=default line=0 trace=1"},
        {{"--midi", "none"},
         {{"KORVATUN_MIDI", "file:"}, {"KORVATUN_SCALE", "3"}},
         "",
         "window scale=3 fullscreen=0 midi=none"},
        {{}, {{"KORVATUN_SCALE", "3"}}, "scale = 0\n", "window scale=3 fullscreen=0 midi=default"},
        {{"--scale=4"},
         {{"KORVATUN_SCALE", "9"}},
         "scale = 0\n",
         "window scale=4 fullscreen=0 midi=default"},
        {{},
         {{"KORVATUN_DISPLAY", "headless"}},
         "display = tv\nmidi = fluid\nline = 0\n",
         "headless scale=fit fullscreen=0 midi=name 'fluid' line=0"},
        {{"--midi=virtual"},
         {},
         "midi = fluid\nmidi = file:\n",
         "window scale=fit fullscreen=0 midi=virtual"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + testing::PrintToString(c.env) +
                     " " + c.file);
        // With no text the map stays empty, and the usual file is then missing, which is no error.
        const Map files = c.file.empty() ? Map{} : Map{{kUsualFile, c.file}};
        const auto result = read(c.arguments, c.env, files);
        // Compared as text so that an unexpected error shows its message in the failure.
        EXPECT_EQ(result.error.value_or(""), "");
        EXPECT_EQ(test::described(result.settings), c.settings);
    }
}

// A wrong command line is the error, and the rest is read all the same, for what it says of the
// display: the options before the wrong one, the variables and the file.
TEST(ProcessSettings, AfterAWrongCommandLineTheDisplayIsStillKnown) {
    // Options are taken up to the wrong one and no further: "--display=headless --foo" is
    // headless, and the same two the other way round stay at the window. The variables and the
    // file are not cut short in this way. A --help after the wrong option is not reached either,
    // so it gives no answer.
    const struct {
        std::vector<std::string> arguments;
        Map env;
        std::string file;  // the usual settings file; "": not there
        host::DisplayKind display;
    } cases[] = {
        {{"--foo"}, {}, "", host::DisplayKind::kWindow},
        {{"--display=headless", "--foo"}, {}, "", host::DisplayKind::kHeadless},
        {{"--foo", "--display=headless"}, {}, "", host::DisplayKind::kWindow},
        {{"stray"}, {{"KORVATUN_DISPLAY", "headless"}}, "", host::DisplayKind::kHeadless},
        {{"--scale"}, {}, "display = headless\n", host::DisplayKind::kHeadless},
        {{"--foo", "--help"}, {}, "display = headless\n", host::DisplayKind::kHeadless},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + testing::PrintToString(c.env));
        const Map files = c.file.empty() ? Map{} : Map{{kUsualFile, c.file}};
        const auto result = read(c.arguments, c.env, files);
        ASSERT_TRUE(result.error);
        // The ending marks an error of the command line itself. Bad values, bad variables and bad
        // file lines have messages without it, so this shows that the right kind of error was
        // kept.
        EXPECT_TRUE(result.error->ends_with("; see korvatun --help")) << *result.error;
        EXPECT_FALSE(result.answer);
        // The settings are filled in although there is an error, which lets a caller know the
        // display before it decides how to show the message.
        EXPECT_EQ(result.settings.display, c.display);
    }
}

// --help and --version need nothing but the command line: a bad variable or settings file does
// not keep them from answering.
TEST(ProcessSettings, HelpAndVersionAnswerWhateverTheRestSays) {
    // Both would be errors in an ordinary run: 99 is outside the scales 1 to 8, and "nonsense" is
    // no setting.
    const Map env = {{"KORVATUN_SCALE", "99"}};
    const Map files = {{kUsualFile, "nonsense\n"}};
    const auto help = read({"--help"}, env, files);
    EXPECT_FALSE(help.error);
    // The help is built with the path of the usual file, so it can name the file even though that
    // file has a bad line and is not complained about.
    EXPECT_EQ(help.answer.value_or(""), host::usageText(kUsualFile));
    // Even a bad value on the command line gives way: --scale=99 comes before --version and still
    // is no error.
    const auto version = read({"--scale=99", "--version"}, env, files);
    EXPECT_FALSE(version.error);
    EXPECT_EQ(version.answer.value_or(""), host::versionText());
}

TEST(ProcessSettings, WarningsComeFromEverySourceNamedAsTheyCame) {
    const auto result = read({"--midi=None"}, {{"KORVATUN_MIDI", "Virtual"}},
                             {{kUsualFile, "\nmidi = JACK:fluid\n"}});
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "--midi='None' is taken as a port name; did you mean 'none'?",
                  "KORVATUN_MIDI='Virtual' is taken as a port name; did you mean 'virtual'?",
                  "/cfg/korvatun/korvatun.conf:2: midi='JACK:fluid' is taken as a port name; did "
                  "you mean 'jack:fluid'?"}));
}

// The option list is checked against kSettingNames, the table of the settings' names, so a setting
// added there without a word in the help fails here.
TEST(Usage, HelpNamesEveryOptionVariableAndKeyAndWhereTheFileIs) {
    const std::string help = host::usageText("/home/u/.config/korvatun/korvatun.conf");
    // rfind with position 0 can match only at the very start, so this asks whether the help begins
    // with the usage line.
    EXPECT_EQ(help.rfind("Usage: korvatun [OPTION]...\n", 0), 0u) << help;
    for (const auto& names : host::kSettingNames) {
        SCOPED_TRACE(names.option);
        // A switch has no valueName, and for it the option stands alone. Otherwise the name of its
        // value follows after one space, as it must in the help.
        const std::string option = std::string("  ") + names.option +
                                   (names.valueName ? std::string(" ") + names.valueName : "");
        // The newline in front ties the match to the start of a line, so an option mentioned
        // inside a sentence does not count.
        const auto at = help.find("\n" + option);
        ASSERT_NE(at, std::string::npos);
        // at points to the newline, so at + 1 + option.size() is the character just after the
        // option. It must be a space or a line end, or else the match was only the beginning of a
        // longer name.
        EXPECT_TRUE(help[at + 1 + option.size()] == ' ' || help[at + 1 + option.size()] == '\n');
        EXPECT_NE(help.find(names.variable), std::string::npos);
        // Not every setting has a key in the settings file, and those without one have nothing to
        // look for here.
        if (names.fileKey) {
            EXPECT_NE(help.find(std::string(names.fileKey) + " = "), std::string::npos);
        }
    }
    // These four are looked for by hand, with the spaces after them, as they are checked apart
    // from the table of settings.
    for (const char* option :
         {"\n  --config FILE ", "\n  --list-midi ", "\n  -h, --help ", "\n  --version "}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_NE(help.find("$XDG_CONFIG_HOME/korvatun/korvatun.conf"), std::string::npos);
    EXPECT_NE(help.find("This run reads /home/u/.config/korvatun/korvatun.conf.\n"),
              std::string::npos);
    EXPECT_NE(help.find("set midi = NAME in ~/.config/korvatun/korvatun.conf"), std::string::npos);
    EXPECT_NE(help.find("list every MIDI output port on every source, one a line,"),
              std::string::npos);
    // What full screen does with a scale and without, and what the line beneath the screen is.
    EXPECT_NE(help.find("centred on a black desktop"), std::string::npos);
    EXPECT_NE(help.find("without --scale, it takes the largest whole scale that\n"),
              std::string::npos);
    EXPECT_NE(help.find("show the bare screen, without the line beneath it"), std::string::npos);
    EXPECT_NE(help.find("\nOf two values of the same option, the last wins.\n"), std::string::npos);
    // The sentence is matched across its line break and the indent of the next line, so wrapping
    // the help differently breaks this check even if the words stay the same.
    EXPECT_NE(help.find("FILE\n                       must be a regular file; a pipe or a "
                        "device is refused\n"),
              std::string::npos);
    // Walks the help line by line, from start up to the next newline. A line may have at most 79
    // characters, and a longer one is printed in full.
    for (std::size_t start = 0; start < help.size();) {
        const auto end = help.find('\n', start);
        EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
    // With an empty path there is no file to name, so the sentence about this run has to be left
    // out altogether.
    EXPECT_EQ(host::usageText("").find("This run reads"), std::string::npos);
}

// Only the beginning of the build's line is fixed, so whatever follows "build 2.5" may differ from
// build to build.
TEST(Usage, VersionIsTheProgramsThenTheBuilds) {
    const std::string version = host::versionText();
    EXPECT_EQ(version.rfind("KORVATUN v2.5\nbuild 2.5", 0), 0u) << version;
    EXPECT_EQ(version.back(), '\n');
    // Together with the newline at the very end, two newlines mean exactly two lines: the
    // program's and the build's, with nothing after them.
    EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 2);
}

}  // namespace
