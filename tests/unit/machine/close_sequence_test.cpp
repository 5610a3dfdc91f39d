// How a request to close becomes input: the left button turned over at each mouse poll and the
// gesture's keys at the key polls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/input/close_sequence.h"
#include "pc/mouse_calls.h"

namespace {

using machine::input::CloseGesture;
using machine::input::CloseSequence;
using machine::input::KeyboardBuffer;
using machine::input::MouseDriver;

constexpr CloseGesture kGesture{'R', 'O'};  // 'R' after a release, 'O' otherwise

// Runs the polls `polls` spells ('m' a mouse poll, 'k' a key poll that reads what it finds) on a
// started sequence; what each poll saw: "P"/"-" for the left button, the key read, "." for none.
std::string run(CloseSequence& close, MouseDriver& mouse, KeyboardBuffer& keyboard,
                const std::string& polls) {
    std::string seen;
    for (const char poll : polls) {
        if (poll == 'm') {
            close.mousePoll(mouse);
            seen += (mouse.buttons() & pc::mouse::button::kLeft) ? 'P' : '-';
        } else {
            close.keyPoll(keyboard, mouse.devicePresent());
            seen += keyboard.keyWaiting() ? static_cast<char>(keyboard.readKey()) : '.';
        }
    }
    return seen;
}

TEST(CloseSequence, EachPollGetsTheInputTheProgramTakesAsQuit) {
    const struct {
        const char* what;
        const char* polls;
        const char* seen;
    } cases[] = {
        {"a main loop: press, release, then a key", "mmk", "P-R"},
        {"a dialog: a key and the mouse in turn", "kmkmk", "OPO-R"},
        {"a key poll not right after the release", "mmkk", "P-RO"},
        {"a mouse poll between release and key", "mmmk", "P-PO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MouseDriver mouse;
        KeyboardBuffer keyboard;
        CloseSequence close(kGesture);
        close.start(keyboard);
        EXPECT_EQ(run(close, mouse, keyboard, c.polls), c.seen);
    }
}

TEST(CloseSequence, StartingDropsKeysTypedAheadAndAWaitingKeyIsLeftAlone) {
    MouseDriver mouse;
    KeyboardBuffer keyboard;
    keyboard.press('a');
    keyboard.press('b');
    CloseSequence close(kGesture);
    close.request();
    EXPECT_TRUE(close.requested());
    EXPECT_FALSE(close.closing());
    close.start(keyboard);
    EXPECT_TRUE(close.closing());
    EXPECT_FALSE(keyboard.keyWaiting());
    keyboard.press('x');
    close.keyPoll(keyboard, true);
    EXPECT_EQ(keyboard.readKey(), 'x');
    EXPECT_FALSE(keyboard.keyWaiting());
}

TEST(CloseSequence, WithoutAPointingDeviceTheKeysTakeTurns) {
    MouseDriver mouse(false);
    KeyboardBuffer keyboard;
    CloseSequence close(kGesture);
    close.start(keyboard);
    EXPECT_EQ(run(close, mouse, keyboard, "kkkk"), "OROR");
}

TEST(CloseSequence, AGestureWithoutKeysOffersNone) {
    MouseDriver mouse;
    KeyboardBuffer keyboard;
    CloseSequence close;
    close.start(keyboard);
    EXPECT_EQ(run(close, mouse, keyboard, "mmkk"), "P-..");
}

}  // namespace
