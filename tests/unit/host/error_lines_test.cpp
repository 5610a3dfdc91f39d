// The writer of the program's stderr lines, on a pipe of the test's own that it reads when it
// likes: a reader that stops never holds the writer up, and every line it does not get is
// counted in a line that comes where they would have been.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/system/error_lines.h"
#include "support/small_pipe.h"

namespace {

using test::SmallPipe;

// Long enough for a reader that reads; a test that needs it is stuck, not slow.
constexpr int kStuckMs = 30000;

std::string numbered(int n) { return "line " + std::to_string(n); }

// The threads this process has now.
int threadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

std::string droppedLine(int count) {
    return "korvatun: " + std::to_string(count) +
           (count == 1 ? " line was dropped" : " lines were dropped") +
           ": stderr was not being read";
}

struct Account {
    std::string problem;  // "" when every line is accounted for
    int notes = 0;        // the lines that say how many were dropped
    int next = 0;         // the number of the line that would come next
};

// Checks what was received against lines numbered 0, 1, 2, ...: each line is the next one, or
// says how many were dropped, and those are the ones skipped until the next line that came.
Account account(const std::string& received) {
    Account result;
    std::size_t start = 0;
    while (start < received.size()) {
        const std::size_t end = received.find('\n', start);
        if (end == std::string::npos) {
            result.problem = "an unfinished last line";
            return result;
        }
        const std::string line = received.substr(start, end - start);
        start = end + 1;
        int count = 0;
        if (std::sscanf(line.c_str(), "korvatun: %d", &count) == 1 && line == droppedLine(count)) {
            ++result.notes;
            result.next += count;
        } else if (line == numbered(result.next)) {
            ++result.next;
        } else {
            result.problem = "'" + line + "' where '" + numbered(result.next) + "' was due";
            return result;
        }
    }
    return result;
}

TEST(ErrorLines, AStalledReaderHoldsNothingUpAndIsToldOnceOfWhatItMissed) {
    SmallPipe pipe;
    pipe.fill();
    host::LineWriter writer(pipe.writer(), 1024);
    ASSERT_TRUE(writer.queued());
    // Far more than the queue holds: the calls return all the same.
    for (int n = 0; n < 1000; ++n) writer.write(numbered(n));

    const std::string filled(SmallPipe::kBytes, '#');
    ASSERT_EQ(pipe.readUntil(": stderr was not being read\n").substr(0, SmallPipe::kBytes), filled);
    const Account stalled = account(pipe.received().substr(SmallPipe::kBytes));
    EXPECT_EQ(stalled.problem, "");
    EXPECT_EQ(stalled.notes, 1);
    EXPECT_EQ(stalled.next, 1000) << "the line about the dropped ones comes after the last kept";

    // Read again, the pipe gets every line, after the one line about the dropped ones.
    for (int n = 1000; n < 1010; ++n) writer.write(numbered(n));
    writer.finish(kStuckMs);
    pipe.closeWriter();
    const Account all = account(pipe.readAll().substr(SmallPipe::kBytes));
    EXPECT_EQ(all.problem, "");
    EXPECT_EQ(all.notes, 1);
    EXPECT_EQ(all.next, 1010);
    EXPECT_NE(pipe.received().find(numbered(1009) + "\n"), std::string::npos);
    EXPECT_FALSE(pipe.stuck());
}

TEST(ErrorLines, ASlowReaderLosesLinesButEveryLossIsSaidWhereItWas) {
    SmallPipe pipe;
    host::LineWriter writer(pipe.writer(), 1024);
    std::thread reader([&] {
        while (pipe.readSome()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    constexpr int kLines = 20000;
    for (int n = 0; n < kLines; ++n) writer.write(numbered(n));
    writer.finish(kStuckMs);
    pipe.closeWriter();
    reader.join();
    const Account all = account(pipe.received());
    EXPECT_EQ(all.problem, "");
    EXPECT_EQ(all.next, kLines);
    EXPECT_FALSE(pipe.stuck());
}

// The end of the process cannot wait for a reader that does not read: what was not written in
// time is counted, and said when a line is next written and the reader has made room.
TEST(ErrorLines, FinishingOnAStalledReaderGivesUpAndCountsWhatWasLeft) {
    SmallPipe pipe;
    host::LineWriter writer(pipe.writer(), 64 * 1024);
    constexpr int kLines = 2000;
    std::string all;
    for (int n = 0; n < kLines; ++n) {
        writer.write(numbered(n));
        all += numbered(n) + "\n";
    }
    writer.finish(50);
    EXPECT_FALSE(writer.queued());
    writer.write("written while the pipe is full");
    pipe.readUntil("\n");
    const std::string before = pipe.readWaiting();
    ASSERT_LE(before.size(), static_cast<std::size_t>(SmallPipe::kBytes));
    ASSERT_EQ(all.substr(0, before.size()), before);

    writer.write("after");
    pipe.closeWriter();
    int whole = 0;
    for (const char c : before) whole += c == '\n';
    const std::string ended = before.empty() || before.back() == '\n' ? "" : "\n";
    EXPECT_EQ(pipe.readAll(), before + ended + droppedLine(kLines - whole + 1) + "\nafter\n");
}

// A flush is over once every line written before it has reached the reader, and the writer goes
// on writing lines after it; on a reader that does not read, it gives up and holds nothing.
TEST(ErrorLines, AFlushWaitsForTheLinesBeforeItAndNoLonger) {
    SmallPipe pipe;
    host::LineWriter writer(pipe.writer(), 64 * 1024);
    for (int n = 0; n < 100; ++n) writer.write(numbered(n));
    ASSERT_TRUE(writer.flush(kStuckMs));
    // Already in the pipe, every one of them, with nothing waited for.
    const Account flushed = account(pipe.readWaiting());
    EXPECT_EQ(flushed.problem, "");
    EXPECT_EQ(flushed.next, 100);
    EXPECT_TRUE(writer.queued());
    writer.write(numbered(100));
    EXPECT_TRUE(
        pipe.readUntil(numbered(100) + "\n").ends_with(numbered(99) + "\n" + numbered(100) + "\n"));

    SmallPipe stalled;
    stalled.fill();
    host::LineWriter held(stalled.writer(), 1024);
    held.write("waits for a reader");
    EXPECT_FALSE(held.flush(20));
    stalled.readUntil("waits for a reader\n");
    EXPECT_TRUE(held.flush(kStuckMs));
    EXPECT_FALSE(stalled.stuck());
}

// A stderr whose reader has gone takes nothing more, ever: the lines go nowhere, and neither
// writing them nor the end waits.
TEST(ErrorLines, LinesForAReaderThatHasGoneGoNowhere) {
    SmallPipe pipe;
    pipe.closeReader();
    host::LineWriter writer(pipe.writer(), 1024);
    for (int n = 0; n < 1000; ++n) writer.write(numbered(n));
    writer.finish(kStuckMs);
    EXPECT_FALSE(writer.queued());
    writer.write("after the end");
}

// Until its first line the writer has no thread: glibc's stdio locks every FILE on each
// character once a process has had a second thread, and the window's start reads the X
// locale's Compose file a character at a time, some milliseconds more before the window shows.
TEST(ErrorLines, TheThreadStartsWithTheFirstLineNotBefore) {
    SmallPipe pipe;
    const int before = threadCount();
    ASSERT_GT(before, 0);
    host::LineWriter writer(pipe.writer(), 1024);
    EXPECT_TRUE(writer.queued());
    EXPECT_EQ(threadCount(), before) << "a thread before any line was written";
    writer.write(numbered(0));
    EXPECT_EQ(threadCount(), before + 1);
    EXPECT_EQ(pipe.readUntil("\n"), numbered(0) + "\n");
    writer.finish(kStuckMs);
    EXPECT_FALSE(pipe.stuck());
}

// A writer that never had a line ends at once, and what comes after its end is written as
// without a thread, with none started for it.
TEST(ErrorLines, AWriterThatSaidNothingEndsAtOnceAndWritesLaterLinesItself) {
    SmallPipe pipe;
    const int before = threadCount();
    host::LineWriter writer(pipe.writer(), 1024);
    writer.finish(kStuckMs);
    EXPECT_FALSE(writer.queued());
    writer.write("after the end");
    EXPECT_EQ(threadCount(), before);
    EXPECT_EQ(pipe.readUntil("\n"), "after the end\n");
    EXPECT_FALSE(pipe.stuck());
}

}  // namespace
