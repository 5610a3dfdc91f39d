// A script opened from a path: a file read whole, a pipe, FIFO or terminal read as it arrives.
#include "host/system/script_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "support/eventually.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using machine::input::ScriptFeed;

// Long enough that a wait that does not end when it should hangs the test instead.
constexpr int kForeverMs = 3'600'000;

// Both ends of a pipe, closed when done with.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() { closeWriter(), closeReader(); }
    void closeWriter() {
        if (write >= 0) close(write);
        write = -1;
    }
    void closeReader() {
        if (read >= 0) close(read);
        read = -1;
    }
};

void send(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Everything the feed brings until it ends, with `await` as the only wait.
std::string readToEnd(ScriptFeed& feed) {
    std::string text;
    for (;;) {
        ScriptFeed::Arrival arrival = feed.take();
        EXPECT_FALSE(arrival.error.has_value()) << *arrival.error;
        text += arrival.text;
        if (arrival.ended || arrival.error) return text;
        feed.await(kForeverMs);
    }
}

TEST(ScriptFile, ARegularFileOrADeviceIsReadWholeAndAPipeFifoOrTerminalLive) {
    const test::TempDir dir;
    test::writeFile(dir.path() + "/script.txt", "key 13\n");
    ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    Pipe pipe;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const struct {
        const char* name;
        std::string path;
        bool live;
        std::string text;
    } cases[] = {
        {"a regular file", dir.path() + "/script.txt", false, "key 13\n"},
        {"a device", "/dev/null", false, ""},
        {"a FIFO no writer has opened, without waiting for one", dir.path() + "/fifo", true, ""},
        {"a pipe", "/proc/self/fd/" + std::to_string(pipe.read), true, ""},
        {"a terminal", ptsname(terminal), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const host::ScriptFile file = host::openScriptFile(c.path);
        EXPECT_FALSE(file.error.has_value()) << *file.error;
        EXPECT_EQ(file.live != nullptr, c.live);
        EXPECT_EQ(file.text, c.text);
    }
    close(terminal);
}

// Until a writer opens a FIFO its script simply has no lines yet; what the writer sends arrives,
// each arrival told, and the script ends when the writer closes.
TEST(ScriptFile, AFifosTextArrivesAsItIsWrittenAndEndsWhenTheWriterCloses) {
    const test::TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    host::ScriptFile file = host::openScriptFile(fifo);
    ASSERT_TRUE(file.live);
    std::atomic<int> arrivals = 0;
    file.live->start([&] { ++arrivals; });
    file.live->await(20);
    ScriptFeed::Arrival before = file.live->take();
    EXPECT_EQ(before.text, "");
    EXPECT_FALSE(before.ended) << "a FIFO without a writer yet is not over";

    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    send(writer, "key 1");
    file.live->await(kForeverMs);
    EXPECT_EQ(file.live->take().text, "key 1");
    EXPECT_TRUE(test::eventually([&] { return arrivals >= 1; }));
    send(writer, "3\nwait 5\n");
    close(writer);
    EXPECT_EQ(readToEnd(*file.live), "3\nwait 5\n");
    EXPECT_TRUE(test::eventually([&] { return arrivals >= 2; }));
}

// The reader can always be stopped: while its writer is silent and never closes, and while what
// it has read fills its buffer and nobody takes it.
TEST(ScriptFile, TheReaderStopsWhateverTheWriterDoes) {
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "a full buffer" : "a silent writer");
        Pipe pipe;
        const int flags = fcntl(pipe.read, F_GETFL);
        ASSERT_EQ(fcntl(pipe.read, F_SETFL, flags | O_NONBLOCK), 0);
        auto reader = std::make_unique<host::LiveScriptReader>(std::exchange(pipe.read, -1));
        reader->start([] {});
        if (fill) {
            ASSERT_EQ(fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
            const int pipeBytes = fcntl(pipe.write, F_SETPIPE_SZ, 4096);
            ASSERT_GT(pipeBytes, 0);
            const std::string line = "key 13\n";
            std::size_t sent = 0;
            // Until more has gone than the pipe holds and the reader keeps.
            EXPECT_TRUE(test::eventually(
                [&] {
                    while (::write(pipe.write, line.data(), line.size()) > 0) sent += line.size();
                    return sent > host::LiveScriptReader::kBufferBytes + pipeBytes;
                },
                30));
        }
        reader.reset();
    }
}

TEST(ScriptFile, AnUnreadableScriptSaysWhy) {
    const test::TempDir dir;
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir.path() + "/missing", "cannot open the script: No such file or directory"},
        {dir.path(), "cannot read the script: it is a directory"},
        {"/dev/zero", "the script is larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const host::ScriptFile file = host::openScriptFile(c.path);
        EXPECT_EQ(file.error.value_or("none"), c.error);
        EXPECT_EQ(file.live, nullptr);
        EXPECT_EQ(file.text, "");
    }
}

// A close asked for while the program waits for the script's next line: the wait in progress
// ends, and every one after it, with the writer still there and silent.
TEST(ScriptFile, StoppingTheWaitsEndsTheOneUnderWayAndEveryOneAfter) {
    Pipe pipe;
    const int flags = fcntl(pipe.read, F_GETFL);
    ASSERT_EQ(fcntl(pipe.read, F_SETFL, flags | O_NONBLOCK), 0);
    host::LiveScriptReader reader(std::exchange(pipe.read, -1));
    reader.start([] {});
    std::atomic<bool> returned = false;
    std::thread waiter([&] {
        reader.await(kForeverMs);
        returned = true;
    });
    reader.stopWaiting();
    waiter.join();
    EXPECT_TRUE(returned);
    reader.await(kForeverMs);
    EXPECT_EQ(reader.take().text, "");
}

}  // namespace
