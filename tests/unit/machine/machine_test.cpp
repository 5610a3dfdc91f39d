// The machine as a whole: its clock, the script's shots, the display's input and closing.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/input/script.h"
#include "machine/machine.h"
#include "pc/colors.h"
#include "pc/keys.h"
#include "pc/mouse_calls.h"
#include "pc/screen.h"
#include "platform/binding/close_gesture.h"
#include "support/scripted_machine.h"

namespace {

using machine::Machine;
using machine::MachineConfig;

using pc::key::kEnter;
using pc::key::kEscape;
namespace function = pc::mouse::function;

int leftButton(Machine& m) {
    pc::mouse::Registers r{function::kStatus};
    m.mouseCall(r);
    return r.bx & pc::mouse::button::kLeft;
}

// What a scripted machine's shots were taken of: the path and the colour of pixel (0, 0).
std::vector<std::string> shotsOf(const test::ScriptedMachine& s) {
    std::vector<std::string> shots;
    for (const auto& shot : s.shots()) {
        shots.push_back(shot.path + " " + std::to_string(shot.pixels[0]));
    }
    return shots;
}

// A machine, closed with the program's quit keys, on a display of the test's own.
std::unique_ptr<Machine> onDisplay(std::unique_ptr<machine::Display> display,
                                   const std::optional<std::string>& script = std::nullopt) {
    MachineConfig config;
    config.closeGesture = platform::kProgramCloseGesture;
    config.display = std::move(display);
    if (script) config.script = machine::input::parseScript(*script).commands;
    return std::make_unique<Machine>(std::move(config));
}

TEST(MachineClock, PollsCostAMillisecondAndDelaysPassAtOnce) {
    Machine m;
    EXPECT_EQ(m.clock().nowMs(), 0u);
    leftButton(m);
    m.keyWaiting();
    EXPECT_EQ(m.clock().nowMs(), 2u);
    m.delayMs(150);
    EXPECT_EQ(m.clock().nowMs(), 152u);
    pc::mouse::Registers hide{function::kHide};
    m.mouseCall(hide);  // not a poll
    EXPECT_EQ(m.clock().nowMs(), 152u);
}

TEST(MachineClosing, MainLoopSeesAClickReleasedWithEscapeWaiting) {
    test::ScriptedMachine s("");
    Machine& m = s.machine();
    // The main loop: wait for the left button, wait for its release, then look for a key.
    EXPECT_EQ(leftButton(m), 1);
    EXPECT_TRUE(m.closing());
    EXPECT_EQ(leftButton(m), 0);
    ASSERT_TRUE(m.keyWaiting());
    EXPECT_EQ(m.readKey(), kEscape);
}

TEST(MachineClosing, DialogSeesEnterWhereverThePointerIs) {
    test::ScriptedMachine s("move 600 10\n");
    Machine& m = s.machine();
    EXPECT_EQ(leftButton(m), 0);  // the move
    // A dialog's modal wait: a key, then the mouse, again and again.
    ASSERT_TRUE(m.keyWaiting());
    EXPECT_EQ(m.readKey(), kEnter);
    EXPECT_EQ(leftButton(m), 1);  // pressed outside the dialog's button: the wait goes on
    ASSERT_TRUE(m.keyWaiting());
    EXPECT_EQ(m.readKey(), kEnter);
}

TEST(MachineClosing, AHeldButtonIsReleasedFirstAndTypedAheadKeysAreDropped) {
    test::ScriptedMachine s("down\nkey 65\nclose\n");
    Machine& m = s.machine();
    EXPECT_EQ(leftButton(m), 1);  // down
    EXPECT_EQ(leftButton(m), 1);  // 'A' typed, not read
    EXPECT_EQ(leftButton(m), 0);  // close: the held button comes up
    ASSERT_TRUE(m.keyWaiting());
    EXPECT_EQ(m.readKey(), kEscape);
}

TEST(MachineClosing, WithoutAMouseEscapeAndEnterTakeTurns) {
    test::ScriptedMachine s("", {.mousePresent = false});
    Machine& m = s.machine();
    std::vector<int> keys;
    for (int i = 0; i < 4; ++i) keys.push_back(m.readKey());
    EXPECT_EQ(keys, (std::vector<int>{kEnter, kEscape, kEnter, kEscape}));
}

TEST(MachineClosing, InputAfterTheCloseIsIgnored) {
    test::ScriptedMachine s("close\nkey 65\n");
    Machine& m = s.machine();
    leftButton(m);
    for (int i = 0; i < 10; ++i) {
        if (m.keyWaiting()) {
            EXPECT_NE(m.readKey(), 65);
        }
    }
}

TEST(MachineShots, AreTakenOfTheScreenAsItWasWhenGraphicsEnd) {
    test::ScriptedMachine s("shot first.png\nshot second.png\nwait 1000\nshot late.png\n");
    Machine& m = s.machine();
    m.initGraphics();
    m.raster().state().fillColor = pc::color::kDarkGrey;
    m.raster().bar(0, 0, pc::screen::kMaxX, pc::screen::kMaxY);
    m.closeGraphics();
    const std::string grey = std::to_string(pc::color::kDarkGrey);
    EXPECT_EQ(shotsOf(s), (std::vector<std::string>{"first.png " + grey, "second.png " + grey}));
    s.end();
    EXPECT_EQ(
        s.reports(),
        (std::vector<std::string>{"test.txt:4: not run: the program ended before this line"}));
}

TEST(MachineShots, FailureIsReportedWithTheScriptLine) {
    test::ScriptedMachine s("\nshot x.png\n", {.scriptName = "s.txt", .shotFailure = "disk full"});
    s.machine().keyWaiting();
    EXPECT_TRUE(s.shots().empty());
    EXPECT_EQ(s.reports(), (std::vector<std::string>{"s.txt:2: cannot write x.png: disk full"}));
}

// A window stand-in: counts what is presented and hands over input it is given.
class FakeWindow : public machine::Display {
public:
    void present(const machine::video::Framebuffer&, const machine::PointerState& p) override {
        ++presented;
        lastPointer = p;
    }
    void collectInput(machine::InputSink& sink, int) override {
        if (close) sink.closeRequested();
        if (key) sink.keyTyped(key);
        key = 0;
    }
    bool isInteractive() const override { return true; }
    int presented = 0;
    machine::PointerState lastPointer;
    bool close = false;
    int key = 0;
};

TEST(MachineDisplay, PresentsOnlyWhenThePictureOrThePointerChanged) {
    auto owned = std::make_unique<FakeWindow>();
    FakeWindow& window = *owned;
    const auto built = onDisplay(std::move(owned));
    Machine& m = *built;
    m.keyWaiting();
    EXPECT_EQ(window.presented, 1);
    m.keyWaiting();
    EXPECT_EQ(window.presented, 1);
    m.raster().bar(0, 0, 1, 1);
    m.keyWaiting();
    EXPECT_EQ(window.presented, 2);
    pc::mouse::Registers show{function::kShow};
    m.mouseCall(show);
    m.keyWaiting();
    EXPECT_EQ(window.presented, 3);
    EXPECT_TRUE(window.lastPointer.visible);
}

TEST(MachineDisplay, KeysArriveAndClosingTheWindowClosesTheProgram) {
    auto owned = std::make_unique<FakeWindow>();
    FakeWindow& window = *owned;
    const auto built = onDisplay(std::move(owned));
    Machine& m = *built;
    window.key = 'a';
    ASSERT_TRUE(m.keyWaiting());
    EXPECT_EQ(m.readKey(), 'a');
    EXPECT_FALSE(m.closing());
    window.close = true;
    EXPECT_EQ(m.readKey(), kEnter);
    EXPECT_TRUE(m.closing());
}

}  // namespace

