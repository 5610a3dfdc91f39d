// The real window, on an X server of the test's own: clicks through the X server reach the
// program, the window shows exactly what the headless screen shows (each pixel a scale x scale
// block), on screens of any size and depth, in a window or fullscreen, and closing the window or
// SIGTERM ends the program through its own shutdown; what stops the start shows in a message box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/colors.h"
#include "pc/screen.h"
#include "support/banners.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/frame_difference.h"
#include "support/png_file.h"
#include "support/run_program.h"
#include "support/screen_text.h"
#include "support/small_pipe.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace {

using test::kExitBanner;
using test::kStartBanner;

// The screen the headless program shows after `script`, as colour indices.
std::vector<int> headlessScreen(const std::string& script) {
    const test::TempDir folder;
    const std::string& dir = folder.path();
    test::writeFile(dir + "/input.txt", script + "wait 400\nshot screen.png\n");
    const auto run = test::runProgram(KORVATUN_EXECUTABLE,
                                      {{"KORVATUN_DISPLAY", "headless"},
                                       {"KORVATUN_MIDI", "file:/dev/null"},
                                       {"KORVATUN_SCRIPT", "input.txt"}},
                                      dir);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto picture = test::readPng(dir + "/screen.png");
    return picture ? test::toColorIndices(*picture) : std::vector<int>{};
}

// The file's contents once it holds `bytes` bytes, waiting up to 10 s; what it holds then.
std::string waitForBytes(const std::string& path, std::size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string contents;
    while (std::chrono::steady_clock::now() < deadline) {
        contents = test::readFile(path);
        if (contents.size() >= bytes) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return contents;
}

class RealWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x_ = new test::XServer(); }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    std::vector<int> headless(const std::string& script) { return headlessScreen(script); }

    // The window's picture brought back to 640 x 480 colour indices: each screen pixel must be
    // a uniform scale x scale block; -1 where it is not, or where the window is not that size.
    // With a window larger than the picture, the picture sits at (left, top) and every pixel
    // around it must be black (-1 everywhere when not).
    static std::vector<int> screenIn(const test::RgbPicture& picture, int scale, int left = 0,
                                     int top = 0) {
        using pc::screen::kHeight;
        using pc::screen::kWidth;
        std::vector<int> screen(kWidth * kHeight, -1);
        if (picture.width != kWidth * scale + 2 * left ||
            picture.height != kHeight * scale + 2 * top) {
            return screen;
        }
        const auto fine = test::toColorIndices(picture);
        const auto at = [&](int x, int y) {
            return fine[static_cast<std::size_t>(y * picture.width + x)];
        };
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const bool border =
                    x < left || x >= left + kWidth * scale || y < top || y >= top + kHeight * scale;
                if (border && at(x, y) != 0) return std::vector<int>(kWidth * kHeight, -1);
            }
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int first = at(left + x * scale, top + y * scale);
                bool uniform = true;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        uniform =
                            uniform && at(left + x * scale + dx, top + y * scale + dy) == first;
                    }
                }
                screen[static_cast<std::size_t>(y * kWidth + x)] = uniform ? first : -1;
            }
        }
        return screen;
    }

    // Waits up to 10 s for the window to show `expected`; what is left different, or "".
    std::string waitForScreen(unsigned long window, int scale, const std::vector<int>& expected,
                              int left = 0, int top = 0) {
        std::string remaining = "nothing captured";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto picture = x_->capture(window)) {
                remaining = test::differences(screenIn(*picture, scale, left, top), expected);
                if (remaining.empty()) return remaining;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return remaining;
    }

    // The program started in a window at `scale`, which must come to show `first`: its process
    // id, and the window (0, with a failure that says why, when none came).
    std::pair<int, unsigned long> startWindow(int scale, const std::vector<int>& first) {
        const int pid = test::startProgram(KORVATUN_EXECUTABLE,
                                           {{"DISPLAY", x_->display()},
                                            {"KORVATUN_LINE", "0"},
                                            {"KORVATUN_SCALE", std::to_string(scale)},
                                            {"KORVATUN_MIDI", "file:midi.bin"}},
                                           dir_);
        const unsigned long window = x_->waitForWindow("KORVATUN");
        if (!window) {
            ADD_FAILURE() << "no window; stderr: " << test::readFile(dir_ + "/.stderr");
        } else {
            EXPECT_EQ(waitForScreen(window, scale, first), "") << "the first screen";
        }
        return {pid, window};
    }

    // Moves the pointer over the window's screen pixel (x, y) and clicks the left button there.
    void click(unsigned long window, int scale, int x, int y) {
        const std::string command = "DISPLAY=" + x_->display() + " xdotool mousemove --window " +
                                    std::to_string(window) + " " +
                                    std::to_string(x * scale + scale / 2) + " " +
                                    std::to_string(y * scale + scale / 2) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string waitForMidi(std::size_t bytes) { return waitForBytes(dir_ + "/midi.bin", bytes); }

    static test::XServer* x_;
    const test::TempDir folder_;
    const std::string dir_ = folder_.path();
};
test::XServer* RealWindow::x_ = nullptr;

