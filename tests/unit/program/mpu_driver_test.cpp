// The program's MPU-401 driver against fake cards on the machine's bus: every way a wait can
// end, what reaches the ports, and when interrupts are off.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "pc/mpu401.h"
#include "platform/binding/machine_binding.h"
#include "program/sound/mpu_driver.h"

namespace {

using machine::bus::PortBus;
using machine::bus::PortDevice;

// One byte written to a card, with the interrupt state sampled at the moment of the write. The
// defaulted comparison lets a test check a whole list of writes at once.
struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
    bool interruptsEnabled;
    bool operator==(const PortWrite&) const = default;
};

// A card whose status byte is whatever `status` says for the n-th status read (counted from 1);
// its data port answers `data`.
class FakeCard : public PortDevice {
public:
    // The claims are the last members, so the card is fully set up before the bus can reach it,
    // and the ports are given up first when it is destroyed.
    FakeCard(PortBus& bus, std::uint16_t dataPort, std::uint16_t statusPort,
             std::function<std::uint8_t(unsigned read)> status)
        : bus_(bus),
          statusPort_(statusPort),
          status_(std::move(status)),
          dataClaim_(bus.claim(dataPort, *this)),
          statusClaim_(bus.claim(statusPort, *this)) {}

    std::uint8_t readPort(std::uint16_t port) override {
        // The count goes up before the call, so the first status read is number 1. A read of the
        // other claimed port counts as a data read.
        if (port == statusPort_) return status_(++statusReads);
        ++dataReads;
        return data;
    }
    void writePort(std::uint16_t port, std::uint8_t value) override {
        writes.push_back({port, value, bus_.interruptsEnabled()});
    }

    unsigned statusReads = 0;
    unsigned dataReads = 0;
    std::uint8_t data = 0xFE;
    std::vector<PortWrite> writes;

private:
    PortBus& bus_;
    std::uint16_t statusPort_;
    std::function<std::uint8_t(unsigned)> status_;
    PortBus::Claim dataClaim_;
    PortBus::Claim statusClaim_;
};

using pc::mpu401::kCannotTakeByte;
using pc::mpu401::kNoByteWaiting;

// What the failure handler saw when it was called.
struct HandlerLog {
    int calls = 0;
    bool interruptsEnabled = false;
    unsigned statusReadsBefore = 0;
};
// The driver's handler is a plain function without arguments, so what it records and what it looks
// at have to be globals. The fixture sets them for each test.
HandlerLog handlerLog;
machine::Machine* handlerMachine = nullptr;
FakeCard* handlerCard = nullptr;

std::int16_t recordingHandler() {
    ++handlerLog.calls;
    handlerLog.interruptsEnabled = handlerMachine->bus().interruptsEnabled();
    if (handlerCard) handlerLog.statusReadsBefore = handlerCard->statusReads;
    // 42 differs from both the 0 of success and the -1 of the default handler, so a result of 42
    // shows that the driver passed on this handler's answer.
    return 42;
}

class Mpu401Driver : public ::testing::Test {
protected:
    void SetUp() override {
        handlerLog = {};
        handlerMachine = &machine_;
        mpuSetErrorHandler(recordingHandler);
    }
    // The handler and the three port numbers belong to the driver and outlive the fixture, so they
    // are put back for the tests that follow. The pointers are cleared because the card and the
    // machine are about to be destroyed.
    void TearDown() override {
        mpuSetErrorHandler(nullptr);
        mpuSetDataPort(pc::mpu401::kDataPort);
        mpuSetCommandPort(pc::mpu401::kCommandPort);
        mpuSetStatusPort(pc::mpu401::kStatusPort);
        handlerCard = nullptr;
        handlerMachine = nullptr;
    }

    FakeCard& card(std::function<std::uint8_t(unsigned)> status,
                   std::uint16_t dataPort = pc::mpu401::kDataPort,
                   std::uint16_t statusPort = pc::mpu401::kStatusPort) {
        // Assigning the new card alone would not do: it would be built, and would claim its ports,
        // while the old one still held them. A reference returned earlier is dangling after this.
        card_.reset();  // its ports are free for the next card
        card_ = std::make_unique<FakeCard>(machine_.bus(), dataPort, statusPort, std::move(status));
        handlerCard = card_.get();
        return *card_;
    }

    // The order matters: members are destroyed last to first, so the card releases its ports while
    // the machine's bus still exists.
    machine::Machine machine_;
    platform::MachineBinding binding_{machine_};
    std::unique_ptr<FakeCard> card_;
};

