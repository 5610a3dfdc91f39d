// The software MPU-401 card: what it answers on its ports and what reaches the MIDI output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/bus/mpu401_card.h"
#include "machine/bus/port_bus.h"
#include "machine/midi/midi_output.h"

namespace {

using machine::bus::Mpu401Card;
using machine::bus::PortBus;
using machine::midi::RecordingMidiOutput;
namespace mpu = pc::mpu401;

using Bytes = std::vector<std::uint8_t>;

// One step of port traffic: a command byte to 0x331, or a data byte to 0x330.
struct Write {
    bool command;
    std::uint8_t value;
};
Write cmd(std::uint8_t v) { return {true, v}; }
Write dat(std::uint8_t v) { return {false, v}; }

struct Card {
    PortBus bus;
    RecordingMidiOutput output;
    Mpu401Card mpu{bus, output};

    void run(const std::vector<Write>& writes) {
        for (const Write& w : writes) {
            bus.out(w.command ? mpu::kCommandPort : mpu::kDataPort, w.value);
            if (w.command) bus.in(mpu::kDataPort);  // read the acknowledge, as a driver does
        }
    }
};

TEST(Mpu401Device, AcknowledgesEveryCommandWithFEAndSignalsIt) {
    Card card;
    EXPECT_EQ(card.bus.in(mpu::kStatusPort), mpu::kNoByteWaiting);  // ready, nothing to read

    for (const int command : {0xD4, 0x3F, 0x94, 0xDF}) {
        card.bus.out(mpu::kCommandPort, static_cast<std::uint8_t>(command));
        const std::uint8_t status = card.bus.in(mpu::kStatusPort);
        EXPECT_EQ(status & mpu::kNoByteWaiting, 0) << "after command " << command;
        EXPECT_EQ(status & mpu::kCannotTakeByte, 0) << "after command " << command;
        EXPECT_EQ(card.bus.in(mpu::kDataPort), mpu::kAcknowledge);
        EXPECT_EQ(card.bus.in(mpu::kStatusPort), mpu::kNoByteWaiting);
    }
    // Two commands unread: two acknowledges, in order, then nothing.
    card.bus.out(mpu::kCommandPort, 0xD0);
    card.bus.out(mpu::kCommandPort, 0xD1);
    EXPECT_EQ(card.bus.in(mpu::kDataPort), mpu::kAcknowledge);
    EXPECT_EQ(card.bus.in(mpu::kDataPort), mpu::kAcknowledge);
    EXPECT_EQ(card.bus.in(mpu::kStatusPort), mpu::kNoByteWaiting);
}

TEST(Mpu401Device, TurnsPortTrafficIntoWholeMessages) {
    const struct {
        const char* name;
        std::vector<Write> writes;
        std::vector<Bytes> messages;
    } cases[] = {
        {"program change on channel 5", {cmd(0xD4), dat(0xC4), dat(0x3F)}, {{0xC4, 0x3F}}},
        {"channel 9 with 0xD8", {cmd(0xD8), dat(0xC8), dat(0x00)}, {{0xC8, 0x00}}},
        {"note on, three bytes", {cmd(0xD0), dat(0x90), dat(60), dat(100)}, {{0x90, 60, 100}}},
        {"two messages",
         {cmd(0xD1), dat(0xC1), dat(0), cmd(0xD1), dat(0xC1), dat(127)},
         {{0xC1, 0}, {0xC1, 127}}},
        {"running status after a message",
         {cmd(0xD1), dat(0xC1), dat(5), cmd(0xD1), dat(6)},
         {{0xC1, 5}, {0xC1, 6}}},
        {"data byte with no status yet is dropped", {cmd(0xD1), dat(0x05)}, {}},
        {"data outside a want-to-send-data command is ignored",
         {dat(0xC1), dat(0x05), cmd(0x94), dat(0xC1), dat(0x05)},
         {}},
        {"only one message per command",
         {cmd(0xD1), dat(0xC1), dat(1), dat(0xC1), dat(2)},
         {{0xC1, 1}}},
        {"a command cuts short a message",
         {cmd(0xD0), dat(0x90), dat(60), cmd(0xD1), dat(0xC1), dat(3)},
         {{0xC1, 3}}},
        {"system exclusive runs to its end byte",
         {cmd(0xDF), dat(0xF0), dat(0x41), dat(0x10), dat(0xF7)},
         {{0xF0, 0x41, 0x10, 0xF7}}},
        {"a system common message cancels running status",
         {cmd(0xD0), dat(0xC2), dat(1), cmd(0xD0), dat(0xF2), dat(1), dat(2), cmd(0xD0), dat(9)},
         {{0xC2, 1}, {0xF2, 1, 2}}},
    };
    for (const auto& c : cases) {
        Card card;
        card.run(c.writes);
        EXPECT_EQ(card.output.messages, c.messages) << c.name;
    }
}

// An output that is away for a while (a synth restarted) costs the program nothing: the card
// answers as ever, and what did not get through is the output's to make good.
TEST(Mpu401Device, KeepsAnsweringWhenTheOutputFails) {
    Card card;
    card.run({cmd(0xD1), dat(0xC1), dat(1)});
    card.output.failing = true;
    card.run({cmd(0xD1), dat(0xC1), dat(2)});

    card.bus.out(mpu::kCommandPort, 0xD1);
    EXPECT_EQ(card.bus.in(mpu::kStatusPort)&mpu::kNoByteWaiting, 0);
    EXPECT_EQ(card.bus.in(mpu::kDataPort), mpu::kAcknowledge);
    card.output.failing = false;
    card.run({cmd(0xD1), dat(0xC1), dat(3)});
    EXPECT_EQ(card.output.messages, (std::vector<Bytes>{{0xC1, 1}, {0xC1, 3}}));
}

TEST(Mpu401Device, TracesEachMessageSent) {
    Card card;
    std::vector<std::string> midiLines;
    card.bus.setTracer([&](const std::string& line) {
        if (line.rfind("midi", 0) == 0) midiLines.push_back(line);
    });
    card.run({cmd(0xD4), dat(0xC4), dat(0x3F), cmd(0xDF), dat(0xF0), dat(0x7E), dat(0xF7)});
    const std::vector<std::string> expected = {"midi C4 3F", "midi F0 7E F7"};
    EXPECT_EQ(midiLines, expected);
}

}  // namespace

