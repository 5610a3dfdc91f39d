// The built program with a standard error nobody reads: a 4 KiB pipe that is full, as a reader
// that has stopped leaves it. Tracing thousands of clicks, the program goes on as if it were
// read; the lines it could not write are counted, and said once the pipe is read again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <string>
#include <vector>

#include "support/banners.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/small_pipe.h"
#include "support/temp_dir.h"

namespace {

using test::kExitBanner;
using test::kStartBanner;
using test::SmallPipe;

// Far longer than any run of the program takes: one still going then is stuck.
constexpr double kStuckSeconds = 60;

// Channel 5, then Sitar, over and over: 2000 Program Changes and some 20,000 trace lines, many
// times what the pipe and the program's queue of lines hold.
constexpr int kClicks = 2000;
std::string manyClicks() {
    std::string script;
    for (int i = 0; i < kClicks; ++i) script += "click 280 20\nclick 600 243\n";
    return script;
}

// The settings of a run in `folder`, which is where its settings file would be.
std::map<std::string, std::string> tracing(const std::string& folder) {
    return {{"PATH", "/usr/bin:/bin"},        {"XDG_CONFIG_HOME", folder},
            {"KORVATUN_DISPLAY", "headless"}, {"KORVATUN_MIDI", "file:midi.bin"},
            {"KORVATUN_TRACE", "1"},          {"KORVATUN_SCRIPT", "input.txt"}};
}

using test::linesOf;

// What the program says on stderr with the same clicks when stderr is a file: every line.
struct Reference {
    test::ProgramRun run;
    std::string midi;
};
// A stderr that is a file is read as fast as the writer's thread writes, but on a machine busy
// with other tests that thread may fall behind the program for a while and drop lines too: the
// reference is a run that dropped none.
Reference readStderr(const std::string& script) {
    for (int attempt = 1;; ++attempt) {
        const test::TempDir folder;
        test::writeFile(folder.path() + "/input.txt", script);
        Reference reference{
            test::runProgram(KORVATUN_EXECUTABLE, tracing(folder.path()), folder.path()), ""};
        reference.midi = test::readFile(folder.path() + "/midi.bin");
        const bool dropped = reference.run.err.find(" were dropped: ") != std::string::npos;
        if (!dropped || attempt == 5) return reference;
    }
}

// A child that a failing test leaves running is ended with it.
class Child {
public:
    explicit Child(const test::ChildProcess& child) : pid_(test::startChild(child)) {}
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Its exit status, or 128 + the signal that ended it; -1 when it is stuck (and killed).
    int wait() {
        int status = 0;
        const bool ended =
            test::eventually([&] { return waitpid(pid_, &status, WNOHANG) > 0; }, kStuckSeconds);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        if (!ended) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_;
};

const std::string kFilling(SmallPipe::kBytes, '#');

TEST(StalledStderr, TheProgramGoesOnAndSaysHowManyLinesItDroppedOnceStderrIsRead) {
    const Reference reference = readStderr(manyClicks());
    ASSERT_EQ(reference.run.status, 0);
    ASSERT_EQ(reference.midi.size(), 2u * kClicks);
    const std::vector<std::string> every = linesOf(reference.run.err);

    const test::TempDir folder;
    const std::string& dir = folder.path();
    test::writeFile(dir + "/input.txt", manyClicks());
    // Both full from the start: stderr is not read until the clicks are over, and stdout keeps
    // the program from ending until the test has read stderr.
    SmallPipe err;
    err.fill();
    SmallPipe out;
    out.fill(SmallPipe::kBytes - static_cast<int>(kStartBanner.size()));
    test::ChildProcess child;
    child.argv = {KORVATUN_EXECUTABLE};
    child.environment = tracing(dir);
    child.workDir = dir;
    child.output = out.writerPath();
    child.errors = err.writerPath();
    Child program(child);
    err.closeWriter();
    out.closeWriter();

    // Every click is acted on while nothing of stderr is read.
    const auto midi = [&] { return test::readFile(dir + "/midi.bin"); };
    ASSERT_TRUE(
        test::eventually([&] { return midi().size() == reference.midi.size(); }, kStuckSeconds))
        << "only " << midi().size() << " MIDI bytes of " << reference.midi.size();
    EXPECT_TRUE(midi() == reference.midi);

    err.readUntil(": stderr was not being read\n");
    out.readAll();
    err.readAll();
    EXPECT_EQ(program.wait(), 0);
    EXPECT_FALSE(out.stuck() || err.stuck());
    EXPECT_EQ(out.received(), std::string(SmallPipe::kBytes - kStartBanner.size(), '#') +
                                  kStartBanner + kExitBanner);

    // The lines that came are the first and the last of every line, and the one between them
    // says how many of those in the middle were dropped.
    ASSERT_EQ(err.received().substr(0, SmallPipe::kBytes), kFilling);
    const std::vector<std::string> got = linesOf(err.received().substr(SmallPipe::kBytes));
    std::size_t note = 0;
    while (note < got.size() && got[note] == every[note]) ++note;
    ASSERT_LT(note, got.size()) << "no line says that lines were dropped";
    const std::size_t dropped = every.size() - (got.size() - 1);
    ASSERT_LT(note + dropped, every.size() + 1);
    EXPECT_EQ(got[note], "korvatun: " + std::to_string(dropped) +
                             " lines were dropped: stderr was not being read");
    EXPECT_EQ(
        std::vector<std::string>(got.begin() + static_cast<long>(note) + 1, got.end()),
        std::vector<std::string>(every.begin() + static_cast<long>(note + dropped), every.end()));
}

// A stderr that is never read again costs the program nothing but a bounded wait at the end
// for the lines it still has.
TEST(StalledStderr, AStderrNeverReadLetsTheProgramEndAsEver) {
    const Reference reference = readStderr(manyClicks());
    ASSERT_EQ(reference.run.status, 0);
    const test::TempDir folder;
    const std::string& dir = folder.path();
    test::writeFile(dir + "/input.txt", manyClicks());
    SmallPipe err;
    test::ChildProcess child;
    child.argv = {KORVATUN_EXECUTABLE};
    child.environment = tracing(dir);
    child.workDir = dir;
    child.output = dir + "/.stdout";
    child.errors = err.writerPath();
    Child program(child);
    err.closeWriter();
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(test::readFile(dir + "/.stdout"), kStartBanner + kExitBanner);
    EXPECT_TRUE(test::readFile(dir + "/midi.bin") == reference.midi);
    // What the pipe took is the lines from the start, in order.
    const std::string got = err.readAll();
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(reference.run.err.substr(0, got.size()), got);
}

// A standard output nobody reads, full before the program starts: the start banner cannot go
// out, and the program neither waits for it nor for the exit banner. It plays every click,
// ends with its own status, and says on stderr how many lines of standard output it dropped.
TEST(StalledStdout, AStdoutNeverReadHoldsNothingUpAndIsCountedOnStderr) {
    const test::TempDir folder;
    const std::string& dir = folder.path();
    test::writeFile(dir + "/input.txt", "click 280 20\nclick 600 243\n");
    SmallPipe out;
    out.fill();
    test::ChildProcess child;
    child.argv = {KORVATUN_EXECUTABLE};
    child.environment = std::map<std::string, std::string>{
        {"KORVATUN_DISPLAY", "headless"}, {"KORVATUN_MIDI", "file:midi.bin"},
        {"KORVATUN_SCRIPT", "input.txt"}, {"PATH", "/usr/bin:/bin"},
        {"XDG_CONFIG_HOME", dir},         {"XDG_STATE_HOME", dir}};
    child.workDir = dir;
    child.output = out.writerPath();
    child.errors = dir + "/.stderr";
    Child program(child);
    out.closeWriter();
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(test::readFile(dir + "/midi.bin"), "\xC4\x3F");
    EXPECT_EQ(test::readFile(dir + "/.stderr"),
              "korvatun: MIDI: opened 'midi.bin'\n"
              "korvatun: 6 lines of standard output were dropped: it was not being read\n");
}

}  // namespace