// A display the user looks at, which never really waits: it keeps how long each poll offered
// to wait, and hands over the input queued for that poll.
class WatchedDisplay : public machine::Display {
public:
    struct Input {
        enum class Kind { kNothing, kMove, kPress, kRelease, kClose } kind = Kind::kNothing;
    };
    void collectInput(machine::InputSink& sink, int waitMs) override {
        waits.push_back(waitMs);
        if (next >= queued.size()) return;
        switch (queued[next++].kind) {
            case Input::Kind::kNothing: break;
            case Input::Kind::kMove: sink.pointerMoved(10 + static_cast<int>(next), 10); break;
            case Input::Kind::kPress: sink.buttonChanged(1, true); break;
            case Input::Kind::kRelease: sink.buttonChanged(1, false); break;
            case Input::Kind::kClose: sink.closeRequested(); break;
        }
    }
    void present(const machine::video::Framebuffer&, const machine::PointerState&) override {
        ++presented;
    }
    bool isInteractive() const override { return true; }

    int presented = 0;

    std::vector<Input> queued;
    std::size_t next = 0;
    std::vector<int> waits;
};

TEST(MachineIdle, APollSleepsOnlyAfterAPollThatBroughtNothing) {
    using Kind = WatchedDisplay::Input::Kind;
    auto display = std::make_unique<WatchedDisplay>();
    WatchedDisplay* watched = display.get();
    watched->queued = {{Kind::kNothing}, {Kind::kPress}, {Kind::kNothing},
                       {Kind::kMove},    {Kind::kMove},  {Kind::kNothing},
                       {Kind::kNothing}, {Kind::kClose}, {Kind::kNothing}};
    const auto built = onDisplay(std::move(display));
    Machine& m = *built;
    // The program's polls, the key and the mouse in turn, as a dialog waits.
    for (int i = 0; i < 9; ++i) {
        if (i % 2) {
            m.keyWaiting();
        } else {
            leftButton(m);
        }
    }
    // Nothing came before the first poll; after input the next poll only looks; closing never
    // waits. The press arrives during a key poll, which cannot take it: the mouse poll after it
    // takes it, so that the key poll after that only looks as well.
    const std::vector<int> expected = {500, 500, 0, 0, 0, 0, 500, 500, 0};
    EXPECT_EQ(watched->waits, expected);
}