TEST_F(Mpu401Driver, GivesUpWhenTheCardCanNeverTakeTheCommand) {
    FakeCard& fake = card([](unsigned) { return std::uint8_t{kCannotTakeByte | kNoByteWaiting}; });

    EXPECT_EQ(mpuCommand(0xD4), 42);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_EQ(fake.dataReads, 0u);
    EXPECT_EQ(handlerLog.calls, 1);
    EXPECT_EQ(handlerLog.statusReadsBefore, kMpuStatusReads);
    EXPECT_TRUE(handlerLog.interruptsEnabled);
}

TEST_F(Mpu401Driver, GivesUpWithInterruptsOnWhenTheAcknowledgeNeverComes) {
    FakeCard& fake = card([](unsigned) { return kNoByteWaiting; });  // room, never an answer

    EXPECT_EQ(mpuCommand(0xD4), 42);
    const std::vector<PortWrite> expected = {{0x331, 0xD4, false}};
    EXPECT_EQ(fake.writes, expected);
    EXPECT_EQ(fake.dataReads, 0u);
    EXPECT_EQ(handlerLog.calls, 1);
    // One status read finds room for the command, then the wait for the acknowledge uses its full
    // bound. The handler already sees interrupts on, although the command was written with them
    // off.
    EXPECT_EQ(handlerLog.statusReadsBefore, 1 + kMpuStatusReads);
    EXPECT_TRUE(handlerLog.interruptsEnabled);
    EXPECT_TRUE(machine_.bus().interruptsEnabled());
}

TEST_F(Mpu401Driver, WaitsAtMostTheFullBoundForEachStatusBit) {
    // The card has room after `roomAfter` status reads and answers `answerAfter` reads after
    // the command; the last permitted read still counts.
    const struct {
        unsigned roomAfter, answerAfter;
        std::int16_t result;
        std::size_t writes;
    } cases[] = {
        {1, 1, 0, 1},
        {7, 300, 0, 1},
        {kMpuStatusReads, kMpuStatusReads, 0, 1},
        {kMpuStatusReads + 1, 1, 42, 0},
        {1, kMpuStatusReads + 1, 42, 1},
    };
    for (const auto& c : cases) {
        handlerLog = {};
        unsigned commandAt = 0;  // the status read count when the command was written
        // The status function has to look at the card it is built into, which does not exist yet.
        // The pointer is filled in before the driver makes its first status read.
        FakeCard* fakePtr = nullptr;
        FakeCard& fake = card([&](unsigned read) -> std::uint8_t {
            if (fakePtr->writes.empty()) {
                return read < c.roomAfter ? kCannotTakeByte | kNoByteWaiting : kNoByteWaiting;
            }
            // This runs at the first status read after the command, so the count at the write was
            // one less. Zero can mean "not noted yet" because at least one read comes before the
            // command.
            if (commandAt == 0) commandAt = read - 1;
            return read - commandAt < c.answerAfter ? kNoByteWaiting : std::uint8_t{0};
        });
        fakePtr = &fake;
        const std::string where = "room after " + std::to_string(c.roomAfter) + ", answer after " +
                                  std::to_string(c.answerAfter);

        EXPECT_EQ(mpuCommand(0x3F), c.result) << where;
        EXPECT_EQ(fake.writes.size(), c.writes) << where;
        EXPECT_EQ(fake.dataReads, c.result == 0 ? 1u : 0u) << where;
        EXPECT_EQ(handlerLog.calls, c.result == 0 ? 0 : 1) << where;
        EXPECT_TRUE(machine_.bus().interruptsEnabled()) << where;
    }
}

TEST_F(Mpu401Driver, ASuccessfulCommandReadsExactlyOneByteAndReturnsZero) {
    // The acknowledge waits from the command until the driver reads it.
    FakeCard* fakePtr = nullptr;
    FakeCard& fake = card([&](unsigned) -> std::uint8_t {
        return !fakePtr->writes.empty() && fakePtr->dataReads == 0 ? 0 : kNoByteWaiting;
    });
    fakePtr = &fake;
    fake.data = 0x12;  // not an acknowledge: its value is not looked at

    EXPECT_EQ(mpuCommand(0xD8), 0);
    EXPECT_EQ(fake.dataReads, 1u);
    const std::vector<PortWrite> expected = {{0x331, 0xD8, false}};
    EXPECT_EQ(fake.writes, expected);
    EXPECT_EQ(handlerLog.calls, 0);
    EXPECT_TRUE(machine_.bus().interruptsEnabled());
}

TEST_F(Mpu401Driver, ANullHandlerRestoresTheDefault) {
    card([](unsigned) { return std::uint8_t{0xFF}; });
    EXPECT_EQ(mpuCommand(0xD1), 42);
    mpuSetErrorHandler(nullptr);
    EXPECT_EQ(mpuErrorHandler, &mpuNoHandler);
    EXPECT_EQ(mpuCommand(0xD1), -1);
    EXPECT_EQ(mpuPutData(0xC1), -1);
    // Still 1: the two later failures went to the default handler, which answers -1 and records
    // nothing.
    EXPECT_EQ(handlerLog.calls, 1);
}