TEST_F(RealWindow, ClicksChooseATimbreAndTheWindowShowsTheScreenAtEachScale) {
    const auto start = headless("");
    const auto selected = headless("click 280 20\n");
    const auto chosen = headless("click 280 20\nclick 600 243\n");
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::filesystem::remove(dir_ + "/midi.bin");
        const auto [pid, window] = startWindow(scale, start);
        ASSERT_NE(window, 0u);
        click(window, scale, 280, 20);  // channel 5
        EXPECT_EQ(waitForScreen(window, scale, selected), "");
        click(window, scale, 600, 243);  // Sitar
        EXPECT_EQ(waitForMidi(2), std::string("\xC4\x3F", 2));
        EXPECT_EQ(waitForScreen(window, scale, chosen), "");

        x_->requestClose(window);
        const auto run = test::finishProgram(pid, dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, kStartBanner + kExitBanner);
        EXPECT_EQ(test::readFile(dir_ + "/midi.bin"), std::string("\xC4\x3F", 2));
    }
}

TEST_F(RealWindow, SigtermEndsTheProgramCleanlyEvenWithADialogOpen) {
    const auto start = headless("");
    const auto info = headless("click 520 465\n");
    const auto [pid, window] = startWindow(1, start);
    ASSERT_NE(window, 0u);
    click(window, 1, 520, 465);  // Info
    EXPECT_EQ(waitForScreen(window, 1, info), "");

    kill(pid, SIGTERM);
    const auto run = test::finishProgram(pid, dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kStartBanner + kExitBanner);
    EXPECT_EQ(test::readFile(dir_ + "/midi.bin"), "");
}

