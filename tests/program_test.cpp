// The built program, run as a user runs it: headless, with settings and scripts, checking what
// reaches standard output, standard error, the exit status and the screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "machine/video/font.h"
#include "support/png_file.h"
#include "support/run_program.h"

namespace {

// Expected on standard output as soon as a run gets past its settings and script. It must be
// defined before kExitBanner, which is built from it when the globals are initialised in order.
const std::string kStartBanner =
    "KORVATUN v2.5  --  released 12 March 1994 by the Korvatun Crew, Kuopio, Finland\n";
// Starts with the start banner again, so a complete run prints that line twice: the tests expect
// kStartBanner + kExitBanner.
const std::string kExitBanner = kStartBanner +
                                "\n"
                                "Used to change the sound of MT-32's channels 2-9.\n"
                                "This is called \"Program Change\" in MIDI terminology.\n"
                                "A mouse is required.\n";

// GoogleTest makes a new fixture for each test, so each one has its own folder for its script and
// screenshots.
class ProgramTest : public ::testing::Test {
protected:
    // The map is a copy, and try_emplace fills in only absent names, so a value the test gives,
    // even a bad KORVATUN_DISPLAY, reaches the program.
    test::ProgramRun run(std::map<std::string, std::string> env) {
        env.try_emplace("KORVATUN_DISPLAY", "headless");
        env.try_emplace("KORVATUN_MIDI", "none");
        return test::runProgram(KORVATUN_EXECUTABLE, env, dir_);
    }
    // The script is named relative to dir_, which keeps the temporary path out of the expected
    // messages: they begin with plain "input.txt:".
    test::ProgramRun runScript(const std::string& script) {
        test::writeFile(dir_ + "/input.txt", script);
        return run({{"KORVATUN_SCRIPT", "input.txt"}});
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_ = test::makeTempDir();
};

TEST_F(ProgramTest, PrintsBothBannersAndExitsCleanly) {
    const auto result = run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kStartBanner + kExitBanner);
    EXPECT_EQ(result.err, "");
}

TEST_F(ProgramTest, ScreenIsDarkGreyWithTheTitleCentred) {
    const auto result = runScript("shot screen.png\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kStartBanner + kExitBanner);
    const auto picture = test::readPng(dir_ + "/screen.png");
    ASSERT_TRUE(picture);
    // The size must be right before the loops below index the pixels as y * 640 + x.
    ASSERT_EQ(picture->width, 640);
    ASSERT_EQ(picture->height, 480);
    const auto pixels = test::toColorIndices(*picture);

    // "KORVATUN" at size 2 is 128 pixels wide: its left edge is (639 - 128) / 2 = 255, its top 46.
    const std::string title = "KORVATUN";
    const int left = 255;
    const int top = 46;
    int mismatches = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            int expected = 8;
            const int tx = x - left;
            const int ty = y - top;
            // The range check comes first because the glyph lookup needs tx from 0 to 127 and ty
            // from 0 to 15.
            if (tx >= 0 && tx < 16 * static_cast<int>(title.size()) && ty >= 0 && ty < 16) {
                const auto& glyph = machine::video::glyphFor(
                    static_cast<unsigned char>(title[static_cast<std::size_t>(tx / 16)]));
                // Each font bit covers 2 by 2 pixels, the leftmost being 0x80. At x = 290, y = 51,
                // tx is 35 and ty is 5: letter 2 ('R'), bit 1 (mask 0x40), row 2.
                const int bit = (tx % 16) / 2;
                if (glyph.rows[static_cast<std::size_t>(ty / 2)] & (0x80 >> bit)) expected = 3;
            }
            // Only wrong pixels are counted, and just the first five are described; the total
            // shows in the final check.
            if (pixels[static_cast<std::size_t>(y * 640 + x)] != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is colour "
                              << pixels[static_cast<std::size_t>(y * 640 + x)] << ", expected "
                              << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ProgramTest, MalformedScriptStopsBeforeAnything) {
    const auto result = runScript("# a comment\nmove 10 20\nclick 10 abc\nshot never.png\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "korvatun: input.txt:3: y must be a whole number from 0 to 479, not 'abc'\n");
}

TEST_F(ProgramTest, MissingScriptStopsBeforeAnything) {
    const auto result = run({{"KORVATUN_SCRIPT", "no-such-script.txt"}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "korvatun: KORVATUN_SCRIPT='no-such-script.txt': cannot open the script\n");
}

TEST_F(ProgramTest, BadSettingsStopBeforeAnything) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"KORVATUN_DISPLAY", "tv"},   {"KORVATUN_SCALE", "9"},  {"KORVATUN_SCALE", "2x"},
        {"KORVATUN_FULLSCREEN", "yes"}, {"KORVATUN_TRACE", "on"}, {"KORVATUN_MIDI", "file:"},
    };
    // One setting is bad at a time, as run() supplies the usual display and MIDI values for the
    // rest.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const auto result = run({{c.name, c.value}});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        const std::string prefix = std::string("korvatun: ") + c.name + "='" + c.value + "'";
        EXPECT_EQ(result.err.substr(0, prefix.size()), prefix);
        // The first newline must be the last character. Empty output would also pass here, since
        // npos equals size() - 1, so the prefix check is what requires a message.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

// Unlike a malformed script, a failed screenshot does not end the run: status 0 and both banners
// are still expected.
TEST_F(ProgramTest, ScreenshotThatCannotBeWrittenIsReported) {
    const auto result = runScript("shot no-such-folder/screen.png\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kStartBanner + kExitBanner);
    EXPECT_EQ(result.err,
              "korvatun: input.txt:1: cannot write no-such-folder/screen.png: No such file or "
              "directory\n");
}

}  // namespace
