// The main screen read from the texts it shows, and the arrow keys' way across it.
#include "host/access/screen_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/access/text_steering.h"
#include "program/app/main_screen.h"
#include "program/ui/button.h"
#include "program/ui/mouse.h"
#include "support/main_screen_layout.h"
#include "support/scripted_machine.h"

namespace {

using machine::video::ShownText;

// The main screen after `script`'s clicks, as its texts.
std::vector<ShownText> mainScreenAfter(const std::string& script) {
    test::ScriptedMachine s(script, {.bound = true});
    // The mouse, like the channel buttons, outlives a call, and some tests call this several
    // times, so what an earlier script left in it must be cleared first.
    mouse.reset();
    // The channel buttons are the program's own, from run to run: each starts blue, as at its
    // start.
    for (ChannelButton& channel : channelButtons) channel.setColors(1, 8, 9);
    Button exitButton, infoButton;
    drawMainScreen(exitButton, infoButton, 0, 639, 479);
    // With no clicks to play, the texts are those of the first drawing alone.
    if (!script.empty()) {
        std::int16_t selected = 0;
        runMainScreen(exitButton, infoButton, selected);
    }
    return s.machine().raster().texts().shown();
}

// Aims at the middle of the rectangle, in whole pixels: an x of 100 and a width of 75 give 100 +
// 37 = 137. The line end closes the command, so clicks can be joined with + into one script.
std::string click(const test::layout::Rect& r) {
    return "click " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2) +
           "\n";
}

// The number instrumentButton takes for the timbre that reads "Sitar".
constexpr int kSitar = 63;

TEST(ScreenReading, TheMainScreenReadsAsItsChannelsAndTimbres) {
    const std::vector<ShownText> texts = mainScreenAfter("");
    std::vector<host::ChannelReading> blank;
    // Eight channels, 2 to 9, none with a timbre yet and only channel 2 selected.
    for (int channel = 2; channel <= 9; ++channel) blank.push_back({channel, "", channel == 2});
    EXPECT_EQ(host::readChannels(texts), blank);
    // The channels' numbers, the names, Info and Exit: each read once, however many shadows lie
    // beneath.
    EXPECT_EQ(texts.size(), 8u + 128u + 2u);

    // The order of the clicks matters: the first selects the channel, and the second gives its
    // timbre to the channel selected by then.
    const std::vector<ShownText> after = mainScreenAfter(
        click(test::layout::channelButton(3)) + click(test::layout::instrumentButton(kSitar)));
    const std::vector<host::ChannelReading> channels = host::readChannels(after);
    ASSERT_EQ(channels.size(), 8u);
    // The readings start at channel 2, so index 3 is channel 5.
    EXPECT_EQ(channels[3], (host::ChannelReading{5, "Sitar", true}));
    EXPECT_FALSE(channels[0].selected);
    // spoken leaves out that the channel is selected, although the reading says so; the narrator
    // below is what adds ", selected".
    EXPECT_EQ(host::spoken(channels[3]), "Channel 5: Sitar");
    EXPECT_EQ(host::spoken(channels[0]), "Channel 2: no timbre yet");
}

