// The built program's command line and settings file, as a user meets them: what --help and
// --version answer, what a wrong option says, and which of option, variable and settings file
// a setting is taken from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/banners.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    // The program with `arguments`; its settings file is dir_/korvatun/korvatun.conf.
    test::ProgramRun run(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& env = {}) {
        return test::runProgram(KORVATUN_EXECUTABLE, env, dir_, arguments);
    }
    void writeSettingsFile(const std::string& text) {
        mkdir((dir_ + "/korvatun").c_str(), 0700);
        test::writeFile(settingsFile_, text);
    }
    const test::TempDir folder_;
    const std::string dir_ = folder_.path();
    const std::string settingsFile_ = dir_ + "/korvatun/korvatun.conf";
};

TEST_F(CommandLineTest, HelpAndVersionAnswerOnStandardOutputAndAWrongOptionStops) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string outStart;  // what standard output starts with
        std::string err;       // the whole of standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: korvatun [OPTION]...\n", ""},
        {{"--version"}, 0, "KORVATUN v2.5\nbuild 2.5", ""},
        {{"--foo"}, 2, "", "korvatun: unknown option '--foo'; see korvatun --help\n"},
    };
    // Neither a bad variable nor a bad settings file keeps --help or --version from answering.
    writeSettingsFile("nonsense\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const auto result = run(c.arguments, {{"KORVATUN_SCALE", "99"}});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out.substr(0, c.outStart.size()), c.outStart);
        if (c.outStart.empty()) {
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(result.err, c.err);
    }
    const auto help = run({"-h"});
    EXPECT_NE(help.out.find("This run reads " + settingsFile_ + ".\n"), std::string::npos)
        << help.out;
    const auto version = run({"--version"});
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 2) << version.out;
}

TEST_F(CommandLineTest, AnOptionBeatsTheVariableWhichBeatsTheSettingsFile) {
    // headless from the file too: without it the program would try for a window, and fail.
    writeSettingsFile("# mine\ndisplay = headless\nmidi = file: from-file.bin\n");
    test::writeFile(dir_ + "/input.txt", "click 280 20\nclick 600 243\n");
    const struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> env;
        const char* played;  // the file the Program Change went to
    } cases[] = {
        {{"--script", "input.txt"}, {}, "from-file.bin"},
        {{"--script=input.txt"}, {{"KORVATUN_MIDI", "file:from-env.bin"}}, "from-env.bin"},
        {{"--midi", "file:from-option.bin", "--script", "input.txt"},
         {{"KORVATUN_MIDI", "file:from-env.bin"}},
         "from-option.bin"},
        // A bad variable is no error where an option gives the setting.
        {{"--midi", "file:from-option.bin", "--script", "input.txt"},
         {{"KORVATUN_MIDI", "file:"}},
         "from-option.bin"},
        {{"--scale", "2", "--script", "input.txt"},
         {{"KORVATUN_SCALE", "9"}, {"KORVATUN_MIDI", "file:from-env.bin"}},
         "from-env.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.played);
        for (const char* file : {"from-file.bin", "from-env.bin", "from-option.bin"}) {
            test::writeFile(dir_ + "/" + file, "");
        }
        const auto result = run(c.arguments, c.env);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, test::kStartBanner + test::kExitBanner);
        for (const std::string file : {"from-file.bin", "from-env.bin", "from-option.bin"}) {
            EXPECT_EQ(test::readFile(dir_ + "/" + file), file == c.played ? "\xC4\x3F" : "")
                << file;
        }
    }
}