TEST_F(Mpu401Driver, DataWaitsAreBoundedAndReportThroughTheHandler) {
    FakeCard& stuck = card([](unsigned) { return std::uint8_t{kCannotTakeByte | kNoByteWaiting}; });
    EXPECT_EQ(mpuPutData(0xC1), 42);
    EXPECT_TRUE(stuck.writes.empty());
    EXPECT_EQ(handlerLog.statusReadsBefore, kMpuStatusReads);
    EXPECT_EQ(mpuGetData(), 42);
    EXPECT_EQ(stuck.dataReads, 0u);
    EXPECT_EQ(handlerLog.calls, 2);
    // The card's count runs on across both calls, so a second full wait, this time for a byte to
    // arrive, doubles it.
    EXPECT_EQ(handlerLog.statusReadsBefore, 2 * kMpuStatusReads);
}

TEST_F(Mpu401Driver, DataGoesOutAndComesInWithInterruptsLeftAlone) {
    FakeCard& fake = card([](unsigned read) {
        return read < 3 ? std::uint8_t{kCannotTakeByte | kNoByteWaiting} : std::uint8_t{0};
    });
    fake.data = 0x9A;
    EXPECT_EQ(mpuPutData(0xC1), 0);
    EXPECT_EQ(mpuGetData(), 0x9A);
    const std::vector<PortWrite> expected = {{0x330, 0xC1, true}};
    EXPECT_EQ(fake.writes, expected);
    // Reads 1 and 2 refuse the byte and read 3 lets it out; read 4 finds a byte waiting for
    // mpuGetData().
    EXPECT_EQ(fake.statusReads, 4u);
    EXPECT_EQ(fake.dataReads, 1u);
    EXPECT_EQ(handlerLog.calls, 0);
}

TEST_F(Mpu401Driver, TheSettersMoveTheDriverToOtherPorts) {
    FakeCard& fake = card([](unsigned) { return std::uint8_t{0}; }, 0x300, 0x302);
    mpuSetDataPort(0x300);
    mpuSetCommandPort(0x301);
    mpuSetStatusPort(0x302);
    // The command port 0x301 is nobody's here, so the command goes nowhere.
    EXPECT_EQ(mpuCommand(0xD1), 0);
    EXPECT_EQ(mpuPutData(0xC1), 0);
    const std::vector<PortWrite> expected = {{0x300, 0xC1, true}};
    EXPECT_EQ(fake.writes, expected);
    EXPECT_EQ(fake.dataReads, 1u);
    // The command takes two status reads, one for room and one for the acknowledge, and the data
    // byte takes one. The one data read fetched the acknowledge.
    EXPECT_EQ(fake.statusReads, 3u);
}

// With the machine's own MPU-401 card and a recording output, a Program Change goes out and
// every port access shows in the trace.
TEST(Mpu401DriverOnTheMachine, SendsAProgramChangeThroughTheCard) {
    auto output = std::make_unique<machine::midi::RecordingMidiOutput>();
    // The output is about to be moved into the machine, so this plain pointer is kept to read the
    // messages. It is good only while the machine lives.
    auto* recording = output.get();
    std::vector<std::string> lines;
    machine::MachineConfig config;
    config.midiOutput = std::move(output);
    config.trace = [&](const std::string& line) { lines.push_back(line); };
    machine::Machine m(std::move(config));
    platform::MachineBinding binding(m);

    EXPECT_EQ(mpuCommand(0xD1), 0);
    EXPECT_EQ(mpuPutData(0xC1), 0);
    EXPECT_EQ(mpuPutData(0x05), 0);

    EXPECT_EQ(recording->messages, (std::vector<std::vector<std::uint8_t>>{{0xC1, 0x05}}));
    // Interrupts go off after the wait for room and come back on once the acknowledge is read. The
    // message is complete, and is traced, only after its second byte.
    const std::vector<std::string> expected = {
        "in 331 80", "cli",        "out 331 D1", "in 331 00",  "in 330 FE",  "sti",
        "in 331 80", "out 330 C1", "in 331 80",  "out 330 05", "midi C1 05",
    };
    EXPECT_EQ(lines, expected);
}

TEST(Mpu401DriverOnTheMachine, FindsNoCardWithoutAMidiOutput) {
    machine::Machine m;  // no MIDI output: nothing on the MPU-401's ports
    platform::MachineBinding binding(m);
    // This test is outside the fixture, so the -1 comes from the default handler and depends on
    // the fixture's tests having put it back.
    EXPECT_EQ(mpuCommand(0xD1), -1);
    EXPECT_TRUE(m.bus().interruptsEnabled());
}

}  // namespace
