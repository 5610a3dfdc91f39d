// The built program, run as a user runs it: headless, with settings and scripts, checking what
// reaches standard output, standard error, the exit status and the screenshots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/banners.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test::kExitBanner;
using test::kStartBanner;

class ProgramTest : public ::testing::Test {
protected:
    test::ProgramRun run(std::map<std::string, std::string> env) {
        env.try_emplace("KORVATUN_DISPLAY", "headless");
        env.try_emplace("KORVATUN_MIDI", "none");
        return test::runProgram(KORVATUN_EXECUTABLE, env, dir_);
    }
    test::ProgramRun runScript(const std::string& script) {
        test::writeFile(dir_ + "/input.txt", script);
        return run({{"KORVATUN_SCRIPT", "input.txt"}});
    }
    const test::TempDir folder_;
    const std::string dir_ = folder_.path();
};

TEST_F(ProgramTest, PrintsBothBannersAndExitsCleanly) {
    const auto result = run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kStartBanner + kExitBanner);
    EXPECT_EQ(result.err, "");
}

TEST_F(ProgramTest, MalformedScriptStopsBeforeAnything) {
    const auto result = runScript("# a comment\nmove 10 20\nclick 10 abc\nshot never.png\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "korvatun: input.txt:3: y must be a whole number from 0 to 479, not 'abc'\n");
}

TEST_F(ProgramTest, MissingScriptStopsBeforeAnything) {
    const auto result = run({{"KORVATUN_SCRIPT", "no-such-script.txt"}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "korvatun: KORVATUN_SCRIPT='no-such-script.txt': cannot open the script: No such "
              "file or directory\n");
}

TEST_F(ProgramTest, BadSettingsStopBeforeAnything) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"KORVATUN_DISPLAY", "tv"},     {"KORVATUN_SCALE", "9"},  {"KORVATUN_SCALE", "2x"},
        {"KORVATUN_FULLSCREEN", "yes"}, {"KORVATUN_TRACE", "on"}, {"KORVATUN_MIDI", "file:"},
        {"KORVATUN_LINE", "no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const auto result = run({{c.name, c.value}});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        const std::string prefix = std::string("korvatun: ") + c.name + "='" + c.value + "'";
        EXPECT_EQ(result.err.substr(0, prefix.size()), prefix);
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

// A shot the script asked for is the point of the run: one that cannot be written stops it.
TEST_F(ProgramTest, ScreenshotThatCannotBeWrittenStopsTheRun) {
    const auto result = runScript("shot no-such-folder/screen.png\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, kStartBanner);
    EXPECT_EQ(result.err,
              "korvatun: input.txt:1: cannot write no-such-folder/screen.png: No such file or "
              "directory\n");
}

}  // namespace

namespace {

// Settings and scripts a careless or hostile user gives: each ends as it must, with the reason
// said, and none passes as a run that went well.
TEST_F(ProgramTest, HostileScriptsAndSettingsEndWithTheirStatusAndTheirReason) {
    const std::string zeros = std::string(200, '9');
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        std::string script;  // written to input.txt, which KORVATUN_SCRIPT names unless env does
        int status;
        std::string out;
        std::string err;  // the whole of stderr
        std::string scriptFile = "input.txt";
    } cases[] = {
        {"a folder as the script",
         {{"KORVATUN_SCRIPT", "."}},
         "",
         2,
         "",
         "korvatun: KORVATUN_SCRIPT='.': cannot read the script: it is a directory\n"},
        {"a read error partway",
         {{"KORVATUN_SCRIPT", "/proc/self/mem"}},
         "",
         2,
         "",
         "korvatun: KORVATUN_SCRIPT='/proc/self/mem': cannot read the script: Input/output "
         "error\n"},
        {"a script without end",
         {{"KORVATUN_SCRIPT", "/dev/zero"}},
         "",
         2,
         "",
         "korvatun: KORVATUN_SCRIPT='/dev/zero': the script is larger than 4 MiB\n"},
        {"a byte-order mark before the first command",
         {},
         "\xEF\xBB\xBF"
         "click 280 20\n",
         0,
         kStartBanner + kExitBanner,
         ""},
        {"control bytes in a command",
         {},
         "\x1B[31mboom\n",
         2,
         "",
         "korvatun: input.txt:1: unknown command '\\x1B[31mboom' (expected move, down, up, click, "
         "key, wait, shot or close)\n"},
        {"a number too long to show whole",
         {},
         "key " + zeros + "\n",
         2,
         "",
         "korvatun: input.txt:1: key code must be a whole number from 1 to 255, not '" +
             std::string(64, '9') + "...'\n"},
        {"a shot to a full disk",
         {},
         "shot /dev/full\n",
         2,
         kStartBanner,
         "korvatun: input.txt:1: cannot write /dev/full: No space left on device\n"},
        {"a thousand days of waiting pass at once",
         {},
         [] {
             std::string waits;
             for (int day = 0; day < 1000; ++day) waits += "wait 86400000\n";
             return waits + "click 280 20\n";
         }(),
         0,
         kStartBanner + kExitBanner,
         ""},
        {"a setting with control bytes",
         {{"KORVATUN_DISPLAY", "tv\x01"}},
         "",
         2,
         "",
         "korvatun: KORVATUN_DISPLAY='tv\\x01' is not a display: use window or headless\n"},
        {"a setting with a newline",
         {{"KORVATUN_DISPLAY", "tv\nkorvatun: all is well"}},
         "",
         2,
         "",
         "korvatun: KORVATUN_DISPLAY='tv\\nkorvatun: all is well' is not a display: use window or "
         "headless\n"},
        {"a script's name with a terminal's escape",
         {{"KORVATUN_SCRIPT", "no\x1B[2Jsuch\tscript"}},
         "",
         2,
         "",
         "korvatun: KORVATUN_SCRIPT='no\\x1B[2Jsuch\\tscript': cannot open the script: No such "
         "file or directory\n"},
        {"a malformed script named with a newline",
         {},
         "bogus\n",
         2,
         "",
         "korvatun: in\\nput.txt:1: unknown command 'bogus' (expected move, down, up, click, key, "
         "wait, shot or close)\n",
         "in\nput.txt"},
        {"a shot's path with a control byte",
         {},
         "shot no-such-folder/\x7F.png\n",
         2,
         kStartBanner,
         "korvatun: input.txt:1: cannot write no-such-folder/\\x7F.png: No such file or "
         "directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir_ + "/" + c.scriptFile, c.script);
        auto env = c.env;
        env.try_emplace("KORVATUN_SCRIPT", c.scriptFile);
        const auto result = run(env);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(ProgramTest, AShotToAFifoNobodyReadsFailsAtOnce) {
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    const auto result = runScript("shot fifo\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "korvatun: input.txt:1: cannot write fifo: no program is reading it\n");
}

// A value that differs from a keyword only in case is still a port name, but the user is told.
// Spaces around a value do not count.
TEST_F(ProgramTest, LikelyTyposOfAMidiKeywordAreSaid) {
    const struct {
        const char* value;
        const char* meant;
    } cases[] = {{"None", "none"},
                 {" None", "none"},
                 {"Virtual", "virtual"},
                 {"FILE:x.mid", "file:x.mid"},
                 {"Jack:fluid", "jack:fluid"},
                 {"Jack: fluid", "jack:fluid"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto result = run({{"KORVATUN_MIDI", c.value}});
        EXPECT_EQ(result.status, 0);
        const std::string first = result.err.substr(0, result.err.find('\n') + 1);
        EXPECT_EQ(first, std::string("korvatun: KORVATUN_MIDI='") + c.value +
                             "' is taken as a port name; did you mean '" + c.meant + "'?\n");
    }
    for (const char* value :
         {"none", " none ", "file:x.mid", "jack:fluid", "jack: fluid", "fluid"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(run({{"KORVATUN_MIDI", value}}).err.find("did you mean"), std::string::npos);
    }
}

// With standard output and standard error closed, nothing the program opens takes their place:
// its lines go nowhere, and the run is as any other.
TEST_F(ProgramTest, ClosedStandardStreamsChangeNothing) {
    test::writeFile(dir_ + "/input.txt", "click 280 20\nclick 600 243\n");
    test::ChildProcess child;
    child.argv = {"/bin/sh", "-c", std::string("exec \"$0\" >&- 2>&-"), KORVATUN_EXECUTABLE};
    child.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                           {"KORVATUN_DISPLAY", "headless"},
                                                           {"KORVATUN_MIDI", "file:midi.bin"},
                                                           {"KORVATUN_SCRIPT", "input.txt"}};
    child.workDir = dir_;
    const pid_t pid = test::startChild(child);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(test::readFile(dir_ + "/midi.bin"), std::string("\xC4\x3F"));
}

}  // namespace

namespace {

// Long enough for the slowest machine: a program that does not get there is broken, not slow.
constexpr auto kPatience = std::chrono::seconds(60);

// Ctrl+C in a terminal: the terminal echoes "^C" at the end of its line, and what the program
// prints as it ends starts on the next line, not glued to it.
TEST_F(ProgramTest, CtrlCInATerminalLeavesTheExitBannerOnALineOfItsOwn) {
    const std::string fifo = dir_ + "/script.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing by the test, the live script never ends: the program waits for it.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::vector<std::string> words = {KORVATUN_EXECUTABLE};
    std::vector<std::string> settings = {"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + dir_,
                                         "KORVATUN_DISPLAY=headless", "KORVATUN_MIDI=none",
                                         "KORVATUN_SCRIPT=script.fifo"};
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& setting : settings) envp.push_back(setting.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir_.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // What the terminal has shown, its line ends as the program wrote them.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Reads the terminal until `enough` or until nothing can write to it any more.
    const auto readUntil = [&](const std::string& enough) {
        while (shown.find(enough) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            char bytes[4096];
            const ssize_t n = read(terminal, bytes, sizeof bytes);
            if (n <= 0 && errno != EINTR && errno != EAGAIN) return;  // EIO: the terminal closed
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] != '\r') shown += bytes[i];
            }
        }
    };
    readUntil(test::kStartBanner);
    ASSERT_EQ(shown, test::kStartBanner);
    // The key, typed: the terminal echoes it and sends SIGINT to the program.
    ASSERT_EQ(write(terminal, "\x03", 1), 1);
    readUntil("A mouse is required.\n");
    int wstatus = 0;
    if (waitpid(pid, &wstatus, WNOHANG) != pid) {
        readUntil("\nnever shown\n");
        if (waitpid(pid, &wstatus, WNOHANG) != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
        }
    }
    close(terminal);
    close(writer);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
    EXPECT_EQ(shown, test::kStartBanner + "^C\n" + test::kExitBanner);
}

}  // namespace