TEST_F(CommandLineTest, ABadSettingFromAnySourceStopsBeforeAnything) {
    const struct {
        std::vector<std::string> arguments;
        std::string settings;  // the settings file; "": none
        std::string err;
    } cases[] = {
        {{},
         "scale = 2\nmidii = fluid\n",
         "korvatun: " + settingsFile_ +
             ":2: unknown key 'midii' (expected midi, scale, fullscreen, display, line, map, "
             "audition or remember)\n"},
        {{"--config", "other.conf"},
         "",
         "korvatun: --config='other.conf': cannot open the settings file: No such file or "
         "directory\n"},
        {{"--script", "nothere.txt"},
         "",
         "korvatun: --script='nothere.txt': cannot open the script: No such file or directory\n"},
        {{"--scale=9"},
         "",
         "korvatun: --scale='9' is not a scale: use a whole number from 1 to 8\n"},
        {{"--midi", "none", "stray"},
         "",
         "korvatun: unexpected argument 'stray'; see korvatun --help\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        std::remove(settingsFile_.c_str());
        if (!c.settings.empty()) writeSettingsFile(c.settings);
        const auto result = run(c.arguments, {{"KORVATUN_DISPLAY", "headless"}});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace

namespace {

// --list-midi names what gave a name that matches no port: the option, the variable or the
// settings file, whichever the choice was taken from. On ALSA alone, which has no port so named.
TEST_F(CommandLineTest, ListingMidiPortsSaysWhatGaveANameThatMatchesNone) {
    const struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> env;
        std::string settings;  // the settings file; "": none
        std::string lastLine;
    } cases[] = {
        {{"--midi", "alsa:nosuch"},
         {{"KORVATUN_MIDI", "alsa:other"}},
         "midi = alsa:third\n",
         "No output port matches 'nosuch' (given by --midi).\n"},
        {{},
         {{"KORVATUN_MIDI", "alsa:nosuch"}},
         "midi = alsa:third\n",
         "No output port matches 'nosuch' (given by KORVATUN_MIDI).\n"},
        {{},
         {},
         "midi = alsa:nosuch\n",
         "No output port matches 'nosuch' (given by the settings file " + settingsFile_ + ").\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastLine);
        std::remove(settingsFile_.c_str());
        if (!c.settings.empty()) writeSettingsFile(c.settings);
        auto arguments = c.arguments;
        arguments.insert(arguments.begin(), "--list-midi");
        const auto result = run(arguments, c.env);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.out.ends_with("\n" + c.lastLine)) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace

namespace {

// While no port matches, the line says where to choose one for good, unless the choice came from
// the command line, whose user knows where it came from: then it says only that it waits. The
// place is the settings file this run reads. On ALSA alone, which has no port so named.
TEST_F(CommandLineTest, TheWaitingLineShowsWhereToChooseUnlessTheCommandLineChose) {
    const std::string hint = " (to choose one, set midi = NAME in " + settingsFile_ + ")";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> env;
        std::string settings;  // the settings file; "": none
        std::string ending;    // how the waiting line ends
    } cases[] = {
        {"the option", {"--midi", "alsa:nosuch"}, {}, "", "; waiting for one\n"},
        {"the option over the rest",
         {"--midi=alsa:nosuch"},
         {{"KORVATUN_MIDI", "alsa:other"}},
         "midi = alsa:third\n",
         "; waiting for one\n"},
        {"the variable", {}, {{"KORVATUN_MIDI", "alsa:nosuch"}}, "", "; waiting for one" + hint},
        {"the settings file", {}, {}, "midi = alsa:nosuch\n", "; waiting for one" + hint},
        {"the variable, with another settings file",
         {"--config", "other.conf"},
         {{"KORVATUN_MIDI", "alsa:nosuch"}},
         "",
         "; waiting for one (to choose one, set midi = NAME in other.conf)"},
    };
    test::writeFile(dir_ + "/other.conf", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(settingsFile_.c_str());
        if (!c.settings.empty()) writeSettingsFile(c.settings);
        auto env = c.env;
        env["KORVATUN_DISPLAY"] = "headless";
        env["HOME"] = "/nowhere";  // the file is shown as it is, not under ~
        const auto result = run(c.arguments, env);
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string start = "korvatun: MIDI: no output port matches 'nosuch'; ALSA: ";
        const auto at = result.err.find(start);
        ASSERT_NE(at, std::string::npos) << result.err;
        const std::string line = result.err.substr(at, result.err.find('\n', at) + 1 - at);
        EXPECT_TRUE(line.ends_with(c.ending.back() == '\n' ? c.ending : c.ending + "\n")) << line;
    }
}

// A file's name from outside is itself on stderr where the user's locale is UTF-8, and escaped
// where it is not; a byte that is no UTF-8 is escaped in either.
TEST_F(CommandLineTest, ANameIsItselfOnStderrWhereTheLocaleIsUtf8) {
    if (const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
        freelocale(utf8);
    } else {
        GTEST_SKIP() << "this system has no C.UTF-8 locale";
    }
    const std::string name = "\xC3\x84\xC3\x84NI.bin";
    const std::string escaped = "\\xC3\\x84\\xC3\\x84NI.bin";
    const std::string unreadable = "\xC3\x84\xC3\x84NI\xFF.bin";
    const struct {
        std::map<std::string, std::string> locale;
        std::string file;
        std::string shown;
    } cases[] = {
        {{{"LC_ALL", "C.UTF-8"}}, name, name},
        {{{"LANG", "C.UTF-8"}}, name, name},
        {{{"LC_CTYPE", "C.UTF-8"}}, name, name},
        {{{"LC_ALL", "C"}}, name, escaped},
        {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, name, escaped},
        {{}, name, escaped},
        {{{"LC_ALL", "C.UTF-8"}}, unreadable, "\xC3\x84\xC3\x84NI\\xFF.bin"},
        {{{"LC_ALL", "C"}}, unreadable, "\\xC3\\x84\\xC3\\x84NI\\xFF.bin"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env = c.locale;
        env.emplace("KORVATUN_DISPLAY", "headless");
        env.emplace("KORVATUN_MIDI", "file:" + c.file);
        std::string locale;
        for (const auto& [variable, value] : c.locale) locale += variable + "=" + value + " ";
        SCOPED_TRACE(locale + c.shown);
        const auto result = run({}, env);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, test::kStartBanner + test::kExitBanner);
        EXPECT_EQ(result.err, "korvatun: MIDI: opened '" + c.shown + "'\n");
        struct stat written;
        EXPECT_EQ(stat((dir_ + "/" + c.file).c_str(), &written), 0) << "no file " << c.shown;
        std::remove((dir_ + "/" + c.file).c_str());
    }
}

}  // namespace

namespace {

// Far longer than a refusal takes, and short enough that a program waiting for a FIFO costs the
// test only this: every run below is started first, and all are waited for together.
constexpr auto kRefusalPatience = std::chrono::seconds(5);

// A settings file is read only if it is a regular file: a FIFO with no writer, a pipe on
// /dev/stdin or a device is refused at once, with the usual file, with --config and with
// --list-midi, never waited for or read to its end.
TEST(SettingsFileKind, OnlyARegularFileIsRead) {
    const std::string refused = ": cannot read the settings file: it is not a regular file\n";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool usualIsFifo;   // the usual settings file is a FIFO with no writer
        bool inputIsPipe;   // standard input is a pipe with a line of settings in it
        std::string named;  // how the line names the file; "": the usual file
        std::string reason;
    } cases[] = {
        {"the usual file a FIFO", {}, true, false, "", refused},
        {"the usual file a FIFO, listing", {"--list-midi"}, true, false, "", refused},
        {"--config a FIFO",
         {"--config", "fifo.conf"},
         false,
         false,
         "--config='fifo.conf'",
         refused},
        {"--config a FIFO, listing",
         {"--list-midi", "--config=fifo.conf"},
         false,
         false,
         "--config='fifo.conf'",
         refused},
        {"--config /dev/stdin, a pipe",
         {"--config", "/dev/stdin"},
         false,
         true,
         "--config='/dev/stdin'",
         refused},
        {"--config /dev/zero",
         {"--config", "/dev/zero"},
         false,
         false,
         "--config='/dev/zero'",
         refused},
        {"--config /dev/null, listing",
         {"--config", "/dev/null", "--list-midi"},
         false,
         false,
         "--config='/dev/null'",
         refused},
        {"--config a folder",
         {"--config", "."},
         false,
         false,
         "--config='.'",
         ": cannot read the settings file: it is a directory\n"},
    };
    const auto deadline = std::chrono::steady_clock::now() + kRefusalPatience;
    std::vector<std::unique_ptr<test::TempDir>> folders;
    std::vector<pid_t> pids;
    for (const auto& c : cases) {
        const std::string& dir = folders.emplace_back(std::make_unique<test::TempDir>())->path();
        ASSERT_EQ(mkfifo((dir + "/fifo.conf").c_str(), 0600), 0);
        if (c.usualIsFifo) {
            ASSERT_EQ(mkdir((dir + "/korvatun").c_str(), 0700), 0);
            ASSERT_EQ(mkfifo((dir + "/korvatun/korvatun.conf").c_str(), 0600), 0);
        }
        test::ChildProcess program = test::programProcess(
            KORVATUN_EXECUTABLE, {{"KORVATUN_DISPLAY", "headless"}, {"KORVATUN_MIDI", "none"}}, dir,
            c.arguments);
        int ends[2] = {-1, -1};
        if (c.inputIsPipe) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            const std::string line = "display = headless\n";
            ASSERT_EQ(write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
            program.input = "/proc/self/fd/" + std::to_string(ends[0]);
        }
        pids.push_back(test::startChild(program));
        for (const int end : ends) {
            if (end >= 0) close(end);
        }
    }
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string& dir = folders[i]->path();
        const auto result = test::finishProgramBy(pids[i], dir, deadline);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "korvatun: " + (c.named.empty() ? dir + "/korvatun/korvatun.conf" : c.named) +
                      c.reason);
    }
}

// An answer to a standard output that was closed at the start is lost: that is said, on
// standard error, as for a standard output that is full, and the status is 2.
TEST(ClosedStandardOutput, AnAnswerThatCannotBeWrittenIsAnError) {
    const struct {
        std::vector<std::string> arguments;
        bool closed;  // standard output closed; else /dev/full
        const char* err;
    } cases[] = {
        {{"--help"}, true, "korvatun: cannot write to standard output: it was closed\n"},
        {{"--version"}, true, "korvatun: cannot write to standard output: it was closed\n"},
        {{"--list-midi"}, true, "korvatun: cannot write to standard output: it was closed\n"},
        {{"--help"}, false, "korvatun: cannot write to standard output: No space left on device\n"},
        {{"--version"},
         false,
         "korvatun: cannot write to standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.closed ? " >&-" : " >/dev/full"));
        const test::TempDir folder;
        test::ChildProcess program = test::programProcess(
            KORVATUN_EXECUTABLE, {{"KORVATUN_DISPLAY", "headless"}}, folder.path(), c.arguments);
        if (c.closed) {
            program.closedStreams = {STDOUT_FILENO};
        } else {
            program.output = "/dev/full";
        }
        const auto result = test::finishProgram(test::startChild(program), folder.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
    }
}

// With neither XDG_CONFIG_HOME nor HOME naming a place for the usual settings file, a run says
// once that it reads none; --config names one, and --help and --version only answer.
TEST(NoSettingsFolder, ARunSaysThatNoSettingsFileIsRead) {
    const std::string line =
        "korvatun: no settings file is read: neither XDG_CONFIG_HOME nor HOME is set to an "
        "absolute path\n";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> env;  // XDG_CONFIG_HOME and HOME: unset unless here
        bool said;
    } cases[] = {
        {"both unset", {}, {}, true},
        {"both empty", {}, {{"XDG_CONFIG_HOME", ""}, {"HOME", ""}}, true},
        {"both relative", {}, {{"XDG_CONFIG_HOME", ".config"}, {"HOME", "home"}}, true},
        {"a relative XDG_CONFIG_HOME, HOME unset", {}, {{"XDG_CONFIG_HOME", "."}}, true},
        {"HOME alone", {}, {{"HOME", "/nowhere"}}, false},
        {"a relative XDG_CONFIG_HOME beside HOME",
         {},
         {{"XDG_CONFIG_HOME", "."}, {"HOME", "/nowhere"}},
         false},
        {"--config", {"--config", "empty.conf"}, {}, false},
        {"--help", {"--help"}, {}, false},
        {"--version", {"--version"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir folder;
        test::writeFile(folder.path() + "/empty.conf", "");
        auto env = c.env;
        env["KORVATUN_DISPLAY"] = "headless";
        env["KORVATUN_MIDI"] = "file:midi.bin";
        test::ChildProcess program =
            test::programProcess(KORVATUN_EXECUTABLE, env, folder.path(), c.arguments);
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            if (!c.env.contains(name)) program.environment->erase(name);
        }
        const auto result = test::finishProgram(test::startChild(program), folder.path());
        EXPECT_EQ(result.status, 0) << result.err;
        if (c.said) {
            EXPECT_TRUE(result.err.starts_with(line)) << result.err;
            EXPECT_EQ(result.err.find(line, 1), std::string::npos) << result.err;
        } else if (c.arguments.empty() || c.arguments[0] == "--config") {
            EXPECT_EQ(result.err.find("no settings file"), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err, "");
        }
    }
}

}  // namespace