TEST(MachineIdle, WhileAScriptPlaysPollsComeOftenEnoughForItsWaits) {
    auto display = std::make_unique<WatchedDisplay>();
    WatchedDisplay* watched = display.get();
    const auto built = onDisplay(std::move(display), "wait 1000\nkey 65\n");
    Machine& m = *built;
    m.keyWaiting();
    m.keyWaiting();
    EXPECT_EQ(watched->waits, (std::vector<int>{10, 10}));
}

TEST(MachineIdle, AClickMadeWhileTheProgramWaitsIsKeptForItsPolls) {
    using Kind = WatchedDisplay::Input::Kind;
    auto display = std::make_unique<WatchedDisplay>();
    WatchedDisplay* watched = display.get();
    // Pressed and released while the program sits in a short delay, as during a flash.
    watched->queued = {{Kind::kPress}, {Kind::kRelease}};
    const auto built = onDisplay(std::move(display));
    Machine& m = *built;
    m.delayMs(5);
    EXPECT_EQ(leftButton(m), 1);  // the press, seen after the delay
    EXPECT_EQ(leftButton(m), 0);  // then the release
}

TEST(MachineDisplay, ThePointerMovingOverTheDesktopsCursorNeedsNoNewFrame) {
    using Kind = WatchedDisplay::Input::Kind;
    auto display = std::make_unique<WatchedDisplay>();
    WatchedDisplay* watched = display.get();
    watched->queued = {{Kind::kMove}, {Kind::kMove}, {Kind::kMove}};
    const auto built = onDisplay(std::move(display));
    Machine& m = *built;
    pc::mouse::Registers show{function::kShow};
    m.mouseCall(show);
    for (int i = 0; i < 4; ++i) leftButton(m);
    EXPECT_EQ(watched->presented, 1);
}
