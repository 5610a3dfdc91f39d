// What the buttons say is what is heard, end to end: the General MIDI map's bytes and their
// trace, the audition note and its end, channels remembered from one run to the next (and a
// channels file in each bad form), and the remembered channels exported as a MIDI file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/banners.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Channel 5, then the Sitar (MT-32 program 63, General MIDI's 104).
constexpr const char* kChooseSitar = "click 280 20\nclick 600 243\n";

// Each test gets a folder of its own, but the runs within one test share it: a channels file left
// by one run is there for the next, and so is an old midi.bin unless the test removes it.
class Setup : public ::testing::Test {
protected:
    // The script replaces the one of the run before. It and the default capture are named relative
    // to the folder the program runs in; a test that passes another `midi` has to read that output
    // itself, as midi() looks at midi.bin alone.
    test::ProgramRun run(const std::string& script, const std::vector<std::string>& options,
                         const std::string& midi = "file:midi.bin") {
        test::writeFile(dir_ + "/input.txt", script);
        return test::runProgram(KORVATUN_EXECUTABLE,
                                {{"KORVATUN_DISPLAY", "headless"},
                                 {"KORVATUN_MIDI", midi},
                                 {"KORVATUN_SCRIPT", "input.txt"}},
                                dir_, options);
    }
    std::string midi() const { return test::readFile(dir_ + "/midi.bin"); }
    std::string channels() const { return dir_ + "/korvatun/channels"; }

    const test::TempDir folder_;
    // Initialised from folder_, so it has to stay declared after it.
    const std::string dir_ = folder_.path();
};