namespace {

// With a program map, a Program Change leaves with the mapped program, and the trace shows it as
// it left; every other message, and a card without a map, sends what it was given.
TEST(Mpu401Device, AProgramMapChangesOnlyProgramChangesAndTheTraceShowsWhatLeft) {
    machine::midi::ProgramMap reversed{};
    for (int i = 0; i < 128; ++i) {
        reversed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(127 - i);
    }
    const struct {
        const char* name;
        std::vector<Write> writes;
        Bytes sent;
    } cases[] = {
        {"a Program Change", {cmd(0xD4), dat(0xC4), dat(0x3F)}, {0xC4, 0x40}},
        {"a note", {cmd(0xD4), dat(0x94), dat(0x3F), dat(0x64)}, {0x94, 0x3F, 0x64}},
        {"a control change", {cmd(0xD4), dat(0xB4), dat(0x00), dat(0x3F)}, {0xB4, 0x00, 0x3F}},
    };
    for (const auto& c : cases) {
        PortBus bus;
        std::vector<std::string> traced;
        bus.setTracer([&](const std::string& line) { traced.push_back(line); });
        RecordingMidiOutput output;
        Mpu401Card mpu{bus, output, reversed};
        for (const Write& w : c.writes)
            bus.out(w.command ? mpu::kCommandPort : mpu::kDataPort, w.value);
        EXPECT_EQ(output.bytes(), c.sent) << c.name;
        std::string line = "midi";
        for (const std::uint8_t byte : c.sent) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", byte);
            line += hex;
        }
        EXPECT_NE(std::find(traced.begin(), traced.end(), line), traced.end()) << c.name;
    }
    Card plain;
    plain.run({cmd(0xD4), dat(0xC4), dat(0x3F)});
    EXPECT_EQ(plain.output.bytes(), (Bytes{0xC4, 0x3F}));
}

}  // namespace

namespace {

// Switched to another map, the card sends each channel's last Program Change again through it,
// in channel order, from the program as the program sent it.
TEST(Mpu401Device, AnotherMapSendsEveryChannelsProgramAgainThroughIt) {
    machine::midi::ProgramMap plusOne{};
    for (int i = 0; i < 128; ++i) {
        plusOne[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i + 1) % 128);
    }
    Card card;
    card.run({cmd(0xD4), dat(0xC4), dat(0x3F), cmd(0xD1), dat(0xC1), dat(0x00), cmd(0xD4),
              dat(0x94), dat(0x3C), dat(0x64)});
    card.output.messages.clear();
    card.mpu.setProgramMap(plusOne);
    EXPECT_EQ(card.output.bytes(), (Bytes{0xC1, 0x01, 0xC4, 0x40}));
    card.output.messages.clear();
    card.run({cmd(0xD4), dat(0xC4), dat(0x05)});
    EXPECT_EQ(card.output.bytes(), (Bytes{0xC4, 0x06}));
    card.output.messages.clear();
    card.mpu.setProgramMap(std::nullopt);
    EXPECT_EQ(card.output.bytes(), (Bytes{0xC1, 0x00, 0xC4, 0x05}));
}

}  // namespace
