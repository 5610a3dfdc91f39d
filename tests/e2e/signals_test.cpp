// The built program signalled at any moment of its run, from its first instant to its main
// screen, headless with a live script that keeps it running: SIGINT, SIGTERM and SIGHUP end it
// through its own exit, SIGUSR1 sends every chosen channel again and leaves it running, and no
// signal ever ends it by the signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/banners.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/live_program.h"
#include "support/png_file.h"
#include "support/temp_dir.h"

namespace {

using test::eventually;
using test::kCloseBound;
using test::kExitBanner;
using test::kStartBanner;

// Long enough for the slowest machine: a program that does not get there is broken, not slow.
constexpr double kPatienceSeconds = 30;

// When the signal comes. Before the program runs any code of its own, the dynamic loader maps
// its libraries (some 9 ms on the machine this was measured on) with every signal's default
// action: a close signal then ends any program by the signal. The early moments are therefore
// sent to a program started with the signals blocked, as a launcher that holds them for it starts
// it: they wait for the program's first instant, which takes them as any later one does.
struct Moment {
    const char* name;
    int afterExecMs;   // -1: once the start banner is out
    bool heldAtStart;  // the signals start blocked
};
const Moment kMoments[] = {
    {"at once", 0, true},
    {"1 ms in", 1, true},
    {"5 ms in", 5, true},
    {"20 ms in", 20, true},
    {"after the start banner", -1, false},
};

struct Signal {
    const char* name;
    int number;
};
void PrintTo(const Signal& signal, std::ostream* out) { *out << signal.name; }
const Signal kCloseSignals[] = {{"Sigterm", SIGTERM}, {"Sigint", SIGINT}, {"Sighup", SIGHUP}};

// Where MIDI goes: no interface, a capture file, a file that cannot be written (its folder is
// not there), which is waited for.
struct Output {
    const char* name;
    const char* setting;  // KORVATUN_MIDI
    // What the program says of it at the start.
    const char* opened;
};
void PrintTo(const Output& output, std::ostream* out) { *out << output.name; }
const Output kOutputs[] = {
    {"NoMidi", "none", nullptr},
    {"File", "file:midi.bin", "korvatun: MIDI: opened 'midi.bin'"},
    {"MissingFile", "file:gone/midi.bin",
     "korvatun: MIDI: cannot write 'gone/midi.bin': No such file or directory; waiting for it"},
};

// Channel 5's Sitar, then channel 3's first acoustic piano; sent again in channel order.
const std::string kChosen("\xC4\x3F\xC2\x00", 4);
const std::string kResent("\xC2\x00\xC4\x3F", 4);

std::string hex(const std::string& bytes) {
    std::string text;
    for (const unsigned char byte : bytes) {
        static const char kDigits[] = "0123456789ABCDEF";
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

using test::linesOf;

// A program of its own for each moment, in a folder of its own.
struct Signalled {
    test::TempDir folder;
    std::string dir = folder.path();
    test::LiveProgram program;
    test::LiveProgram::Clock::time_point signalledAt{};

    Signalled(const Output& output, const Moment& moment)
        : program(KORVATUN_EXECUTABLE, {{"KORVATUN_MIDI", output.setting}}, dir) {
        if (moment.heldAtStart) {
            program.process().blockedSignals = {SIGINT, SIGTERM, SIGHUP, SIGUSR1};
        }
    }
    std::string out() const { return test::readFile(dir + "/.stdout"); }
    std::string err() const { return test::readFile(dir + "/.stderr"); }
    std::string midi() const { return test::readFile(dir + "/midi.bin"); }
    bool started() const { return out() == kStartBanner; }
};

// Starts the program and signals it at `moment`.
void signalAt(Signalled& run, const Moment& moment, int number) {
    run.program.start();
    if (moment.afterExecMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(moment.afterExecMs));
    } else if (moment.afterExecMs < 0) {
        ASSERT_TRUE(eventually([&] { return run.started(); }, kPatienceSeconds)) << run.out();
    }
    run.signalledAt = test::LiveProgram::Clock::now();
    ASSERT_EQ(kill(run.program.pid(), number), 0);
}

class CloseSignalTest : public ::testing::TestWithParam<std::tuple<Signal, Output>> {};

// A close signal at any moment ends the program through its own exit, within the bound: both
// banners, status 0, and what it said of MIDI at its start, or nothing when the close came
// before the output had been looked at. No Program Change was asked for, and none went out.
TEST_P(CloseSignalTest, EndsTheProgramThroughItsExitAtAnyMoment) {
    const auto& [signal, output] = GetParam();
    for (const Moment& moment : kMoments) {
        SCOPED_TRACE(moment.name);
        Signalled run(output, moment);
        signalAt(run, moment, signal.number);
        ASSERT_EQ(run.program.awaitEnd(kPatienceSeconds), 0) << run.err();
        EXPECT_LT(run.program.endedAt() - run.signalledAt, kCloseBound);
        EXPECT_EQ(run.out(), kStartBanner + kExitBanner);
        const std::string err = run.err();
        if (output.opened) {
            EXPECT_TRUE(err.empty() || err == std::string(output.opened) + "\n") << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(run.midi(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseSignalTest,
                         ::testing::Combine(::testing::ValuesIn(kCloseSignals),
                                            ::testing::ValuesIn(kOutputs)),
                         [](const ::testing::TestParamInfo<std::tuple<Signal, Output>>& instance) {
                             return std::string(std::get<0>(instance.param).name) +
                                    std::get<1>(instance.param).name;
                         });

class ResendSignalTest : public ::testing::TestWithParam<Output> {};

// SIGUSR1 at any moment leaves the program running. One that comes before the program could
// send anything again asks for nothing; one taken as the program starts re-sends what is chosen
// when it is acted on, which may come after the first choices (a signal held at the start is
// acted on once the program can). Once channels are chosen, each goes again in channel order.
// With no output there the program says so, and with no MIDI interface it does nothing at all.
TEST_P(ResendSignalTest, LeavesTheProgramRunningAndSendsEveryChosenChannelAgain) {
    const Output& output = GetParam();
    const bool file = std::string(output.name) == "File";
    const std::string waiting = "korvatun: MIDI: nothing to re-send to: waiting for MIDI output";
    const std::string sitar("\xC4\x3F", 2);
    const std::string piano("\xC2\x00", 2);
    // What the early signal may have sent, as it came before, between or after the two choices.
    const std::vector<std::string> chosen = {kChosen, sitar + sitar + piano, kChosen + kResent};
    const std::vector<std::string> earlyLines =
        file ? std::vector<std::string>{"korvatun: MIDI: 0 channels re-sent on request",
                                        "korvatun: MIDI: 1 channel re-sent on request",
                                        "korvatun: MIDI: 2 channels re-sent on request"}
             : std::vector<std::string>{waiting};
    const std::string last = file ? "korvatun: MIDI: 2 channels re-sent on request" : waiting;
    for (const Moment& moment : kMoments) {
        SCOPED_TRACE(moment.name);
        Signalled run(output, moment);
        const auto saidTimes = [&](const std::string& line) {
            const std::vector<std::string> lines = linesOf(run.err());
            return std::count(lines.begin(), lines.end(), line);
        };
        signalAt(run, moment, SIGUSR1);
        ASSERT_TRUE(eventually([&] { return run.started(); }, kPatienceSeconds)) << run.out();
        if (moment.afterExecMs < 0 && output.opened) {
            // A signal after the banner is always acted on: once it has been, the choices come,
            // so that it asks for none of them.
            ASSERT_TRUE(
                eventually([&] { return saidTimes(earlyLines.front()) == 1; }, kPatienceSeconds))
                << run.err();
        }
        if (file) {
            // Channel 5 plays the Sitar, channel 3 the first acoustic piano.
            run.program.send("click 280 20\nclick 600 243\nclick 120 20\nclick 40 75\n");
            ASSERT_TRUE(eventually(
                [&] {
                    const std::string midi = run.midi();
                    return std::find(chosen.begin(), chosen.end(), midi) != chosen.end();
                },
                kPatienceSeconds))
                << hex(run.midi());
        }
        // The program goes on acting on its script.
        run.program.send("shot screen.png\n");
        ASSERT_TRUE(eventually([&] { return test::readPng(run.dir + "/screen.png").has_value(); },
                               kPatienceSeconds));

        const std::string sentBefore = run.midi();
        const auto before = saidTimes(last);
        ASSERT_EQ(kill(run.program.pid(), SIGUSR1), 0);
        if (file) {
            // Every channel once more, after whatever the early signal sent.
            EXPECT_TRUE(eventually(
                [&] {
                    const std::string midi = run.midi();
                    return std::any_of(chosen.begin(), chosen.end(), [&](const std::string& c) {
                        return midi == c + kResent && c.size() >= sentBefore.size();
                    });
                },
                kPatienceSeconds))
                << hex(run.midi());
        }
        if (output.opened) {
            EXPECT_TRUE(eventually([&] { return saidTimes(last) >= before + 1; }, kPatienceSeconds))
                << run.err();
        }
        EXPECT_TRUE(run.program.running());

        run.program.endScript();
        ASSERT_EQ(run.program.awaitEnd(kPatienceSeconds), 0) << run.err();
        EXPECT_EQ(run.out(), kStartBanner + kExitBanner);
        const std::vector<std::string> said = linesOf(run.err());
        if (!output.opened) {
            EXPECT_EQ(said, std::vector<std::string>{});
            continue;
        }
        ASSERT_GE(said.size(), 2u) << run.err();
        EXPECT_EQ(said.front(), output.opened);
        EXPECT_EQ(said.back(), last);
        // At most the early signal's line between them.
        const std::vector<std::string> between(said.begin() + 1, said.end() - 1);
        EXPECT_LE(between.size(), 1u) << run.err();
        for (const std::string& line : between) {
            EXPECT_NE(std::find(earlyLines.begin(), earlyLines.end(), line), earlyLines.end())
                << run.err();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ResendSignalTest, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<Output>& instance) {
                             return std::string(instance.param.name);
                         });

}  // namespace
