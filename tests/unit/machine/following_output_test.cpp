// The output of a port that comes and goes, with the card's memory of each channel's program
// going first whenever it is attached again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/bus/mpu401_card.h"
#include "machine/bus/port_bus.h"
#include "machine/midi/following_output.h"
#include "pc/mpu401.h"

namespace {

using machine::bus::Mpu401Card;
using machine::bus::PortBus;
using machine::midi::FollowingOutput;
using machine::midi::Message;

// A port that keeps what it is given, and can be told to refuse.
class RecordingLink : public machine::midi::MidiLink {
public:
    bool write(std::span<const std::uint8_t> message) override {
        if (refusing) return false;
        messages.emplace_back(message.begin(), message.end());
        return true;
    }
    std::vector<Message> messages;
    bool refusing = false;
};

// Sends one message through the card as the program's driver does: the want-to-send-data
// command, its acknowledge, then the message's bytes.
void play(PortBus& bus, const Message& message) {
    bus.out(pc::mpu401::kCommandPort, pc::mpu401::kFirstWantToSendData);
    bus.in(pc::mpu401::kDataPort);
    for (const std::uint8_t byte : message) bus.out(pc::mpu401::kDataPort, byte);
}

struct Rig {
    PortBus bus;
    std::vector<std::string> refused;
    FollowingOutput output{[this](const std::string& port) { refused.push_back(port); }};
    Mpu401Card card{bus, output};
};

TEST(CardMemory, KeepsTheLastProgramChangeOfEachChannelWhetherOrNotItGotThrough) {
    Rig rig;
    play(rig.bus, {0xC4, 0x3F});
    play(rig.bus, {0xC1, 0x00});
    play(rig.bus, {0xC4, 0x05});        // channel 5 again: the newest counts
    play(rig.bus, {0x94, 0x40, 0x7F});  // a note is not remembered
    play(rig.bus, {0xC8, 0x7F});
    EXPECT_EQ(rig.card.program(4), 5);
    EXPECT_EQ(rig.card.program(1), 0);
    EXPECT_EQ(rig.card.program(8), 127);
    EXPECT_EQ(rig.card.program(2), -1);
    EXPECT_EQ(rig.card.programChanges(),
              (std::vector<Message>{{0xC1, 0x00}, {0xC4, 0x05}, {0xC8, 0x7F}}));
}

TEST(CardMemory, TheCardAnswersWhileTheOutputIsAway) {
    Rig rig;
    play(rig.bus, {0xC2, 0x10});
    rig.bus.out(pc::mpu401::kCommandPort, 0xD1);
    EXPECT_EQ(rig.bus.in(pc::mpu401::kStatusPort)&pc::mpu401::kNoByteWaiting, 0);
    EXPECT_EQ(rig.bus.in(pc::mpu401::kDataPort), pc::mpu401::kAcknowledge);
}

TEST(FollowingOutput, OnAttachTheChannelsGoFirstInChannelOrderThenWhatComesNext) {
    Rig rig;
    // Chosen while nothing was attached.
    play(rig.bus, {0xC8, 0x7F});
    play(rig.bus, {0xC4, 0x3F});
    play(rig.bus, {0xC2, 0x00});
    auto link = std::make_shared<RecordingLink>();
    EXPECT_EQ(rig.output.attach(link, "synth:in"), 3u);
    play(rig.bus, {0xC3, 0x01});
    EXPECT_EQ(link->messages,
              (std::vector<Message>{{0xC2, 0x00}, {0xC4, 0x3F}, {0xC8, 0x7F}, {0xC3, 0x01}}));
    EXPECT_TRUE(rig.output.state().attached);
    EXPECT_EQ(rig.output.state().port, "synth:in");
}

TEST(FollowingOutput, GoneAndBackEveryChannelIsSentAgain) {
    Rig rig;
    auto first = std::make_shared<RecordingLink>();
    rig.output.attach(first, "synth:in");
    play(rig.bus, {0xC1, 0x05});
    play(rig.bus, {0xC5, 0x06});
    const auto before = rig.output.stateVersion();
    rig.output.detach();
    EXPECT_NE(rig.output.stateVersion(), before);
    EXPECT_FALSE(rig.output.state().attached);
    play(rig.bus, {0xC5, 0x07});  // while away
    auto second = std::make_shared<RecordingLink>();
    EXPECT_EQ(rig.output.attach(second, "synth:in"), 2u);
    EXPECT_EQ(first->messages, (std::vector<Message>{{0xC1, 0x05}, {0xC5, 0x06}}));
    EXPECT_EQ(second->messages, (std::vector<Message>{{0xC1, 0x05}, {0xC5, 0x07}}));
}

TEST(FollowingOutput, ALinkThatRefusesIsTakenAwayAndSaidSoOnce) {
    Rig rig;
    auto link = std::make_shared<RecordingLink>();
    rig.output.attach(link, "fifo");
    link->refusing = true;
    play(rig.bus, {0xC1, 0x05});
    play(rig.bus, {0xC1, 0x06});
    EXPECT_EQ(rig.refused, std::vector<std::string>{"fifo"});
    EXPECT_FALSE(rig.output.attached());
    // A link that refuses the replay is not attached.
    EXPECT_EQ(rig.output.attach(link, "fifo"), std::nullopt);
    EXPECT_FALSE(rig.output.attached());
    link->refusing = false;
    EXPECT_EQ(rig.output.attach(link, "fifo"), 1u);
    EXPECT_EQ(link->messages, (std::vector<Message>{{0xC1, 0x06}}));
}

TEST(FollowingOutput, ACardGoneTakesItsMemoryWithIt) {
    PortBus bus;
    FollowingOutput output;
    {
        Mpu401Card card(bus, output);
        play(bus, {0xC1, 0x05});
    }
    auto link = std::make_shared<RecordingLink>();
    EXPECT_EQ(output.attach(link, "synth:in"), 0u);
}

}  // namespace
