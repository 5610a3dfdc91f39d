// A channel button: the Program Change it sends, its drawing pixel for pixel, and where it can
// be hit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/bus/port_bus.h"
#include "machine/machine.h"
#include "machine/midi/midi_output.h"
#include "pc/mpu401.h"
#include "platform/binding/machine_binding.h"
#include "platform/graphics.h"
#include "program/sound/channel_button.h"
#include "program/sound/mpu_driver.h"
#include "program/ui/mouse.h"
#include "support/frame_difference.h"
#include "support/reference_screen.h"

namespace {

std::string hex(const char* format, int value) {
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Counts the MPU-401 driver's failures and answers as the default handler does.
int failures = 0;
std::int16_t countingHandler() {
    ++failures;
    return -1;
}

// Installs countingHandler for one test.
struct CountedFailures {
    CountedFailures() {
        failures = 0;
        mpuSetErrorHandler(countingHandler);
    }
    ~CountedFailures() { mpuSetErrorHandler(nullptr); }
};

// ---------------------------------------------------------------------------------------------
// Sending

// On channel c the driver announces a message with command 0xD0 + c - 1 and sends the Program
// Change 0xC0 + c - 1, p; every port access of it shows in the trace.
TEST(ChannelButton, SetProgramSendsAProgramChangeOnItsChannel) {
    const struct {
        int channel, program;
    } cases[] = {
        {2, 0}, {3, 5}, {4, 127}, {5, 63}, {6, 85}, {7, 1}, {8, 100}, {9, 42}, {4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + ", program " +
                     std::to_string(c.program));
        auto output = std::make_unique<machine::midi::RecordingMidiOutput>();
        auto* recording = output.get();
        std::vector<std::string> lines;
        machine::MachineConfig config;
        config.midiOutput = std::move(output);
        config.trace = [&lines](const std::string& line) { lines.push_back(line); };
        machine::Machine m(std::move(config));
        platform::MachineBinding binding(m);

        ChannelButton button;
        button.setChannel(static_cast<std::int16_t>(c.channel));
        button.setProgram(static_cast<std::int16_t>(c.program));

        std::vector<std::string> expectedLines;
        std::vector<std::vector<std::uint8_t>> expectedMessages;
        if (c.program >= 0) {
            const int status = 0xC0 + c.channel - 1;
            expectedLines = {
                "in 331 80",
                "cli",
                hex("out 331 %02X", 0xD0 + c.channel - 1),
                "in 331 00",
                "in 330 FE",
                "sti",
                "in 331 80",
                hex("out 330 %02X", status),
                "in 331 80",
                hex("out 330 %02X", c.program),
                hex("midi %02X", status) + hex(" %02X", c.program),
            };
            expectedMessages = {
                {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(c.program)}};
        }
        EXPECT_EQ(lines, expectedLines);
        EXPECT_EQ(recording->messages, expectedMessages);
    }
}

// A card that always has room for a byte but never acknowledges a command.
class DeafCard : public machine::bus::PortDevice {
public:
    explicit DeafCard(machine::bus::PortBus& bus)
        : dataClaim_(bus.claim(pc::mpu401::kDataPort, *this)),
          statusClaim_(bus.claim(pc::mpu401::kStatusPort, *this)) {}
    // The status says there is room for a byte and never that one waits, so the acknowledgement
    // on the data port is never to be read.
    std::uint8_t readPort(std::uint16_t port) override {
        return port == pc::mpu401::kStatusPort ? pc::mpu401::kNoByteWaiting
                                               : pc::mpu401::kAcknowledge;
    }
    void writePort(std::uint16_t port, std::uint8_t value) override {
        writes.push_back(hex("%03X ", port) + hex("%02X", value));
    }
    std::vector<std::string> writes;

private:
    machine::bus::PortBus::Claim dataClaim_;
    machine::bus::PortBus::Claim statusClaim_;
};

TEST(ChannelButton, SetProgramSendsTheDataEvenWhenTheCommandFails) {
    CountedFailures counted;
    {
        SCOPED_TRACE("a card that takes bytes but never acknowledges");
        machine::Machine m;  // no MIDI output: the ports are the fake card's
        platform::MachineBinding binding(m);
        DeafCard card(m.bus());
        ChannelButton button;
        button.setChannel(4);
        button.setProgram(17);
        EXPECT_EQ(card.writes, (std::vector<std::string>{"331 D3", "330 C3", "330 11"}));
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(m.bus().interruptsEnabled());
    }
    {
        // Nothing answers: each of the three bytes is waited for in full and given up on.
        SCOPED_TRACE("no card");
        failures = 0;
        int statusReads = 0;
        std::vector<std::string> others;
        machine::MachineConfig config;
        config.trace = [&](const std::string& line) {
            if (line == "in 331 FF") {
                ++statusReads;
            } else {
                others.push_back(line);
            }
        };
        machine::Machine m(std::move(config));
        platform::MachineBinding binding(m);
        ChannelButton button;
        button.setChannel(4);
        button.setProgram(17);
        EXPECT_EQ(statusReads, 3 * static_cast<int>(kMpuStatusReads));
        EXPECT_EQ(others, std::vector<std::string>{"sti"});
        EXPECT_EQ(failures, 3);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

// Colours 2-7, 10, 11, 13 and 14: every colour a channel button is drawn in here shows on it.
int background(int x, int y) {
    static constexpr int kColours[] = {2, 3, 5, 6, 7, 10, 11, 13, 14};
    return kColours[(x + 4 * y) % 9];
}

struct DrawCase {
    int channel, program, x, y;
    bool ownColours;  // else the defaults: face 1, shadow 8, light 9
    int face, shadow, light;
    std::string digit, name;  // name: the program's, or empty for none
};

// A 75 x 35 key: a border, a raised edge two pixels deep all round, a sunken field one pixel
// deep in its lower half; the digit with its shadow centred in the upper half, the name in
// white centred in the field.
std::vector<int> expectedChannelButton(const DrawCase& c) {
    auto screen = test::ReferenceScreen::painted(background);
    screen.channelButton(c.x, c.y, c.digit, {c.face, c.shadow, c.light}, c.name);
    return screen.pixels();
}

TEST(ChannelButton, DrawsItsDigitAndProgramName) {
    const DrawCase cases[] = {
        {3, -1, 100, 200, false, 1, 8, 9, "3", ""},
        {9, 0, 10, 10, false, 1, 8, 9, "9", "AcPiano1"},
        {10, 63, 500, 400, false, 1, 8, 9, ":", "Sitar"},
        {1, 106, 300, 100, true, 4, 0, 12, "1", "Sho"},
        {16, 127, 560, 0, false, 1, 8, 9, "@", "JungTune"},
    };
    machine::Machine m;
    platform::MachineBinding binding(m);
    for (const DrawCase& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + ", program " +
                     std::to_string(c.program) + " at (" + std::to_string(c.x) + "," +
                     std::to_string(c.y) + ")");
        initgraph(nullptr, nullptr, "");
        mouse.reset();
        mouse.show();
        test::ReferenceScreen::painted(background).copyTo(m.frame());
        setcolor(4);
        setfillstyle(0, 12);
        settextstyle(0, 0, 3);

        ChannelButton button;
        button.setChannel(static_cast<std::int16_t>(c.channel));
        button.setPosition(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
        if (c.ownColours) {
            button.setColors(static_cast<std::int16_t>(c.face), static_cast<std::int16_t>(c.shadow),
                             static_cast<std::int16_t>(c.light));
        }
        if (c.program >= 0) button.setProgram(static_cast<std::int16_t>(c.program));
        button.draw();

        EXPECT_EQ(test::differences(m.frame(), expectedChannelButton(c)), "");

        // What the drawing leaves in force.
        TextSettings text;
        gettextsettings(&text);
        EXPECT_EQ(text.font, 0);
        EXPECT_EQ(text.charSize, 1);
        FillSettings fillSettings;
        getfillsettings(&fillSettings);
        EXPECT_EQ(fillSettings.pattern, 1);
        EXPECT_EQ(fillSettings.color, c.face);
        EXPECT_EQ(getcolor(), c.program >= 0 ? 15 : c.light);
        EXPECT_EQ(m.mouseDriver().counter(), 0) << "hides and shows of the pointer unmatched";
    }
}

// ---------------------------------------------------------------------------------------------
// Hitting

TEST(ChannelButton, IsHitOnItsScreenPixelsWhateverTheViewport) {
    const struct {
        int px, py;
        bool hit;
    } cases[] = {
        {200, 100, true},  {274, 100, true},  {200, 134, true},  {274, 134, true},
        {275, 100, false}, {200, 135, false}, {199, 100, false}, {200, 99, false},
        {349, 263, false},  // where it would be if the client viewport counted
    };
    machine::Machine m;
    platform::MachineBinding binding(m);
    initgraph(nullptr, nullptr, "");
    ChannelButton button;
    button.setChannel(1);
    button.setPosition(200, 100);
    for (const bool inClientArea : {false, true}) {
        if (inClientArea) setviewport(149, 163, 630, 470, 1);
        for (const auto& c : cases) {
            EXPECT_EQ(button.hit(static_cast<std::int16_t>(c.px), static_cast<std::int16_t>(c.py)),
                      c.hit ? 1 : 0)
                << "(" << c.px << "," << c.py << ")"
                << (inClientArea ? " in a client viewport" : "");
        }
    }
}

}  // namespace
