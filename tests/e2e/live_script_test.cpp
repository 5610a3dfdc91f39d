// The built program driven live, headless: its script comes through a FIFO that the test writes
// line by line, whenever it likes, and closes when it likes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "support/banners.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/png_file.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test::eventually;
using test::kExitBanner;
using test::kStartBanner;

// Long enough for the slowest machine: a program that does not get there is broken, not slow.
constexpr double kPatienceSeconds = 60;

// How the script reaches the program.
struct Source {
    const char* testName;
    const char* setting;   // KORVATUN_SCRIPT
    bool onStandardInput;  // the FIFO is the program's standard input
};
const Source kSources[] = {
    {"NamedFifo", "script.fifo", false},
    {"StandardInput", "/dev/stdin", true},
};

class LiveScriptTest : public ::testing::TestWithParam<Source> {
protected:
    ~LiveScriptTest() override { reset(); }

    // Ends what a run left: its writer, its program if it is still running, its files.
    void reset() {
        if (writer_ >= 0) close(writer_);
        writer_ = -1;
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        status_.reset();
        for (const char* name : {"/script.fifo", "/first.png", "/.stdout", "/.stderr"}) {
            unlink((dir_ + name).c_str());
        }
    }

    // Starts the program headless with its script from the FIFO, and opens the FIFO's writing
    // end once the program (or its standard input) has the reading end.
    void start(const std::string& midi) {
        const Source& source = GetParam();
        fifo_ = dir_ + "/script.fifo";
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        test::ChildProcess program;
        program.argv = {KORVATUN_EXECUTABLE};
        program.environment =
            std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                               {"XDG_CONFIG_HOME", dir_},
                                               {"KORVATUN_DISPLAY", "headless"},
                                               {"KORVATUN_MIDI", midi},
                                               {"KORVATUN_SCRIPT", source.setting}};
        program.workDir = dir_;
        if (source.onStandardInput) program.input = fifo_;
        program.output = dir_ + "/.stdout";
        program.errors = dir_ + "/.stderr";
        program.endsWithTest = true;
        pid_ = test::startChild(program);
        // A FIFO without a reader cannot be opened without waiting; the program opens its end
        // without waiting for a writer.
        ASSERT_TRUE(eventually(
            [&] {
                writer_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return writer_ >= 0 || errno != ENXIO;
            },
            kPatienceSeconds));
        ASSERT_GE(writer_, 0) << "cannot open the FIFO: " << std::strerror(errno);
        ASSERT_EQ(fcntl(writer_, F_SETFL, 0), 0);
    }

    void send(const std::string& lines) {
        ASSERT_EQ(write(writer_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    void closeWriter() {
        close(writer_);
        writer_ = -1;
    }

    bool running() {
        if (status_) return false;
        int wstatus = 0;
        if (waitpid(pid_, &wstatus, WNOHANG) != pid_) return true;
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        return false;
    }
    // How the program ended, once it has; nothing if it is still running after all that time.
    std::optional<int> ended() {
        eventually([&] { return !running(); }, kPatienceSeconds);
        return status_;
    }

    std::string out() const { return test::readFile(dir_ + "/.stdout"); }
    std::string err() const { return test::readFile(dir_ + "/.stderr"); }
    bool pictureWritten(const std::string& name) const {
        return test::readPng(dir_ + "/" + name).has_value();
    }

    const test::TempDir folder_;
    const std::string dir_ = folder_.path();
    std::string fifo_;
    int writer_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The program comes up before its script is over, each line takes effect when it arrives, and
// a malformed line stops the program when it arrives, with the writer still there: the line is
// named, the program is closed through its own exit, and the status is that of a bad script.
TEST_P(LiveScriptTest, LinesTakeEffectAsTheyArriveAndAMalformedOneStopsTheProgram) {
    start("file:midi.bin");
    ASSERT_TRUE(eventually([&] { return out() == kStartBanner; }, kPatienceSeconds));
    EXPECT_TRUE(running());

    // The shot after the button's flash (150 ms) in both runs: a live line can come later than the
    // same line read from a file, and a machine under load would otherwise shoot one inside the
    // flash and the other after it.
    send("click 280 20\n");  // channel 5
    send("wait 300\n");
    send("shot channel.png\n");
    ASSERT_TRUE(eventually([&] { return pictureWritten("channel.png"); }, kPatienceSeconds));
    EXPECT_EQ(test::readFile(dir_ + "/midi.bin"), "");
    send("click 600 243\n");  // Sitar
    ASSERT_TRUE(eventually([&] { return test::readFile(dir_ + "/midi.bin") == "\xC4\x3F"; },
                           kPatienceSeconds));
    EXPECT_TRUE(running());

    send("\nbogus 1\n");
    ASSERT_EQ(ended(), 2);
    EXPECT_EQ(err(),
              "korvatun: MIDI: opened 'midi.bin'\nkorvatun: " + std::string(GetParam().setting) +
                  ":6: unknown command 'bogus' (expected move, down, up, click, key, wait, "
                  "shot or close)\n");
    EXPECT_EQ(out(), kStartBanner + kExitBanner);

    // What the live lines showed is what the same lines from a file show.
    test::writeFile(dir_ + "/input.txt", "click 280 20\nwait 300\nshot from-file.png\n");
    const auto fromFile = test::runProgram(KORVATUN_EXECUTABLE,
                                           {{"KORVATUN_DISPLAY", "headless"},
                                            {"KORVATUN_MIDI", "none"},
                                            {"KORVATUN_SCRIPT", "input.txt"}},
                                           dir_);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const auto live = test::readPng(dir_ + "/channel.png");
    const auto expected = test::readPng(dir_ + "/from-file.png");
    ASSERT_TRUE(live && expected);
    EXPECT_TRUE(live->rgb == expected->rgb);
}

// A writer that stays, silent, keeps the program running with its screen up for as long as it
// stays; the program ends as it always does when the writer closes, or at a close signal
// while the writer is still there.
TEST_P(LiveScriptTest, AWriterThatStaysKeepsTheProgramUntilItCloses) {
    const struct {
        const char* name;
        bool signal;
    } endings[] = {{"the writer closes", false}, {"a close signal", true}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        reset();
        start("none");
        send("shot first.png\n");
        ASSERT_TRUE(eventually([&] { return pictureWritten("first.png"); }, kPatienceSeconds));
        EXPECT_TRUE(running());
        if (ending.signal) {
            kill(pid_, SIGTERM);
        } else {
            closeWriter();
        }
        ASSERT_EQ(ended(), 0);
        EXPECT_EQ(out(), kStartBanner + kExitBanner);
        EXPECT_EQ(err(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, LiveScriptTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& source) {
                             return std::string(source.param.testName);
                         });

}  // namespace
