// The whole program as a user meets it, run headless with scripts: the main screen, choosing
// channels and timbres, the information window, the note when the MIDI interface is silent,
// and quitting. The pictures are compared with a plain reference painting pixel for pixel, and
// the Program Changes are the bytes of a raw MIDI file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/colors.h"
#include "support/banners.h"
#include "support/files.h"
#include "support/frame_difference.h"
#include "support/main_screen_layout.h"
#include "support/png_file.h"
#include "support/reference_screen.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test::ReferenceScreen;

using test::kExitBanner;
using test::kStartBanner;

// Where to click: the middle of a few of the screen's buttons.
const std::string kAcPiano1 = "40 75";   // instrument 0, top-left of the grid
// The grid's centres step 80 pixels across and 24 down from 40 75, eight to a row, so instrument n
// is at x = 40 + 80 * (n % 8), y = 75 + 24 * (n / 8). For 63 that gives 600 and 243; the last,
// 127, is at 600 435.
const std::string kSitar = "600 243";    // instrument 63, row 7, column 7
// The channel buttons are 80 pixels apart as well. The first, at x = 40, sends on channel 2
// (status byte C1), so x = 280 is index 3 and sends C4, and x = 600 is index 7 and sends C8.
const std::string kChannel5 = "280 20";  // the fourth channel button
const std::string kExit = "600 465";
const std::string kInfo = "520 465";

// What the program says on stderr when it opens the tests' MIDI file, and when its MIDI interface
// does not answer.
const std::string kOpened = "korvatun: MIDI: opened 'midi.bin'\n";
// Comes only once a timbre is sent, not at start-up: runs with KORVATUN_MIDI=none that choose no
// timbre leave stderr empty.
const std::string kSilent = "korvatun: MPU-401 not responding!\n";

struct Outcome {
    test::ProgramRun run;
    std::string midi;  // the bytes the MIDI output received
};

class MainScreenTest : public ::testing::Test {
protected:
    // Runs one script from start to end in the test's folder. The caller's settings win, because
    // try_emplace leaves a key that is already there alone; a test that passes only KORVATUN_MIDI
    // still gets the headless display and the script.
    Outcome play(const std::string& script, std::map<std::string, std::string> env = {}) {
        test::writeFile(dir_ + "/input.txt", script);
        env.try_emplace("KORVATUN_DISPLAY", "headless");
        env.try_emplace("KORVATUN_MIDI", "file:midi.bin");
        env.try_emplace("KORVATUN_SCRIPT", "input.txt");
        Outcome outcome{test::runProgram(KORVATUN_EXECUTABLE, env, dir_), ""};
        // Read only after the program has ended, so the bytes are complete. Tests that call play()
        // in a loop share this file and compare it whole, so they also rely on each run starting
        // it afresh.
        outcome.midi = test::readFile(dir_ + "/midi.bin");
        return outcome;
    }
    // A missing picture is recorded as a failure and gives an empty vector, so the test goes on to
    // its other checks. ASSERT_TRUE would not compile here, since it needs a function that returns
    // void.
    std::vector<int> shot(const std::string& name) {
        const auto picture = test::readPng(dir_ + "/" + name);
        if (!picture) {
            ADD_FAILURE() << "no picture " << name;
            return {};
        }
        return test::toColorIndices(*picture);
    }
    // Must stay above dir_: members are initialised in the order they are declared, and dir_ takes
    // its value from this one. Each test gets a new fixture, and with it a folder of its own.
    const test::TempDir folder_;
    const std::string dir_ = folder_.path();
};

// Built byte by byte because 0x00 is a valid program number: a string made from the literal
// "\xC1\x00" would stop at the zero and hold one byte.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values) text += static_cast<char>(v);
    return text;
}

