// Raw MIDI bytes to a file, a FIFO, a device or a terminal, followed as the reader comes and goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/midi/file_source.h"
#include "host/midi/midi_loop.h"
#include "machine/bus/mpu401_card.h"
#include "machine/bus/port_bus.h"
#include "pc/mpu401.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using test::eventually;

// What a reader of the FIFO or terminal `fd` gets within two seconds, up to `count` bytes.
Bytes readBytes(int fd, std::size_t count) {
    Bytes got;
    eventually([&] {
        std::uint8_t buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
        return got.size() >= count;
    });
    return got;
}

// The MPU-401 card playing to `file:PATH` as the program's machine has it, with what the output
// says kept.
class FileRig {
public:
    explicit FileRig(const std::string& path) {
        host::MidiChoice choice;
        choice.kind = host::MidiChoice::Kind::kFile;
        choice.value = path;
        output_ = std::make_unique<host::MidiLoop>(
            choice, host::sourcesFor(choice), [this](const std::string& line) { keep(line); },
            nullptr);
        card_ = std::make_unique<machine::bus::Mpu401Card>(bus_, *output_);
        output_->awaitStart(1500);
    }
    ~FileRig() {
        card_.reset();
        output_.reset();
    }

    // As the program's driver sends it: the command, its acknowledge, the bytes.
    void play(const Bytes& message) {
        bus_.out(pc::mpu401::kCommandPort, pc::mpu401::kFirstWantToSendData);
        bus_.in(pc::mpu401::kDataPort);
        for (const std::uint8_t byte : message) bus_.out(pc::mpu401::kDataPort, byte);
        output_->awaitCarriedOut();
    }
    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    bool said(const std::string& line) const {
        return eventually([&] {
            const auto all = lines();
            return std::find(all.begin(), all.end(), line) != all.end();
        });
    }

private:
    void keep(const std::string& line) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }

    machine::bus::PortBus bus_;
    std::unique_ptr<host::MidiLoop> output_;
    std::unique_ptr<machine::bus::Mpu401Card> card_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(FileOutput, WritesEveryMessageInOrderOverWhatWasThere) {
    const test::TempDir dir;
    const std::string path = dir.path() + "/out.mid";
    test::writeFile(path, "old contents that must go");
    {
        FileRig rig(path);
        EXPECT_EQ(rig.lines(), std::vector<std::string>{"MIDI: opened '" + path + "'"});
        rig.play({0xC1, 0x00});
        rig.play({0xC8, 0x7F});
        rig.play({0xF0, 0x41, 0x10, 0xF7});
        // Each message is through before the next: the file already holds it.
        EXPECT_EQ(test::readFile(path), std::string("\xC1\x00\xC8\x7F\xF0\x41\x10\xF7", 8));
    }
    EXPECT_EQ(test::readFile(path).size(), 8u);
}

TEST(FileOutput, APathThatCannotBeOpenedSaysWhyAndWaits) {
    const test::TempDir dir;
    const std::string path = dir.path() + "/no/such/folder/out.mid";
    FileRig rig(path);
    EXPECT_EQ(rig.lines(),
              std::vector<std::string>{"MIDI: cannot write '" + path +
                                       "': No such file or directory; waiting for it"});
}

TEST(FileOutput, AFifoReaderThatComesLateOrComesBackGetsEveryChannelFirst) {
    const test::TempDir dir;
    const std::string path = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    FileRig rig(path);
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"MIDI: cannot write '" + path +
                                                    "': no program is reading it; waiting for it"});
    rig.play({0xC4, 0x3F});
    rig.play({0xC1, 0x05});

    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(rig.said("MIDI: opened '" + path + "', 2 channels re-sent"));
    EXPECT_EQ(readBytes(reader, 4), (Bytes{0xC1, 0x05, 0xC4, 0x3F}));
    rig.play({0xC8, 0x00});
    EXPECT_EQ(readBytes(reader, 2), (Bytes{0xC8, 0x00}));

    close(reader);
    EXPECT_TRUE(
        rig.said("MIDI: '" + path + "' has gone (its reader went away); waiting for MIDI output"));
    rig.play({0xC4, 0x40});  // while no one reads
    reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(rig.said("MIDI: back on '" + path + "', 3 channels re-sent"));
    EXPECT_EQ(readBytes(reader, 6), (Bytes{0xC1, 0x05, 0xC4, 0x40, 0xC8, 0x00}));
    close(reader);
}

TEST(FileOutput, AReaderThatStopsReadingNeverHoldsTheSenderUp) {
    const test::TempDir dir;
    const std::string path = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    FileRig rig(path);
    // The FIFO is made as small as it goes and filled by someone else: nothing more fits.
    const int other = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    fcntl(other, F_SETPIPE_SZ, 4096);
    const std::vector<char> filler(4096, 0);
    while (write(other, filler.data(), filler.size()) > 0) {
    }
    rig.play({0xC2, 0x11});  // refused, not waited for
    EXPECT_TRUE(rig.said("MIDI: '" + path + "' stopped taking messages; waiting for it"));
    rig.play({0xC2, 0x12});  // away: not even tried
    // The reader reads again: the channel comes first.
    std::vector<char> drained(8192);
    while (read(reader, drained.data(), drained.size()) > 0) {
    }
    EXPECT_TRUE(rig.said("MIDI: back on '" + path + "', 1 channel re-sent"));
    EXPECT_EQ(readBytes(reader, 2), (Bytes{0xC2, 0x12}));
    close(other);
    close(reader);
}

TEST(FileOutput, AFailedWriteIsSaidOnce) {
    FileRig rig("/dev/full");
    rig.play({0xC1, 0x05});
    rig.play({0xC1, 0x06});
    EXPECT_TRUE(rig.said("MIDI: '/dev/full' stopped taking messages; waiting for it"));
    const auto lines = rig.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "MIDI: '/dev/full' stopped taking messages; waiting for it"),
              1);
}

// A serial adapter's device, or the pty a serial bridge reads, gets every byte as it is: a
// Program Change for program 10 is not C1 0D 0A.
TEST(FileOutput, ATerminalIsPutInRawModeAndEveryProgramArrivesUnchanged) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const int watcher = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watcher, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(watcher, &before), 0);
    auto rig = std::make_unique<FileRig>(slave);
    EXPECT_TRUE(
        rig->said("MIDI: '" + slave +
                  "' is a terminal: set to raw mode (8 data bits, no parity, no processing)"));
    Bytes expected;
    for (int program = 0; program < 128; ++program) {
        rig->play({0xC1, static_cast<std::uint8_t>(program)});
        expected.push_back(0xC1);
        expected.push_back(static_cast<std::uint8_t>(program));
    }
    EXPECT_EQ(readBytes(master, expected.size()), expected);
    // The terminal is given its own settings back when the output goes.
    termios during{};
    ASSERT_EQ(tcgetattr(watcher, &during), 0);
    EXPECT_NE(during.c_lflag, before.c_lflag);
    rig.reset();
    termios after{};
    ASSERT_EQ(tcgetattr(watcher, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(watcher);
    close(master);
}

}  // namespace
