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
#include "machine/video/framebuffer.h"
#include "platform/graphics.h"
#include "platform/binding/machine_binding.h"
#include "program/sound/channel_button.h"
#include "program/sound/mpu_driver.h"
#include "program/ui/mouse.h"
#include "support/frame_difference.h"

namespace {

using machine::video::Framebuffer;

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
        : dataClaim_(bus.claim(0x330, *this)), statusClaim_(bus.claim(0x331, *this)) {}
    std::uint8_t readPort(std::uint16_t port) override { return port == 0x331 ? 0x80 : 0xFE; }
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
std::uint8_t background(int x, int y) {
    static constexpr std::uint8_t kColours[] = {2, 3, 5, 6, 7, 10, 11, 13, 14};
    return kColours[(x + 4 * y) % 9];
}

void paintBackground(Framebuffer& frame) {
    for (int y = 0; y < pc::screen::kHeight; ++y) {
        for (int x = 0; x < pc::screen::kWidth; ++x) frame.set(x, y, background(x, y));
    }
}

std::unique_ptr<Framebuffer> paintedBackground() {
    auto frame = std::make_unique<Framebuffer>();
    paintBackground(*frame);
    return frame;
}

void fill(Framebuffer& f, int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) f.set(x, y, static_cast<std::uint8_t>(colour));
    }
}
void hLine(Framebuffer& f, int x1, int x2, int y, int colour) { fill(f, x1, y, x2, y, colour); }
void vLine(Framebuffer& f, int x, int y1, int y2, int colour) { fill(f, x, y1, x, y2, colour); }

// The text's ink in `colour` with its top-left corner at (x, y): the font's own drawing on a
// blank scratch machine, copied over.
void stampText(Framebuffer& f, int x, int y, const std::string& text, int colour) {
    auto scratch = std::make_unique<machine::Machine>();
    {
        platform::MachineBinding binding(*scratch);
        initgraph(nullptr, nullptr, "");
        setcolor(15);
        outtextxy(x, y, text.c_str());
    }
    for (int sy = 0; sy < pc::screen::kHeight; ++sy) {
        for (int sx = 0; sx < pc::screen::kWidth; ++sx) {
            if (scratch->frame().at(sx, sy) != 0) f.set(sx, sy, static_cast<std::uint8_t>(colour));
        }
    }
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
void expectChannelButton(Framebuffer& f, const DrawCase& c) {
    const int x = c.x, y = c.y;
    fill(f, x, y, x + 74, y + 34, c.face);
    hLine(f, x, x + 74, y, 0);
    hLine(f, x, x + 74, y + 34, 0);
    vLine(f, x, y, y + 34, 0);
    vLine(f, x + 74, y, y + 34, 0);
    // The raised edge on (x + 1, y + 1)-(x + 73, y + 33).
    vLine(f, x + 73, y + 1, y + 33, c.shadow);
    vLine(f, x + 72, y + 2, y + 33, c.shadow);
    hLine(f, x + 1, x + 73, y + 33, c.shadow);
    hLine(f, x + 2, x + 73, y + 32, c.shadow);
    vLine(f, x + 1, y + 1, y + 32, c.light);
    vLine(f, x + 2, y + 1, y + 31, c.light);
    hLine(f, x + 1, x + 72, y + 1, c.light);
    hLine(f, x + 1, x + 71, y + 2, c.light);
    // The sunken field on (x + 3, y + 17)-(x + 71, y + 30).
    vLine(f, x + 71, y + 18, y + 30, c.light);
    hLine(f, x + 4, x + 71, y + 30, c.light);
    vLine(f, x + 3, y + 17, y + 30, c.shadow);
    hLine(f, x + 3, x + 71, y + 17, c.shadow);
    // The digit at (x + 33, y + 4).
    stampText(f, x + 34, y + 5, c.digit, c.shadow);
    stampText(f, x + 33, y + 4, c.digit, c.light);
    if (!c.name.empty()) {
        // An eight-character name starts at x + 6; each character fewer moves it 4 right.
        const int left = x + 6 + 4 * (8 - static_cast<int>(c.name.size()));
        stampText(f, left, y + 20, c.name, 15);
    }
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
        paintBackground(m.frame());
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

        auto expected = paintedBackground();
        expectChannelButton(*expected, c);
        EXPECT_EQ(test::frameDifference(m.frame(), *expected), "");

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
                << "(" << c.px << "," << c.py << ")" << (inClientArea ? " in a client viewport" : "");
        }
    }
}

}  // namespace