// The information window over the main screen, waiting for OK.
void paintProgramInfo(ReferenceScreen& screen) {
    using test::layout::kProgramInfo, test::layout::kProgramInfoOk;
    screen.titledWindow(kProgramInfo.x, kProgramInfo.y, kProgramInfo.width, kProgramInfo.height,
                        "Program info");
    const int left = kProgramInfo.x + 5, top = kProgramInfo.y + 14;  // the client area
    // Centred in 340 pixels: the 13 characters are 8 pixels wide each, 104 in all, which leaves
    // (340 - 104) / 2 = 118 on the left.
    screen.text(left + (340 - 13 * 8) / 2, top + 25, "KORVATUN v2.5", pc::color::kYellow);
    // Each credit line begins with line feeds, which put the cursor back at the left edge.
    screen.text(left + 1, top + 41, "Released 12 March 1994 by Korvatun Crew", pc::color::kBlack);
    screen.text(left + 1, top + 57, "Kuvitteellinen katu 0", pc::color::kBlack);
    screen.text(left + 1, top + 73, "00000 KUOPIO", pc::color::kBlack);
    screen.text(left + 1, top + 89, "Finland", pc::color::kBlack);
    // The lines above are 16 pixels apart; this one comes 24 below the last, a gap of half a line
    // more.
    screen.text(left + 1, top + 113, "Tel. +358 00 000 0000", pc::color::kBlack);
    screen.pushButton(kProgramInfoOk.x, kProgramInfoOk.y, kProgramInfoOk.width,
                      kProgramInfoOk.height, "OK", ReferenceScreen::ButtonLook{});
}

TEST_F(MainScreenTest, TheMainScreenIsDrawnAsLaidOut) {
    const auto outcome = play("shot main.png\n");
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    EXPECT_EQ(outcome.run.out, kStartBanner + kExitBanner);
    ReferenceScreen expected;
    expected.mainScreen(0, {});
    EXPECT_EQ(test::differences(shot("main.png"), expected.pixels()), "");
}

TEST_F(MainScreenTest, ChoosingATimbreSendsTheProgramChangeAndNamesIt) {
    // The command before the message, and the message, as they cross the ports.
    const auto outcome =
        play("click " + kAcPiano1 + "\nwait 300\nshot piano.png\n", {{"KORVATUN_TRACE", "1"}});
    // Tracing can make stderr long, so a failure shows only its beginning.
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err.substr(0, 2000);
    EXPECT_EQ(outcome.midi, bytes({0xC1, 0x00}));
    std::vector<std::string> writes;
    std::istringstream lines(outcome.run.err);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 matches only at the start of the line, so other messages on
        // stderr, such as the one about the opened file, are left out.
        if (line.rfind("out ", 0) == 0 || line.rfind("midi ", 0) == 0) writes.push_back(line);
    }
    const std::vector<std::string> expectedWrites = {"out 331 D1", "out 330 C1", "out 330 00",
                                                     "midi C1 00"};
    // The whole list is compared, so a port write too many, or one out of order, fails as well as
    // a wrong byte.
    EXPECT_EQ(writes, expectedWrites);

    ReferenceScreen expected;
    expected.mainScreen(0, {"AcPiano1"});
    EXPECT_EQ(test::differences(shot("piano.png"), expected.pixels()), "");
}

// Each expected pair is the selected channel's status byte and then the instrument number: the
// click at 600 20 selects C8 and the one at 600 435 chooses 127, giving C8 7F.
TEST_F(MainScreenTest, WhatTheUserDoesIsWhatIsSent) {
    const struct {
        const char* name;
        std::string script;
        std::string midi;
    } cases[] = {
        {"channel 5, then Sitar", "click " + kChannel5 + "\nclick " + kSitar + "\n",
         bytes({0xC4, 0x3F})},
        {"the same timbre twice is sent twice",
         "click " + kAcPiano1 + "\nwait 300\nclick " + kAcPiano1 + "\n",
         bytes({0xC1, 0x00, 0xC1, 0x00})},
        {"channel 9 and the last timbre", "click 600 20\nclick 600 435\n", bytes({0xC8, 0x7F})},
        {"switching channels sends nothing", "click 120 20\nclick 600 20\nclick 40 20\n", ""},
        {"right and middle buttons do nothing",
         "click " + kAcPiano1 + " right\nclick " + kAcPiano1 + " middle\nclick " + kChannel5 +
             " right\nclick " + kSitar + "\n",
         bytes({0xC1, 0x3F})},
        {"a release over nothing does nothing", "click 320 60\nclick 639 479\nclick 1 30\n", ""},
        {"a release counts, not where the press began",
         "move " + kSitar + "\ndown\nmove " + kAcPiano1 + "\nup\n", bytes({0xC1, 0x00})},
        {"a key other than Escape is dropped at the next release",
         "key 65\nclick " + kAcPiano1 + "\nwait 300\nclick " + kSitar + "\n",
         bytes({0xC1, 0x00, 0xC1, 0x3F})},
    };
    // Each case is a new run of the program, so the selection starts again at the first channel.
    // That is why the case with the right click on channel 5 expects C1: had that click counted,
    // it would be C4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = play(c.script);
        EXPECT_EQ(outcome.run.status, 0) << outcome.run.err;
        EXPECT_EQ(outcome.run.out, kStartBanner + kExitBanner);
        EXPECT_EQ(outcome.midi, c.midi);
        EXPECT_EQ(outcome.run.err, kOpened);
    }
}

