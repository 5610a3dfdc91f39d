// The real window, on an X server of the test's own: clicks through the X server reach the
// program, the window shows exactly what the headless screen shows (each pixel a scale x scale
// block), and closing the window or SIGTERM ends the program through its own shutdown.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/screen.h"
#include "support/banners.h"
#include "support/files.h"
#include "support/frame_difference.h"
#include "support/png_file.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace {

using test::kExitBanner;
using test::kStartBanner;

class RealWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x_ = new test::XServer(); }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    // The screen the headless program shows after `script`, as colour indices.
    std::vector<int> headless(const std::string& script) {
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
                        uniform = uniform && at(left + x * scale + dx, top + y * scale + dy) == first;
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
                                    std::to_string(window) + " " + std::to_string(x * scale + scale / 2) +
                                    " " + std::to_string(y * scale + scale / 2) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string waitForMidi(std::size_t bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string midi;
        while (std::chrono::steady_clock::now() < deadline) {
            midi = test::readFile(dir_ + "/midi.bin");
            if (midi.size() >= bytes) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return midi;
    }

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

}  // namespace