TEST(ScreenReading, WhatIsUnderThePointerIsSaidAsAUserWouldName) {
    const std::vector<ShownText> texts = mainScreenAfter(
        click(test::layout::channelButton(3)) + click(test::layout::instrumentButton(kSitar)));
    const test::layout::Rect five = test::layout::channelButton(3);
    const test::layout::Rect sitar = test::layout::instrumentButton(kSitar);
    struct Case {
        const char* where;
        int x, y;
        // A point need not lie on the letters: the number and the timbre of a channel give the
        // same sentence, and a timbre button answers near its corner too. Where there is no button
        // the answer is empty.
        std::string said;
    } const cases[] = {
        {"the channel's number", five.x + 37, five.y + 9, "Channel 5: Sitar"},
        {"the channel's timbre", five.x + 37, five.y + 27, "Channel 5: Sitar"},
        {"the timbre button's middle", sitar.x + 37, sitar.y + 9, "Sitar"},
        {"the timbre button's edge", sitar.x + 5, sitar.y + 2, "Sitar"},
        {"the Exit button", test::layout::kExit.x + 37, test::layout::kExit.y + 9, "Exit"},
        {"between buttons", 1, 61, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(host::spokenAt(texts, c.x, c.y), c.said);
    }
}

TEST(ScreenReading, TheNarratorSaysAChoiceOnceAndThePointersTextAsItMoves) {
    const std::vector<ShownText> before = mainScreenAfter(click(test::layout::channelButton(3)));
    const std::vector<ShownText> after = mainScreenAfter(
        click(test::layout::channelButton(3)) + click(test::layout::instrumentButton(kSitar)));
    const test::layout::Rect sitar = test::layout::instrumentButton(kSitar);

    host::ScreenNarrator narrator;
    // The narrator compares each screen with the one before. The first has nothing to be compared
    // with and is not spoken; the next moves the selection from channel 2 to 5 and says so.
    EXPECT_EQ(narrator.shown(mainScreenAfter("")), "");
    EXPECT_EQ(narrator.shown(before), "Channel 5: no timbre yet, selected");
    EXPECT_EQ(narrator.pointerAt(sitar.x + 37, sitar.y + 9), "Sitar");
    // Still on the same button, three pixels on, so the name is not said again.
    EXPECT_EQ(narrator.pointerAt(sitar.x + 40, sitar.y + 10), "");
    // Only the timbre differs from the last screen, so ", selected" is not repeated, and the same
    // screen shown once more says nothing.
    EXPECT_EQ(narrator.shown(after), "Channel 5: Sitar");
    EXPECT_EQ(narrator.shown(after), "");
    EXPECT_EQ(narrator.pointerAt(1, 61), "");
    EXPECT_EQ(narrator.pointerAt(test::layout::kExit.x + 37, test::layout::kExit.y + 9), "Exit");
    // Each of the two sentences takes 26 characters with the space after it, hence 52.
    EXPECT_EQ(narrator.summary().substr(0, 52),
              "Channel 2: no timbre yet. Channel 3: no timbre yet. ");
    EXPECT_NE(narrator.summary().find("Channel 5: Sitar, selected. Channel 6"), std::string::npos);
}

TEST(TextSteering, TheArrowsGoFromButtonToButtonAlongRowsAndColumns) {
    host::TextSteering steering;
    steering.show(mainScreenAfter(""));
    using host::Heading;
    struct Step {
        Heading heading;
        // The path ends at the first row and the first column without wrapping round: left from
        // ElOrgan1 and up from 2 both go nowhere.
        std::string reached;  // "" when the pointer stays
    } const steps[] = {
        {Heading::kRight, "2"},  // without a pointer: the first text
        {Heading::kRight, "3"},       {Heading::kDown, "AcPiano2"}, {Heading::kDown, "ElOrgan2"},
        {Heading::kLeft, "ElOrgan1"}, {Heading::kLeft, ""},         {Heading::kUp, "AcPiano1"},
        {Heading::kUp, "2"},          {Heading::kUp, ""},
    };
    std::string at;
    for (const Step& step : steps) {
        SCOPED_TRACE(at + " then a step");
        // Kept so that a step that goes nowhere can be shown to leave the pointer where it was.
        const std::optional<host::ScreenPoint> before = steering.pointer();
        const std::optional<host::ScreenPoint> to = steering.step(step.heading);
        if (step.reached.empty()) {
            EXPECT_FALSE(to);
            EXPECT_EQ(steering.pointer(), before);
            continue;
        }
        ASSERT_TRUE(to);
        // On a channel button this gives a sentence such as "Channel 2: no timbre yet" and not the
        // bare "2", so it serves the messages only; the loop below looks for the text itself under
        // the new point.
        at = host::spokenAt(steering.texts(), to->x, to->y);
        bool onIt = false;
        for (const ShownText& t : steering.texts()) {
            if (t.text == step.reached && t.contains(to->x, to->y)) onIt = true;
        }
        EXPECT_TRUE(onIt) << "expected on " << step.reached << ", got " << at;
    }
    // From the bottom right corner, down goes nowhere and up reaches the timbre above Exit.
    steering.pointerAt(test::layout::kExit.x + 37, test::layout::kExit.y + 9);
    // The failed step leaves the pointer on Exit, so the step up starts from there.
    EXPECT_FALSE(steering.step(Heading::kDown));
    ASSERT_TRUE(steering.step(Heading::kUp));
    EXPECT_EQ(host::spokenAt(steering.texts(), steering.pointer()->x, steering.pointer()->y),
              "JungTune");
}

}  // namespace