TEST_F(RealWindow, ClicksQuickerThanAButtonsFlashAreAllActedOn) {
    const auto start = headless("");
    const auto [pid, window] = startWindow(1, start);
    ASSERT_NE(window, 0u);
    // Three clicks a few milliseconds apart, the second and third while AcPiano1 still flashes.
    const std::string id = std::to_string(window);
    const std::string command = "DISPLAY=" + x_->display() + " xdotool mousemove --window " + id +
                                " 40 75 click 1 mousemove --window " + id +
                                " 120 75 click 1 mousemove --window " + id + " 200 75 click 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(waitForMidi(6), std::string("\xC1\x00\xC1\x01\xC1\x02", 6));
    x_->requestClose(window);
    const auto run = test::finishProgram(pid, dir_);
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(RealWindow, AResizedWindowKeepsThePictureWholeAndThePointerOnIt) {
    const auto start = headless("");
    const auto chosen = headless("click 280 20\nclick 600 243\n");
    const auto [pid, window] = startWindow(1, start);
    ASSERT_NE(window, 0u);
    // 1400 x 1000 holds the picture at scale 2 (1280 x 960), 60 in from the sides, 20 from the
    // top and bottom, with black around it.
    const std::string resize = "DISPLAY=" + x_->display() + " xdotool windowmove " +
                               std::to_string(window) + " 0 0 windowsize " +
                               std::to_string(window) + " 1400 1000";
    ASSERT_EQ(std::system(resize.c_str()), 0);
    EXPECT_EQ(waitForScreen(window, 2, start, 60, 20), "");
    const auto clickAt = [&](int x, int y) {
        const std::string command = "DISPLAY=" + x_->display() + " xdotool mousemove --window " +
                                    std::to_string(window) + " " + std::to_string(60 + 2 * x) +
                                    " " + std::to_string(20 + 2 * y) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    clickAt(280, 20);   // channel 5
    clickAt(600, 243);  // Sitar
    EXPECT_EQ(waitForMidi(2), std::string("\xC4\x3F", 2));
    EXPECT_EQ(waitForScreen(window, 2, chosen, 60, 20), "");
    x_->requestClose(window);
    EXPECT_EQ(test::finishProgram(pid, dir_).status, 0);
}

TEST_F(RealWindow, WithoutADisplayItSaysSoAndStops) {
    const auto run = test::runProgram(KORVATUN_EXECUTABLE,
                                      {{"DISPLAY", ":9999"}, {"KORVATUN_MIDI", "none"}}, dir_);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("KORVATUN_DISPLAY=headless"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

// Runs xdotool on the test's X server; `args` as xdotool takes them.
void xdotool(const test::XServer& x, const std::string& args) {
    const std::string command = "DISPLAY=" + x.display() + " xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The program's process has ended within `seconds`, and how.
std::optional<test::ProgramRun> endsWithin(int pid, const std::string& dir, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    test::ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = test::readFile(dir + "/.stdout");
    run.err = test::readFile(dir + "/.stderr");
    return run;
}

// The start banner is out before the window, not kept until the program ends.
TEST_F(RealWindow, TheStartBannerIsOutWhileTheProgramRuns) {
    const auto [pid, window] = startWindow(1, headless(""));
    ASSERT_NE(window, 0u);
    EXPECT_EQ(test::readFile(dir_ + "/.stdout"), kStartBanner);
    x_->requestClose(window);
    EXPECT_EQ(test::finishProgram(pid, dir_).status, 0);
}

// A launcher's user, whose stderr nobody reads, sees what stopped the start in a message box as
// well as on stderr, and the process ends with a bad setting's status once a key closes the box.
// Where no window was wanted, or there is no desktop to show a box on, the program ends at once.
TEST_F(RealWindow, WhatStopsTheStartIsShownInABoxTooWhenAWindowWasWanted) {
    const std::string settingsFile = dir_ + "/korvatun/korvatun.conf";
    ASSERT_EQ(mkdir((dir_ + "/korvatun").c_str(), 0700), 0);
    test::writeFile(settingsFile, "scale = 2\nmidii = fluid\n");
    const std::string badLine = "korvatun: " + settingsFile +
                                ":2: unknown key 'midii' (expected midi, scale, fullscreen, "
                                "display, line, map, audition or remember)\n";
    const std::string badOption = "korvatun: unknown option '--foo'; see korvatun --help\n";
    const std::string display = x_->display();
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> env;
        std::string err;
        bool box;
    } cases[] = {
        {"a bad line of the settings file", {}, {{"DISPLAY", display}}, badLine, true},
        {"an unknown option", {"--foo"}, {{"DISPLAY", display}}, badOption, true},
        {"headless", {}, {{"DISPLAY", display}, {"KORVATUN_DISPLAY", "headless"}}, badLine, false},
        {"headless, read after an unknown option",
         {"--foo"},
         {{"DISPLAY", display}, {"KORVATUN_DISPLAY", "headless"}},
         badOption,
         false},
        {"no desktop named", {}, {}, badLine, false},
        {"a video driver that shows nothing",
         {},
         {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "dummy"}},
         badLine,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int pid = test::startProgram(KORVATUN_EXECUTABLE, c.env, dir_, c.arguments);
        if (c.box) {
            const unsigned long box = x_->waitForWindow("KORVATUN");
            if (box == 0) kill(pid, SIGKILL);
            ASSERT_NE(box, 0u) << "no message box (SDL draws it in a core X font: xfonts-base)";
            // The line is out before the box, and the box holds the process until it is closed.
            EXPECT_EQ(test::readFile(dir_ + "/.stderr"), c.err);
            EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
            xdotool(*x_, "windowfocus --sync " + std::to_string(box) + " key Return");
        }
        const auto run = endsWithin(pid, dir_, 30);
        ASSERT_TRUE(run) << "still running";
        EXPECT_EQ(run->status, 2);
        EXPECT_EQ(run->out, "");
        EXPECT_EQ(run->err, c.err);
    }
}

// A close signal while the box is up, or the display gone under it (the session ended, say),
// ends the process at once all the same, with no more lines than the one that said why.
TEST_F(RealWindow, ACloseSignalOrALostDisplayUnderTheBoxEndsTheStartAsABadSetting) {
    ASSERT_EQ(mkdir((dir_ + "/korvatun").c_str(), 0700), 0);
    test::writeFile(dir_ + "/korvatun/korvatun.conf", "nonsense\n");
    const std::string line = "korvatun: " + dir_ +
                             "/korvatun/korvatun.conf:1: 'nonsense' is not a setting: use key = "
                             "value\n";
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "SIGTERM" : "the display lost");
        auto own = std::make_unique<test::XServer>();
        const int pid =
            test::startProgram(KORVATUN_EXECUTABLE, {{"DISPLAY", own->display()}}, dir_);
        const unsigned long box = own->waitForWindow("KORVATUN");
        if (box == 0) kill(pid, SIGKILL);
        ASSERT_NE(box, 0u) << "no message box (SDL draws it in a core X font: xfonts-base)";
        if (signalled) {
            kill(pid, SIGTERM);
        } else {
            own.reset();
        }
        const auto run = endsWithin(pid, dir_, 30);
        ASSERT_TRUE(run) << "still running";
        EXPECT_EQ(run->status, 2);
        EXPECT_EQ(run->err, line);
    }
}

// A press and its release that arrive together (a touchpad's tap) are two inputs: the
// information window's OK, which acts on the press, sees it; so does a timbre, which acts on the
// release.
TEST_F(RealWindow, QuickTapsOverOkAndOverATimbreAreEveryOneActedOn) {
    const auto start = headless("");
    const auto [pid, window] = startWindow(1, start);
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    const auto info = headless("click 520 465\n");
    for (int tap = 0; tap < 5; ++tap) {
        SCOPED_TRACE("tap " + std::to_string(tap));
        xdotool(*x_, "mousemove --window " + id + " 520 465 click 1");
        EXPECT_EQ(waitForScreen(window, 1, info), "");
        xdotool(*x_, "mousemove --window " + id + " 459 311 mousedown 1 mouseup 1");
        EXPECT_EQ(waitForScreen(window, 1, start), "") << "OK did not close the window";
    }
    for (int tap = 0; tap < 5; ++tap) {
        xdotool(*x_, "mousemove --window " + id + " 40 75 mousedown 1 mouseup 1");
    }
    EXPECT_EQ(waitForMidi(10), std::string("\xC1\x00\xC1\x00\xC1\x00\xC1\x00\xC1\x00", 10));
    x_->requestClose(window);
    EXPECT_EQ(test::finishProgram(pid, dir_).status, 0);
}

// Keys reach the program as a PC's keyboard gave them: Tab one code, an arrow two (0 and its
// scan code). The main screen drops one waiting key at each release before it finds Escape.
TEST_F(RealWindow, EveryKeyReachesTheProgramAsAPcGaveIt) {
    const struct {
        const char* keys;
        int codes;  // what they put in the keyboard buffer before the Escape
    } cases[] = {{"Tab", 1}, {"Up", 2}, {"F12 BackSpace", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const auto [pid, window] = startWindow(1, headless(""));
        ASSERT_NE(window, 0u);
        const std::string id = std::to_string(window);
        xdotool(*x_, "mousemove --window " + id + " 320 50 key --window " + id + " " + c.keys +
                         " Escape");
        for (int release = 0; release < c.codes; ++release) {
            xdotool(*x_, "click 1 sleep 0.2");
            EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "quit at release " << release;
        }
        xdotool(*x_, "click 1");
        const auto run = endsWithin(pid, dir_, 5);
        ASSERT_TRUE(run) << "Escape did not quit";
        EXPECT_EQ(run->status, 0);
        EXPECT_EQ(run->out, kStartBanner + kExitBanner);
    }
}

// The arrow keys take the pointer from button to button and Space clicks where it is, so the
// keyboard alone chooses a channel and a timbre, at any scale.
TEST_F(RealWindow, TheArrowsAndSpaceChooseATimbre) {
    const auto [pid, window] = startWindow(2, headless(""));
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    // From channel 2's number: three to the right is channel 5, one down its column ElPiano1.
    xdotool(*x_, "mousemove --window " + id + " 80 24 key --window " + id +
                     " Right Right Right space Down space");
    EXPECT_EQ(waitForMidi(2), "\xC4\x03");
    EXPECT_EQ(waitForScreen(window, 2, headless("click 280 12\nclick 280 75\nwait 400\n")), "");
    x_->requestClose(window);
    EXPECT_EQ(test::finishProgram(pid, dir_).status, 0);
}

// Made far larger than any screen by another program, the window is put back within its
// largest size and goes on as before.
TEST_F(RealWindow, AHugeWindowIsPutBackWithinItsLargestSize) {
    const auto [pid, window] = startWindow(1, headless(""));
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    xdotool(*x_, "windowsize " + id + " 32800 32800 sleep 0.5 windowsize " + id +
                     " 65535 16400 sleep 0.5");
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended";
    x_->requestClose(window);
    const auto run = endsWithin(pid, dir_, 5);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 0) << run->err;
}

// Close signals, however many and wherever the program is: it ends once, through its own exit.
TEST_F(RealWindow, CloseSignalsInPairsEndTheProgramThroughItsOwnExit) {
    const struct {
        const char* name;
        std::vector<int> signals;
        bool infoOpen;
    } cases[] = {
        {"SIGTERM twice at once", {SIGTERM, SIGTERM}, false},
        {"SIGINT and SIGTERM", {SIGINT, SIGTERM}, false},
        {"SIGHUP, the terminal closed", {SIGHUP}, false},
        {"SIGTERM twice with a dialog open", {SIGTERM, SIGTERM}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [pid, window] = startWindow(1, headless(""));
        ASSERT_NE(window, 0u);
        if (c.infoOpen) {
            click(window, 1, 520, 465);
            EXPECT_EQ(waitForScreen(window, 1, headless("click 520 465\n")), "");
        }
        for (const int signal : c.signals) kill(pid, signal);
        const auto run = endsWithin(pid, dir_, 3);
        ASSERT_TRUE(run) << "did not end";
        EXPECT_EQ(run->status, 0) << run->err;
        EXPECT_EQ(run->out, kStartBanner + kExitBanner);
    }
}

// A standard output nobody reads (a full FIFO) holds nothing up: the window comes, and a close
// signal ends the program through its own exit, which says how many lines did not go out.
TEST_F(RealWindow, AStdoutNobodyReadsHoldsUpNeitherTheStartNorTheClose) {
    const std::string fifo = dir_ + "/out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::vector<char> block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    test::ChildProcess child;
    child.argv = {KORVATUN_EXECUTABLE};
    child.environment = std::map<std::string, std::string>{{"DISPLAY", x_->display()},
                                                           {"KORVATUN_MIDI", "none"},
                                                           {"PATH", "/usr/bin:/bin"},
                                                           {"XDG_CONFIG_HOME", dir_}};
    child.workDir = dir_;
    child.output = fifo;  // full: the start banner cannot go out
    child.errors = dir_ + "/.stderr";
    const pid_t pid = test::startChild(child);
    EXPECT_NE(x_->waitForWindow("KORVATUN"), 0u) << test::readFile(dir_ + "/.stderr");
    kill(pid, SIGTERM);
    const auto run = endsWithin(pid, dir_, 4);
    close(filler);
    close(reader);
    ASSERT_TRUE(run) << "did not end";
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->err,
              "korvatun: 6 lines of standard output were dropped: it was not being read\n");
}

// The display gone under the window (its X server ended) while the program runs ends it once, at
// once, with one line. The window is mapped before the program's main starts: the display goes
// once the start banner is out.
TEST_F(RealWindow, LosingTheDisplayEndsTheProgramOnceWithOneLine) {
    auto own = std::make_unique<test::XServer>();
    const int pid = test::startProgram(
        KORVATUN_EXECUTABLE, {{"DISPLAY", own->display()}, {"KORVATUN_MIDI", "none"}}, dir_);
    ASSERT_NE(own->waitForWindow("KORVATUN"), 0u);
    ASSERT_TRUE(
        test::eventually([&] { return test::readFile(dir_ + "/.stdout") == kStartBanner; }, 10))
        << "no start banner; stderr: " << test::readFile(dir_ + "/.stderr");
    own.reset();
    const auto run = endsWithin(pid, dir_, 3);
    ASSERT_TRUE(run) << "did not end";
    EXPECT_EQ(run->status, 4);
    EXPECT_EQ(run->err, "korvatun: lost the connection to the display\n");
    EXPECT_EQ(run->out, kStartBanner);
}

// A kind of screen, the window the program must open on it, and where on the screen the
// program's screen must show.
struct ScreenCase {
    const char* name;
    const char* screen;  // as Xvfb's -screen takes it
    std::vector<std::string> serverOptions;
    bool fullscreen;
    enum class Manager {
        kNone,
        kIdle,            // one that says it makes windows fullscreen, and does not
        kFullscreen,      // one that makes them so
        kSlowFullscreen,  // one that makes them so after SDL has stopped waiting for it
    } manager;
    test::ScreenRect window;
    // The program's screen: a whole scale of it, or shrunk to fit.
    test::ScreenRect picture;
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

// Where (x, y) of the program's screen shows on the X screen: the window pixel at the middle of
// what it covers there.
std::pair<int, int> onScreen(const test::ScreenRect& picture, int x, int y) {
    using pc::screen::kHeight;
    using pc::screen::kWidth;
    return {picture.x + ((2 * x + 1) * picture.width) / (2 * kWidth),
            picture.y + ((2 * y + 1) * picture.height) / (2 * kHeight)};
}

// The whole X screen as it must look, colour indices row by row: black but for the program's
// screen at `picture`, each pixel there showing the nearest of the program's pixels.
std::vector<int> expectedScreen(int width, int height, const test::ScreenRect& picture,
                                const std::vector<int>& shown) {
    using pc::screen::kHeight;
    using pc::screen::kWidth;
    std::vector<int> screen(static_cast<std::size_t>(width) * height, 0);
    for (int y = picture.y; y < picture.y + picture.height; ++y) {
        for (int x = picture.x; x < picture.x + picture.width; ++x) {
            const int sx = (x - picture.x) * kWidth / picture.width;
            const int sy = (y - picture.y) * kHeight / picture.height;
            screen[static_cast<std::size_t>(y) * width + x] =
                shown[static_cast<std::size_t>(sy) * kWidth + sx];
        }
    }
    return screen;
}

// "" when the X screen shows `expected`, waiting up to 10 s; else what differs.
std::string waitForWholeScreen(const test::XServer& x, const std::vector<int>& expected) {
    std::string remaining = "nothing captured";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto picture = x.captureScreen()) {
            const auto actual = test::toColorIndices(*picture);
            std::ostringstream out;
            int count = 0;
            for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
                if (actual[i] == expected[i]) continue;
                if (++count <= 8) {
                    out << "screen pixel (" << i % picture->width << ", " << i / picture->width
                        << ") is colour " << actual[i] << ", expected " << expected[i] << "\n";
                }
            }
            if (actual.size() != expected.size()) out << "the screen is not the size expected\n";
            if (count == 0 && actual.size() == expected.size()) return "";
            out << count << " pixels differ";
            remaining = out.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return remaining;
}

std::string describe(const std::optional<test::ScreenRect>& r) {
    if (!r) return "nowhere";
    return std::to_string(r->width) + " x " + std::to_string(r->height) + " at (" +
           std::to_string(r->x) + ", " + std::to_string(r->y) + ")";
}

class EveryScreen : public ::testing::TestWithParam<ScreenCase> {};
constexpr auto kNone = ScreenCase::Manager::kNone;
constexpr auto kIdle = ScreenCase::Manager::kIdle;
constexpr auto kFullscreen = ScreenCase::Manager::kFullscreen;
constexpr auto kSlowFullscreen = ScreenCase::Manager::kSlowFullscreen;

// On every screen, in a window or fullscreen, with or without a window manager that makes it
// fullscreen: the window lies where it must, the program's screen shows whole at its place,
// every pixel in its colour, and a click on it lands on the button shown under the pointer.
TEST_P(EveryScreen, ShowsTheWholeScreenInItsColoursWhereClicksLand) {
    const ScreenCase& c = GetParam();
    const test::TempDir folder;
    const std::string& dir = folder.path();
    const auto start = headlessScreen("");
    const auto selected = headlessScreen("click 280 20\n");
    test::XServer x(c.screen, c.serverOptions);
    if (c.manager == ScreenCase::Manager::kIdle) x.pretendFullscreenWindowManager();
    if (c.manager == ScreenCase::Manager::kFullscreen) x.runFullscreenWindowManager();
    if (c.manager == ScreenCase::Manager::kSlowFullscreen) x.runFullscreenWindowManager(500);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(c.screen, "%dx%d", &width, &height), 2);

    const int pid = test::startProgram(KORVATUN_EXECUTABLE,
                                       {{"DISPLAY", x.display()},
                                        {"KORVATUN_LINE", "0"},
                                        {"KORVATUN_FULLSCREEN", c.fullscreen ? "1" : "0"},
                                        {"KORVATUN_MIDI", "file:midi.bin"}},
                                       dir);
    const unsigned long window = x.waitForWindow("KORVATUN");
    ASSERT_NE(window, 0u) << test::readFile(dir + "/.stderr");
    std::optional<test::ScreenRect> place;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && (place = x.placeOf(window)) != c.window) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(describe(place), describe(c.window)) << "the window";
    EXPECT_EQ(waitForWholeScreen(x, expectedScreen(width, height, c.picture, start)), "")
        << "the first screen";

    const auto click = [&](int sx, int sy) {
        const auto [px, py] = onScreen(c.picture, sx, sy);
        const std::string command = "DISPLAY=" + x.display() + " xdotool mousemove " +
                                    std::to_string(px) + " " + std::to_string(py) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    click(280, 20);  // channel 5
    EXPECT_EQ(waitForWholeScreen(x, expectedScreen(width, height, c.picture, selected)), "")
        << "channel 5 selected";
    click(600, 243);  // Sitar
    EXPECT_EQ(waitForBytes(dir + "/midi.bin", 2), std::string("\xC4\x3F", 2));

    x.requestClose(window);
    const auto run = test::finishProgram(pid, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kStartBanner + kExitBanner);
    EXPECT_EQ(run.err.find("colour"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot draw"), std::string::npos) << run.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Screens, EveryScreen, ::testing::Values(
    ScreenCase{"Window1024x768", "1024x768x24", {}, false, kNone,
               {192, 144, 640, 480}, {192, 144, 640, 480}},
    ScreenCase{"Fullscreen1024x768", "1024x768x24", {}, true, kNone,
               {0, 0, 1024, 768}, {192, 144, 640, 480}},
    ScreenCase{"WindowUnderAWindowManager", "1024x768x24", {}, false, kFullscreen,
               {192, 144, 640, 480}, {192, 144, 640, 480}},
    ScreenCase{"FullscreenUnderAWindowManager", "1024x768x24", {}, true, kFullscreen,
               {0, 0, 1024, 768}, {192, 144, 640, 480}},
    ScreenCase{"FullscreenUnderASlowWindowManager", "1024x768x24", {}, true, kSlowFullscreen,
               {0, 0, 1024, 768}, {192, 144, 640, 480}},
    // Fullscreen as far as SDL knows; the window stays as it was.
    ScreenCase{"FullscreenUnderAnIdleWindowManager", "1024x768x24", {}, true, kIdle,
               {192, 144, 640, 480}, {192, 144, 640, 480}},
    ScreenCase{"Fullscreen1280x1024AtScale2", "1280x1024x24", {}, true, kNone,
               {0, 0, 1280, 1024}, {0, 32, 1280, 960}},
    // Lower than the screen: shrunk to fit rather than cut.
    ScreenCase{"Window4000x300", "4000x300x24", {}, false, kNone,
               {1800, 0, 400, 300}, {1800, 0, 400, 300}},
    ScreenCase{"Fullscreen4000x300", "4000x300x24", {}, true, kNone,
               {0, 0, 4000, 300}, {1800, 0, 400, 300}},
    ScreenCase{"Window640x480", "640x480x24", {}, false, kNone,
               {0, 0, 640, 480}, {0, 0, 640, 480}},
    ScreenCase{"Fullscreen640x480", "640x480x24", {}, true, kNone,
               {0, 0, 640, 480}, {0, 0, 640, 480}},
    // PseudoColor: SDL has no format for it; the colours come from the default colormap.
    ScreenCase{"Window8Bit", "800x600x8", {}, false, kNone,
               {80, 60, 640, 480}, {80, 60, 640, 480}},
    ScreenCase{"Fullscreen8Bit", "800x600x8", {}, true, kNone,
               {0, 0, 800, 600}, {80, 60, 640, 480}},
    ScreenCase{"WindowDirectColor", "800x600x24", {"-cc", "5"}, false, kNone,
               {80, 60, 640, 480}, {80, 60, 640, 480}}),
    [](const ::testing::TestParamInfo<ScreenCase>& param) { return param.param.name; });
// clang-format on

// A screen that cannot show the 16 colours exactly (8 bits a pixel, TrueColor) shows the
// nearest it has, says so once on stderr with what to do, and takes clicks as ever.
TEST(ApproximateScreen, SaysSoOnceAndShowsTheNearestColours) {
    const test::TempDir folder;
    const std::string& dir = folder.path();
    test::XServer x("800x600x8", {"-cc", "4"});
    const int pid = test::startProgram(
        KORVATUN_EXECUTABLE,
        {{"DISPLAY", x.display()}, {"KORVATUN_LINE", "0"}, {"KORVATUN_MIDI", "file:midi.bin"}},
        dir);
    const unsigned long window = x.waitForWindow("KORVATUN");
    ASSERT_NE(window, 0u) << test::readFile(dir + "/.stderr");
    // Not one flat colour: the main screen's colours, each its nearest.
    std::set<std::vector<std::uint8_t>> colours;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && colours.size() < 8) {
        colours.clear();
        if (const auto picture = x.capture(window)) {
            for (std::size_t i = 0; i + 2 < picture->rgb.size(); i += 3) {
                colours.insert({picture->rgb[i], picture->rgb[i + 1], picture->rgb[i + 2]});
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(colours.size(), 8u);
    const std::string command = "DISPLAY=" + x.display() + " xdotool mousemove --window " +
                                std::to_string(window) + " 280 20 click 1 mousemove --window " +
                                std::to_string(window) + " 600 243 click 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(waitForBytes(dir + "/midi.bin", 2), std::string("\xC4\x3F", 2));
    x.requestClose(window);
    const auto run = test::finishProgram(pid, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string line =
        "korvatun: the display cannot show the screen's 16 colours exactly (its visual has 8 "
        "bits a pixel), so the nearest it has stand in (run the X server at 24 bits a pixel to "
        "see them as they are)\n";
    const auto at = run.err.find(line);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << "said twice: " << run.err;
}

// Tracing fast clicks into a stderr nobody reads (a full pipe), the program goes on clicking and
// drawing, and a close signal still ends it through its own exit.
TEST_F(RealWindow, AStderrNobodyReadsHoldsUpNeitherTheClicksNorTheClose) {
    test::SmallPipe err;
    err.fill();
    test::ChildProcess child;
    child.argv = {KORVATUN_EXECUTABLE};
    child.environment = std::map<std::string, std::string>{
        {"DISPLAY", x_->display()},         {"KORVATUN_LINE", "0"},  {"KORVATUN_SCALE", "1"},
        {"KORVATUN_MIDI", "file:midi.bin"}, {"KORVATUN_TRACE", "1"}, {"PATH", "/usr/bin:/bin"}};
    child.workDir = dir_;
    child.output = dir_ + "/.stdout";
    child.errors = err.writerPath();
    const pid_t pid = test::startChild(child);
    err.closeWriter();
    const unsigned long window = x_->waitForWindow("KORVATUN");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(waitForScreen(window, 1, headless("")), "") << "the first screen";
    // AcPiano1, 20 times: each click some ten lines.
    xdotool(*x_, "mousemove --window " + std::to_string(window) +
                     " 40 75 click --repeat 20 --delay 5 1");
    EXPECT_EQ(waitForMidi(40).size(), 40u);

    kill(pid, SIGTERM);
    const auto run = endsWithin(pid, dir_, 5);
    ASSERT_TRUE(run) << "did not end";
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->out, kStartBanner + kExitBanner);
}

// With too few descriptors for the window, the program says that is why, and nothing else: not
// that there is no desktop, and no library's own complaint.
TEST_F(RealWindow, TooFewOpenFilesForAWindowAreSaidToBeTheCause) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' checks open files of their own, and fail without them";
#endif
    test::writeFile(dir_ + "/empty.txt", "");
    bool windowRefused = false;
    for (rlim_t files = 4; files <= 24; ++files) {
        SCOPED_TRACE("ulimit -n " + std::to_string(files));
        const auto run = test::runProgram(KORVATUN_EXECUTABLE,
                                          {{"DISPLAY", x_->display()},
                                           {"KORVATUN_MIDI", "none"},
                                           {"KORVATUN_SCRIPT", "empty.txt"}},
                                          dir_, {}, {{RLIMIT_NOFILE, files}});
        // Below what the libraries take, the dynamic loader says so, not the program.
        if (run.status == 0 || run.status == 127) continue;
        const std::string cause = ": too many open files: the process may have " +
                                  std::to_string(files) + " open at once (ulimit -n)\n";
        EXPECT_EQ(run.status, 5) << run.err;
        EXPECT_TRUE(run.err.starts_with("korvatun: cannot ") && run.err.ends_with(cause) &&
                    run.err.find('\n') == run.err.size() - 1)
            << run.err;
        windowRefused = windowRefused || run.err == "korvatun: cannot open a window" + cause;
    }
    EXPECT_TRUE(windowRefused);
}

// The line beneath the screen, in a window at each scale, fullscreen with and without a scale,
// and on a desktop too small for the scale asked: where it shows, what it says, and that clicks
// on the screen above it and on its "Send all again" land.
struct LineCase {
    const char* name;
    const char* screen;
    std::map<std::string, std::string> settings;
    test::ScreenRect picture;  // the screen and the line, 640 x 500 at a whole scale
    const char* said;          // a line on stderr, or ""
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class EveryLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(EveryLine, ShowsBeneathTheScreenWhereClicksLand) {
    const LineCase& c = GetParam();
    const test::TempDir folder;
    const std::string& dir = folder.path();
    test::XServer x(c.screen);
    std::map<std::string, std::string> env = c.settings;
    env["DISPLAY"] = x.display();
    env["KORVATUN_MIDI"] = "file:midi.bin";
    const int pid = test::startProgram(KORVATUN_EXECUTABLE, env, dir);
    const unsigned long window = x.waitForWindow("KORVATUN");
    ASSERT_NE(window, 0u) << test::readFile(dir + "/.stderr");
    const int scale = c.picture.width / 640;
    ASSERT_EQ(c.picture.height, 500 * scale);
    const auto at = [&](int px, int py) {
        return std::to_string(c.picture.x + px * scale + scale / 2) + " " +
               std::to_string(c.picture.y + py * scale + scale / 2);
    };
    const std::string words = "MIDI: playing to file 'midi.bin'";
    std::string seen;
    test::eventually(
        [&] {
            const auto picture = x.captureScreen();
            if (!picture) return false;
            seen = test::textAt(test::toColorIndices(*picture), picture->width,
                                c.picture.x + 24 * scale, c.picture.y + 486 * scale, 51,
                                pc::color::kBlack, scale);
            return seen == words;
        },
        10);
    EXPECT_EQ(seen, words);

    xdotool(x, "mousemove " + at(280, 20) + " click 1 mousemove " + at(600, 243) +
                   " click 1 sleep 0.3 mousemove " + at(570, 490) + " click 1");
    EXPECT_EQ(waitForBytes(dir + "/midi.bin", 4), std::string("\xC4\x3F\xC4\x3F", 4));
    x.requestClose(window);
    const auto run = test::finishProgram(pid, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    if (*c.said) {
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // Said only when the scale asked for does not fit.
    EXPECT_EQ(run.err.find(" scale ") != std::string::npos, *c.said != '\0') << run.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, EveryLine, ::testing::Values(
    LineCase{"WindowAtScale1", "1600x1200x24", {{"KORVATUN_SCALE", "1"}},
             {480, 350, 640, 500}, ""},
    LineCase{"WindowAtScale2", "1600x1200x24", {{"KORVATUN_SCALE", "2"}},
             {160, 100, 1280, 1000}, ""},
    LineCase{"WindowAtTheLargestScale", "1600x1200x24", {},
             {160, 100, 1280, 1000}, ""},
    LineCase{"AScaleTooLargeForTheDesktop", "1024x768x24", {{"KORVATUN_SCALE", "3"}},
             {192, 134, 640, 500},
             "korvatun: scale 3 does not fit the desktop (1024 x 768): the window is at scale "
             "1, the largest that fits\n"},
    LineCase{"Fullscreen", "1600x1200x24", {{"KORVATUN_FULLSCREEN", "1"}},
             {160, 100, 1280, 1000}, ""},
    LineCase{"FullscreenAtScale1", "1600x1200x24",
             {{"KORVATUN_FULLSCREEN", "1"}, {"KORVATUN_SCALE", "1"}},
             {480, 350, 640, 500}, ""}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return param.param.name; });
// clang-format on

}  // namespace
