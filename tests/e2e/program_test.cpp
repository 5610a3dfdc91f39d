// The built program, run as a user runs it: headless, with settings and scripts, checking what
// reaches standard output, standard error, the exit status and the screenshots.
#include <gtest/gtest.h>

#include <string>

#include "support/banners.h"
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
    EXPECT_EQ(result.err, "korvatun: input.txt:3: y must be a whole number from 0 to 479, not 'abc'\n");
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
        {"KORVATUN_DISPLAY", "tv"},   {"KORVATUN_SCALE", "9"},  {"KORVATUN_SCALE", "2x"},
        {"KORVATUN_FULLSCREEN", "yes"}, {"KORVATUN_TRACE", "on"}, {"KORVATUN_MIDI", "file:"},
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
