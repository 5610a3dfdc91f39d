/*
 * Builds the screen on which one click picks a channel and another gives it an instrument, and
 * runs the loop that acts on those clicks. drawMainScreen has to run first: it gives the shared
 * button arrays the numbers, positions and labels that the loop's hit tests and redraws rely on.
 * In the loop a release is tried against Exit, Info, the channels and then the instruments, and
 * the first match takes it. A chosen instrument goes out through ChannelButton::setProgram and is
 * then kept for the next start.
 */
#include "program/app/main_screen.h"

#include "pc/colors.h"
#include "pc/keys.h"
#include "pc/mouse_calls.h"
#include "platform/channels.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "program/app/dialogs.h"
#include "program/sound/timbre_names.h"
#include "program/ui/mouse.h"

namespace {

using pc::key::kEscape;
using pc::mouse::button::kLeft;
namespace color = pc::color;
constexpr unsigned kQuitPauseMs = 300;

constexpr std::int16_t kChannelCount = 8;
constexpr std::int16_t kFirstChannel = 2;
constexpr std::int16_t kChannelStep = 80;
constexpr std::int16_t kInstrumentCount = 128;
constexpr std::int16_t kInstrumentWidth = 75;
constexpr std::int16_t kInstrumentHeight = 19;
constexpr std::int16_t kInstrumentRowStep = 24;
constexpr std::int16_t kGridLeft = 3;
constexpr std::int16_t kGridTop = 66;

void selectLook(ChannelButton& button) {
    button.setColors(color::kGreen, color::kCyan, color::kLightGreen);
}
// The constructor sets these colours too, so drawMainScreen need not call this for channels never
// selected.
void unselectLook(ChannelButton& button) {
    button.setColors(color::kBlue, color::kDarkGrey, color::kLightBlue);
}

// The caller's loop sees the flag about 450 ms later: 150 ms of flash, then the pause.
void quit(Button& exitButton, std::int16_t& quitFlag) {
    exitButton.flash();
    delayMs(kQuitPauseMs);
    quitFlag = 1;
}

// The program needs a mouse; without one, Escape still ends it.
void runWithoutMouse(Button& exitButton) {
    std::int16_t quitFlag = 0;
    while (!quitFlag) {
        if (keyWaiting() && readKey() == kEscape) quit(exitButton, quitFlag);
    }
}

}  // namespace

Button instrumentButtons[128];
ChannelButton channelButtons[8];

void drawMainScreen(Button& exitButton, Button& infoButton, std::int16_t selectedChannel, int maxX,
                    int maxY) {
    std::int16_t kept[16];
    recallChannels(kept);
    std::int16_t x = 3;
    const std::int16_t y = 5;
    for (std::int16_t i = 0; i < kChannelCount; ++i) {
        ChannelButton& channel = channelButtons[i];
        if (i == selectedChannel) selectLook(channel);
        // The number must be set before setProgram, which builds its MIDI bytes from it and sends
        // them at once. For i = 0 this is channel 2, whose recalled program is kept[1]; a -1 there
        // sends nothing.
        channel.setChannel(static_cast<std::int16_t>(i + kFirstChannel));
        // MIDI counts channels from 0.
        channel.setProgram(kept[i + kFirstChannel - 1]);
        channel.setPosition(x, y);
        channel.draw();
        x = static_cast<std::int16_t>(x + kChannelStep);
    }

    x = kGridLeft;
    std::int16_t row = kGridTop;
    for (std::int16_t i = 0; i < kInstrumentCount; ++i) {
        Button& instrument = instrumentButtons[i];
        instrument.setLabel(timbreNames[i]);
        instrument.setSize(kInstrumentWidth, kInstrumentHeight);
        instrument.setPosition(x, row);
        instrument.setColors(color::kMagenta, color::kBlue, color::kLightMagenta,
                             color::kLightGrey);
        x = static_cast<std::int16_t>(x + kChannelStep);
        // Wraps when the next button would not fit. With maxX = 639 the eighth button starts at
        // 563 and fits, but a ninth would start at 643, so a row holds 8 and the 128 buttons fill
        // 16 rows, the last at y = 426.
        if (x + kInstrumentWidth > maxX) {
            x = kGridLeft;
            row = static_cast<std::int16_t>(row + kInstrumentRowStep);
        }
        instrument.show();
    }

    exitButton.setSize(kInstrumentWidth, kInstrumentHeight);
    exitButton.setPosition(static_cast<std::int16_t>(maxX - 77),
                           static_cast<std::int16_t>(maxY - 24));
    exitButton.setLabel("Exit");
    exitButton.show();

    infoButton.setSize(kInstrumentWidth, kInstrumentHeight);
    infoButton.setPosition(static_cast<std::int16_t>(maxX - 157),
                           static_cast<std::int16_t>(maxY - 24));
    infoButton.setLabel("Info");
    infoButton.show();

    mouse.show();
}

void keepMainScreenChannels() {
    std::int16_t programs[16];
    // Channels without a button stay at -1, which setProgram takes as nothing to send; the loop
    // below fills entries 1 to 8.
    for (std::int16_t& program : programs) program = -1;
    for (std::int16_t i = 0; i < kChannelCount; ++i) {
        programs[i + kFirstChannel - 1] = channelButtons[i].programNumber();
    }
    keepChannels(programs);
}

// Only the position where the left button is released counts. A key is looked at only after
// a release that is not over Exit: Escape then quits, any other key is dropped.
void runMainScreen(Button& exitButton, Button& infoButton, std::int16_t& selectedChannel) {
    if (!mouse.isPresent()) {
        runWithoutMouse(exitButton);
        return;
    }
    std::int16_t quitFlag = 0;
    std::int16_t x = 0, y = 0, buttons = 0;
    while (!quitFlag) {
        mouse.status(x, y, buttons);
        if (!(buttons & kLeft)) continue;
        while (buttons & kLeft) mouse.status(x, y, buttons);

        // x and y now hold the release point. When a key other than Escape is dropped here, the
        // click still goes on to the tests below.
        if (exitButton.hit(x, y) || (keyWaiting() && readKey() == kEscape)) {
            quit(exitButton, quitFlag);
            continue;
        }
        if (infoButton.hit(x, y)) {
            infoButton.flash();
            showProgramInfo();
            continue;
        }
        bool channelHit = false;
        for (std::int16_t i = 0; i < kChannelCount; ++i) {
            if (!channelButtons[i].hit(x, y)) continue;
            // The old button is repainted before selectedChannel changes, because that index tells
            // which one is green. Clicking channel 5 while channel 2 is selected redraws entry 0
            // blue, then entry 3 green.
            unselectLook(channelButtons[selectedChannel]);
            channelButtons[selectedChannel].draw();
            selectedChannel = i;
            selectLook(channelButtons[i]);
            channelButtons[i].draw();
            channelHit = true;
            break;
        }
        if (channelHit) continue;
        for (std::int16_t j = 0; j < kInstrumentCount; ++j) {
            if (!instrumentButtons[j].hit(x, y)) continue;
            channelButtons[selectedChannel].setProgram(j);
            channelButtons[selectedChannel].draw();
            keepMainScreenChannels();
            instrumentButtons[j].flash();
            break;
        }
    }
}