TEST_F(Setup, TheGeneralMidiMapSendsTheNearestInstrumentAndTheTraceShowsIt) {
    // C4 is a Program Change on channel 5 (C0 + 5 - 1), and the byte after it is the program
    // counted from 0: 3F is 63, 68 is 104. With no --map the MT-32 number goes out.
    const struct {
        std::vector<std::string> options;
        std::string sent;
    } cases[] = {
        {{}, "\xC4\x3F"},
        {{"--map", "mt32"}, "\xC4\x3F"},
        {{"--map", "gm"}, "\xC4\x68"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> options = c.options;
        options.push_back("--trace");
        const auto result = run(kChooseSitar, options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(midi(), c.sent);
        char line[16];
        // The longest line, "midi C4 3F" with its newline and the ending zero, takes 12 of the 16
        // bytes.
        std::snprintf(line, sizeof line, "midi C4 %02X\n", static_cast<unsigned char>(c.sent[1]));
        EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
    }
}

// Through a FIFO, as a synth's raw MIDI input reads it: the note follows its Program Change, and
// ends though the program quits while it sounds.
TEST_F(Setup, AnAuditionNoteFollowsItsProgramChangeAndEndsWhenTheProgramQuits) {
    const std::string fifo = dir_ + "/synth";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO to read blocks until a writer opens it, and run() returns only when the
    // program has ended, so the reader needs its own thread, started first. No ASSERT may stand
    // between here and the join: returning with the thread unjoined would terminate the whole test
    // program.
    std::thread reader([&] { got = test::readFile(fifo); });
    const auto result = run(kChooseSitar, {"--audition"}, "file:" + fifo);
    reader.join();
    EXPECT_EQ(result.status, 0) << result.err;
    // Program Change, then note on (94) for key 3C at velocity 64 hex, then note off (84) for the
    // same key. The length is given because the last byte is zero, which would otherwise end the
    // string early.
    EXPECT_EQ(got, std::string("\xC4\x3F\x94\x3C\x64\x84\x3C\x00", 8));
}

TEST_F(Setup, RememberedChannelsAreShownAndSentAtTheNextStart) {
    // The screen the first run ends on, with channel 2 selected again as at a start.
    const auto first =
        run(std::string(kChooseSitar) + "wait 500\nclick 40 20\nwait 500\nshot first.png\n",
            {"--remember"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err,
              "korvatun: MIDI: opened 'midi.bin'\nkorvatun: no channels remembered yet: the "
              "channels chosen now are kept in " +
                  channels() + " at the end\n");
    // The file counts programs from 1, so the 3F sent is kept as 64. Channel 2 was selected but
    // given no instrument, and has no line.
    EXPECT_EQ(test::readFile(channels()),
              "# KORVATUN's channels when it last closed: channel = MT-32 program (1-128)\n"
              "5 = 64\n");

    std::filesystem::remove(dir_ + "/midi.bin");
    // This script clicks nothing, so the Program Change below can only come from the channels
    // file.
    const auto second = run("shot second.png\n", {"--remember"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "korvatun: MIDI: opened 'midi.bin'\n");
    EXPECT_EQ(midi(), "\xC4\x3F");
    EXPECT_TRUE(test::readFile(dir_ + "/first.png") == test::readFile(dir_ + "/second.png"))
        << "the channel buttons differ";
    // Without --remember the file is neither read nor written.
    std::filesystem::remove(dir_ + "/midi.bin");
    // Channel 3 gets the first program. Had the file been read, channel 5's C4 3F would be sent
    // too; had it been written, it would hold a line for channel 3.
    const auto without = run("click 120 20\nclick 40 75\n", {});
    EXPECT_EQ(midi(), std::string("\xC2\x00", 2));
    EXPECT_EQ(test::readFile(channels()),
              "# KORVATUN's channels when it last closed: channel = MT-32 program (1-128)\n"
              "5 = 64\n");
}

TEST_F(Setup, ABadChannelsFileIsOneLineAndAStartWithNoChannels) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* said;
    } cases[] = {
        {"a line that is no channel", [](const std::string& p) { test::writeFile(p, "5 64\n"); },
         ":1: '5 64' is not a channel's program: use CHANNEL = PROGRAM"},
        {"a program out of range",
         [](const std::string& p) { test::writeFile(p, "2 = 1\n5 = 129\n"); },
         ":2: program '129' is not one of 1-128"},
        {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); },
         "it is a directory"},
        {"a FIFO, never waited on", [](const std::string& p) { mkfifo(p.c_str(), 0600); },
         "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a directory or a FIFO under this name, which would get in
        // the way of making the next one.
        std::filesystem::remove_all(dir_ + "/korvatun");
        std::filesystem::create_directories(dir_ + "/korvatun");
        std::filesystem::remove(dir_ + "/midi.bin");
        c.make(channels());
        const auto result = run("shot shown.png\n", {"--remember"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, test::kStartBanner + test::kExitBanner);
        EXPECT_NE(result.err.find("korvatun: remembered channels not read: "), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("; starting with none\n"), std::string::npos) << result.err;
        EXPECT_EQ(midi(), "") << "no channel sent";
    }
}

TEST_F(Setup, TheRememberedChannelsAreExportedAsAMidiFile) {
    std::filesystem::create_directories(dir_ + "/korvatun");
    test::writeFile(channels(), "2 = 89\n5 = 64\n");
    // Each event follows a zero delta time. Program 89 on channel 2 is C1 58 (88 counted from 0),
    // or 38 under the General MIDI map, which is applied at export to the MT-32 numbers the file
    // keeps. FF 2F 00 ends the track.
    const struct {
        std::vector<std::string> options;
        std::string track;  // the events after the track's length
    } cases[] = {
        {{"--export-setup", "song.mid"},
         std::string("\x00\xC1\x58\x00\xC4\x3F\x00\xFF\x2F\x00", 10)},
        {{"--export-setup", "song.mid", "--map", "gm"},
         std::string("\x00\xC1\x38\x00\xC4\x68\x00\xFF\x2F\x00", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const auto result = test::runProgram(KORVATUN_EXECUTABLE, {}, dir_, c.options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "wrote 2 channels to song.mid\n");
        // The 22 bytes are the header chunk (format 0, one track, 01E0 or 480 ticks to a quarter
        // note) and the track chunk's name and length. That length, 0A, is the 10 bytes of
        // c.track, so a case with more or fewer events needs another.
        EXPECT_EQ(
            test::readFile(dir_ + "/song.mid"),
            std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk\x00\x00\x00\x0A", 22) +
                c.track);
    }
    std::filesystem::remove(channels());
    // A name not used above, since song.mid already exists and could not show that a refused
    // export creates no file.
    const auto none = test::runProgram(KORVATUN_EXECUTABLE, {}, dir_, {"--export-setup", "x.mid"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "korvatun: nothing to export: no channels remembered yet in " + channels() +
                            " (korvatun --remember keeps them)\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.mid"));
}

}  // namespace