TEST_F(MainScreenTest, TheChosenNameShowsOnTheSelectedChannel) {
    // The wait lets the clicked button's flash end before the shot; without it the picture could
    // show the button lit.
    const auto outcome =
        play("click " + kChannel5 + "\nclick " + kSitar + "\nwait 300\nshot sitar.png\n");
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    ReferenceScreen expected;
    // Names go by channel button, so three empty ones put Sitar on the fourth, index 3, which is
    // also the selected one.
    expected.mainScreen(3, {"", "", "", "Sitar"});
    EXPECT_EQ(test::differences(shot("sitar.png"), expected.pixels()), "");
}

TEST_F(MainScreenTest, ExitAndEscapeQuitOnlyAtARelease) {
    const struct {
        const char* name;
        std::string script;
        int notRunLine;  // the first line the program never got to
    } cases[] = {
        {"a release over Exit quits, wherever the press began",
         "move " + kAcPiano1 + "\ndown\nmove " + kExit + "\nup\nclick " + kAcPiano1 + "\n", 5},
        {"Escape waits for the next release, which quits instead of choosing",
         "key 27\nwait 500\nclick " + kAcPiano1 + " right\nclick " + kAcPiano1 +
             "\nwait 1000\nclick " + kAcPiano1 + "\n",
         6},
        {"a click on Exit", "click " + kExit + "\nwait 2000\nclick " + kAcPiano1 + "\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = play(c.script);
        EXPECT_EQ(outcome.run.status, 0);
        EXPECT_EQ(outcome.run.out, kStartBanner + kExitBanner);
        // The release that quits after Escape is over a timbre, so an empty file shows that it was
        // used up by quitting and chose nothing.
        EXPECT_EQ(outcome.midi, "");
        EXPECT_EQ(outcome.run.err, kOpened + "korvatun: input.txt:" + std::to_string(c.notRunLine) +
                                       ": not run: the program ended before this line\n");
    }
}

TEST_F(MainScreenTest, TheInformationWindowComesAndGoesWithoutATrace) {
    // Only key 13 closes the window here. The last click must come after that, to show that the
    // main screen works again.
    const auto outcome =
        play("shot before.png\nclick " + kInfo +
             "\nwait 400\nshot info.png\nkey 27\nkey 65\nwait 100\nshot still.png\n"
             "key 13\nwait 400\nshot after.png\nclick " +
             kAcPiano1 + "\nwait 300\nshot piano.png\n");
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    EXPECT_EQ(outcome.run.out, kStartBanner + kExitBanner);
    ReferenceScreen expected;
    expected.mainScreen(0, {});
    // Painted after the main screen, since the window covers part of it.
    paintProgramInfo(expected);
    EXPECT_EQ(test::differences(shot("info.png"), expected.pixels()), "");
    // Escape and other keys are consumed and do nothing.
    EXPECT_EQ(test::differences(shot("still.png"), expected.pixels()), "");
    // Both pictures come from the program itself, so this checks that what the window covered is
    // put back exactly.
    EXPECT_EQ(test::differences(shot("after.png"), shot("before.png")), "");
    // The drawing settings are back too: the channel button draws where it should.
    ReferenceScreen piano;
    // A fresh screen is needed, as the other one now has the window painted on it.
    piano.mainScreen(0, {"AcPiano1"});
    EXPECT_EQ(test::differences(shot("piano.png"), piano.pixels()), "");
    // The Escape pressed in the window is not kept for later: if it were, this click's release
    // would quit and send nothing.
    EXPECT_EQ(outcome.midi, bytes({0xC1, 0x00}));
}

// OK acts on the press. The window is gone by the time the button comes up, so the main screen
// gets the release at 450 310. The wait between down and up gives the window time to close.
TEST_F(MainScreenTest, ThePressOnOkIsReleasedOnTheTimbreBeneathIt) {
    // OK covers screen pixels 439-478 x 303-319; EngHorn (program 85) lies under it.
    const auto outcome = play("click " + kChannel5 + "\nclick " + kInfo +
                              "\nwait 400\nmove 450 310\ndown\nwait 500\nup\nwait 300\nshot "
                              "after.png\n");
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    // Program 85 is row 10, column 5 (10 * 8 + 5), centred at 440 315, so the pointer is within
    // that button.
    EXPECT_EQ(outcome.midi, bytes({0xC4, 85}));
    ReferenceScreen expected;
    expected.mainScreen(3, {"", "", "", "EngHorn"});
    EXPECT_EQ(test::differences(shot("after.png"), expected.pixels()), "");
}

TEST_F(MainScreenTest, ASilentInterfaceIsReportedAndEndsTheProgram) {
    const auto outcome = play("click " + kAcPiano1 +
                                  "\nwait 300\nshot note.png\nclick 400 260\n"
                                  "click " +
                                  kExit + "\n",
                              {{"KORVATUN_MIDI", "none"}});
    // Unlike a normal end, this one has a non-zero status and prints no exit banner.
    EXPECT_EQ(outcome.run.status, 255);
    EXPECT_EQ(outcome.run.out, kStartBanner);
    // The press on OK ended it: the click's release never came.
    EXPECT_EQ(outcome.run.err,
              kSilent + "korvatun: input.txt:4: cut short: the program ended during this click\n");

    ReferenceScreen expected;
    // No name is expected on the channel, although a timbre was clicked: the note comes up with
    // the channel still blank.
    expected.mainScreen(0, {});
    expected.note("MPU-401 not responding!");
    EXPECT_EQ(test::differences(shot("note.png"), expected.pixels()), "");
}

TEST_F(MainScreenTest, ClosingEndsTheProgramCleanlyEvenWithADialogOpen) {
    const struct {
        const char* name;
        std::string script;
        // Added to what play() sets; left empty, the case runs with the MIDI file.
        std::map<std::string, std::string> env;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"the information window",
         "click " + kInfo + "\nwait 300\nclose\n",
         {},
         0,
         kStartBanner + kExitBanner,
         kOpened},
        {"a held button",
         "move " + kAcPiano1 + "\ndown\nclose\n",
         {},
         0,
         kStartBanner + kExitBanner,
         kOpened},
        {"the note still ends with its status",
         "click " + kAcPiano1 + "\nwait 300\nclose\n",
         {{"KORVATUN_MIDI", "none"}},
         255,
         kStartBanner,
         kSilent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = play(c.script, c.env);
        EXPECT_EQ(outcome.run.status, c.status);
        EXPECT_EQ(outcome.run.out, c.out);
        // In the held button case this shows that a press alone sends nothing, and that closing
        // does not count as its release.
        EXPECT_EQ(outcome.midi, "");
        // Each script ends with close, so no message about lines that were not run is expected.
        EXPECT_EQ(outcome.run.err, c.err);
    }
}

// The README's pictures are made by a script kept beside them; made again, they must be the same.
TEST_F(MainScreenTest, TheReadmePicturesAreWhatTheProgramDraws) {
    const std::string docs = std::string(KORVATUN_SOURCE_DIR) + "/docs";
    // The script is copied into the test's folder and run there, so its pictures do not overwrite
    // the kept ones they are compared with. It has to name its shots as in the list below.
    const auto outcome = play(test::readFile(docs + "/screens.txt"));
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    for (const char* picture : {"main-screen.png", "info-window.png"}) {
        SCOPED_TRACE(picture);
        const auto kept = test::readPng(docs + "/" + picture);
        // Fatal, because the next line dereferences the picture.
        ASSERT_TRUE(kept);
        EXPECT_EQ(test::differences(shot(picture), test::toColorIndices(*kept)), "");
    }
}

}  // namespace
