// Raw MIDI bytes to a file, a FIFO or a device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/midi/file_midi_output.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The old text is 25 bytes and the three messages make 8, so an output that wrote over the start
// without emptying the file would leave a tail and fail both checks.
TEST(FileMidiOutput, WritesEveryMessageInOrderOverWhatWasThere) {
    const test::TempDir dir;
    const std::string path = dir.path() + "/out.mid";
    test::writeFile(path, "old contents that must go");
    {
        host::FileMidiOutput out(path, nullptr);
        EXPECT_TRUE(out.send(Bytes{0xC1, 0x00}));
        EXPECT_TRUE(out.send(Bytes{0xC8, 0x7F}));
        EXPECT_TRUE(out.send(Bytes{0xF0, 0x41, 0x10, 0xF7}));
        // Each message is through before the next: the file already holds it.
        EXPECT_EQ(test::readFile(path), std::string("\xC1\x00\xC8\x7F\xF0\x41\x10\xF7", 8));
    }
    // Read again once the output is destroyed: closing it adds nothing to the 8 bytes and takes
    // none away.
    EXPECT_EQ(test::readFile(path).size(), 8u);
}

TEST(FileMidiOutput, AFifoWithoutAReaderFailsAtOnce) {
    const test::TempDir dir;
    const std::string path = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    try {
        // A plain blocking open for writing would wait here until a reader came, and the test
        // would hang; the constructor has to throw instead.
        host::FileMidiOutput out(path, nullptr);
        FAIL() << "opened a FIFO nobody reads";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write '" + path + "': no program is reading it");
    }
}

TEST(FileMidiOutput, AFifoWithAReaderGetsTheBytes) {
    const test::TempDir dir;
    const std::string path = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The read end is opened first, so that the output finds a reader; O_NONBLOCK lets this open
    // return although there is no writer yet.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        host::FileMidiOutput out(path, nullptr);
        EXPECT_TRUE(out.send(Bytes{0xC4, 0x3F}));
    }
    // Room for 4 bytes where 2 are due, so a stray extra byte shows in the count. The bytes
    // outlive the writer because the reader still holds the FIFO open.
    std::uint8_t got[4] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 2);
    EXPECT_EQ(got[0], 0xC4);
    EXPECT_EQ(got[1], 0x3F);
    close(reader);
}

TEST(FileMidiOutput, APathThatCannotBeOpenedSaysWhy) {
    const test::TempDir dir;
    const std::string path = dir.path() + "/no/such/folder/out.mid";
    try {
        host::FileMidiOutput out(path, nullptr);
        FAIL() << "opened " << path;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot write '" + path + "': No such file or directory");
    }
}

TEST(FileMidiOutput, AFailedWriteIsReportedOnceAndEndsTheOutput) {
    std::vector<std::string> reports;
    // /dev/full opens normally and refuses each write with ENOSPC, so the failure comes from send
    // and not from the constructor. The callback holds a reference to reports, which is declared
    // first and so outlives the output.
    host::FileMidiOutput out("/dev/full", [&](const std::string& line) { reports.push_back(line); });
    EXPECT_FALSE(out.send(Bytes{0xC1, 0x05}));
    // The second send fails too but adds no line: the comparison below allows exactly one.
    EXPECT_FALSE(out.send(Bytes{0xC1, 0x06}));
    EXPECT_EQ(reports, std::vector<std::string>{"MIDI: cannot write '/dev/full': No space left on device"});
}

}  // namespace
