// The built program closed while what it writes to cannot take it: a standard error that nobody
// reads (a full pipe), a standard output that nobody reads. Whatever it is doing, a close ends
// it through its own exit within two seconds of the request, and with status 0; what it has to
// say, said at its end too, reaches a stderr that is read from the close on.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>

#include "support/banners.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/live_program.h"
#include "support/small_pipe.h"
#include "support/temp_dir.h"

namespace {

using test::eventually;
using test::kCloseBound;
using test::kExitBanner;
using test::kStartBanner;
using test::SmallPipe;

constexpr double kPatienceSeconds = 30;

// How the close is asked for: a signal, or the window's close, which a script's `close` is.
struct Request {
    const char* name;
    int signal;  // 0: the script's close
};
void PrintTo(const Request& request, std::ostream* out) { *out << request.name; }
const Request kRequests[] = {{"Sigterm", SIGTERM}, {"WindowClose", 0}};

// What the program's standard streams are, and what it has to say.
struct Situation {
    const char* name;
    bool stderrReadAtClose;  // a full stderr is read from the close on, or never
    bool stdoutNeverRead;    // standard output is a full pipe, never read
    bool remember;           // the channels are to be kept, where they cannot be
    // What stderr says after its filling, once it is read: what the program said at its start,
    // and what it says at its end, after the close. Empty: nothing reaches it.
    std::string said;
};

void PrintTo(const Situation& situation, std::ostream* out) { *out << situation.name; }

// '@' stands for the folder of the run.
const Situation kSituations[] = {
    {"StderrFullReadAtTheClose", true, false, false, "korvatun: MIDI: opened 'midi.bin'\n"},
    {"StderrFullNeverRead", false, false, false, ""},
    {"StderrAndStdoutFullNeverRead", false, true, false, ""},
    {"StderrFullAndStdoutNeverRead", true, true, false,
     "korvatun: MIDI: opened 'midi.bin'\n"
     "korvatun: 6 lines of standard output were dropped: it was not being read\n"},
    {"StderrFullAndALineSaidAtTheEnd", true, false, true,
     "korvatun: MIDI: opened 'midi.bin'\n"
     "korvatun: remembered channels not read: cannot read the channels file "
     "@/state/korvatun/channels: Not a directory; starting with none\n"
     "korvatun: cannot keep the channels: cannot write the channels file "
     "@/state/korvatun/channels: Not a directory\n"},
};

std::string replaced(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
    return text;
}

class ClosingTest : public ::testing::TestWithParam<std::tuple<Request, Situation>> {};

// Right after a choice, its Program Change written, the close comes while stderr is full.
TEST_P(ClosingTest, ACloseRightAfterAChoiceEndsTheProgramWithinTheBound) {
    const auto& [request, situation] = GetParam();
    const test::TempDir folder;
    const std::string& dir = folder.path();
    std::map<std::string, std::string> env{{"KORVATUN_MIDI", "file:midi.bin"}};
    if (situation.remember) {
        // A file where the folder of the kept channels should be.
        test::writeFile(dir + "/state", "");
        env["XDG_STATE_HOME"] = dir + "/state";
        env["KORVATUN_REMEMBER"] = "1";
    }
    test::LiveProgram program(KORVATUN_EXECUTABLE, env, dir);
    SmallPipe err;
    err.fill();
    SmallPipe out;
    out.fill();
    program.process().errors = err.writerPath();
    if (situation.stdoutNeverRead) program.process().output = out.writerPath();
    program.start();
    err.closeWriter();
    out.closeWriter();

    program.send("click 280 20\nclick 600 243\n");  // channel 5, Sitar
    ASSERT_TRUE(eventually([&] { return test::readFile(dir + "/midi.bin") == "\xC4\x3F"; },
                           kPatienceSeconds));
    const auto requestedAt = test::LiveProgram::Clock::now();
    if (request.signal) {
        ASSERT_EQ(kill(program.pid(), request.signal), 0);
    } else {
        program.send("close\n");
    }
    if (situation.stderrReadAtClose) err.readAll();
    ASSERT_EQ(program.awaitEnd(kPatienceSeconds), 0);
    EXPECT_LT(program.endedAt() - requestedAt, kCloseBound);
    EXPECT_FALSE(err.stuck());
    if (!situation.stdoutNeverRead) {
        EXPECT_EQ(test::readFile(dir + "/.stdout"), kStartBanner + kExitBanner);
    }
    err.readWaiting();
    ASSERT_EQ(err.received().substr(0, SmallPipe::kBytes), std::string(SmallPipe::kBytes, '#'));
    EXPECT_EQ(err.received().substr(SmallPipe::kBytes), replaced(situation.said, dir));
}

INSTANTIATE_TEST_SUITE_P(
    Closing, ClosingTest,
    ::testing::Combine(::testing::ValuesIn(kRequests), ::testing::ValuesIn(kSituations)),
    [](const ::testing::TestParamInfo<std::tuple<Request, Situation>>& instance) {
        return std::string(std::get<1>(instance.param).name) + "On" +
               std::get<0>(instance.param).name;
    });

}  // namespace
