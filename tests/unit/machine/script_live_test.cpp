// A machine playing a live script: one whose text arrives while the program runs, as a pipe's.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/input/input_pacer.h"
#include "machine/input/script_player.h"
#include "machine/machine.h"
#include "pc/keys.h"
#include "pc/mouse_calls.h"
#include "platform/binding/close_gesture.h"

namespace {

using machine::Machine;
using machine::input::InputPacer;
using machine::input::ScriptFeed;

// What the test gives a live script's feed, and how the machine used it.
struct Feed {
    std::string text;
    bool ended = false;
    std::function<void()> arrived;  // as the feed was started with
    std::vector<int> awaits;
    bool destroyed = false;
};

class FakeFeed : public ScriptFeed {
public:
    explicit FakeFeed(Feed& feed) : feed_(feed) {}
    ~FakeFeed() override { feed_.destroyed = true; }
    void start(std::function<void()> arrived) override { feed_.arrived = std::move(arrived); }
    Arrival take() override { return {std::exchange(feed_.text, {}), feed_.ended, std::nullopt}; }
    void await(int ms) override { feed_.awaits.push_back(ms); }

private:
    Feed& feed_;
};

// A window stand-in that never really waits: it keeps how long each poll offered to wait and
// how often it was woken, and hands over a key the user types.
class Window : public machine::Display {
public:
    void collectInput(machine::InputSink& sink, int waitMs) override {
        waits.push_back(waitMs);
        if (key) sink.keyTyped(std::exchange(key, 0));
    }
    void wake() override { ++wakes; }
    bool isInteractive() const override { return true; }

    std::vector<int> waits;
    int wakes = 0;
    int key = 0;
};

struct LiveMachine {
    Feed feed;
    std::vector<std::string> failures;
    std::vector<std::string> reports;
    std::unique_ptr<Machine> machine;

    explicit LiveMachine(std::unique_ptr<machine::Display> display = nullptr) {
        machine::MachineConfig config;
        config.display = std::move(display);
        config.closeGesture = platform::kProgramCloseGesture;
        config.liveScript = std::make_unique<FakeFeed>(feed);
        config.scriptName = "live.txt";
        config.scriptFailed = [this](const std::string& line) { failures.push_back(line); };
        config.report = [this](const std::string& line) { reports.push_back(line); };
        machine = std::make_unique<Machine>(std::move(config));
    }
};

// Headless, nothing but the script's next line can bring input: each idle poll waits for it in
// the feed, and the program's clock moves only by the millisecond of each poll, not on to the
// next command, which is not there yet. A `wait` still counts on the program's clock from the
// command before, however late the line after it arrives.
TEST(LiveScriptMachine, HeadlessWaitsForLinesWithoutItsClockRunningAhead) {
    LiveMachine live;
    Machine& m = *live.machine;
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(m.keyWaiting());
    EXPECT_EQ(m.clock().nowMs(), 20u);
    EXPECT_EQ(live.feed.awaits, std::vector<int>(20, InputPacer::kIdleWaitMs));

    live.feed.text = "wait 1000\nkey 65\n";
    EXPECT_EQ(m.readKey(), 'A');
    EXPECT_EQ(m.clock().nowMs(), 1000u);
    EXPECT_EQ(live.feed.awaits.size(), 21u);

    // After input the next poll only looks; then the waiting for text begins again.
    m.keyWaiting();
    EXPECT_EQ(live.feed.awaits.size(), 21u);
    m.keyWaiting();
    EXPECT_EQ(live.feed.awaits.size(), 22u);
    EXPECT_EQ(m.clock().nowMs(), 1002u);
}

// A malformed line closes the program as closing its window does, through the program's own
// quit keys, once it has been said with its line; what arrived with it does not run.
TEST(LiveScriptMachine, AMalformedLineIsSaidAndClosesTheProgram) {
    LiveMachine live;
    Machine& m = *live.machine;
    live.feed.text = "key 65\n";
    EXPECT_EQ(m.readKey(), 'A');
    EXPECT_TRUE(live.failures.empty());
    EXPECT_FALSE(m.closing());

    live.feed.text = "key 66\n\njump 1 2\n";
    pc::mouse::Registers status{pc::mouse::function::kStatus};
    m.mouseCall(status);
    EXPECT_EQ(live.failures,
              (std::vector<std::string>{"live.txt:4: unknown command 'jump' (expected move, down, "
                                        "up, click, key, wait, shot or close)"}));
    EXPECT_TRUE(m.closing());
    EXPECT_EQ(status.bx & pc::mouse::button::kLeft, pc::mouse::button::kLeft);
    m.mouseCall(status);
    EXPECT_EQ(status.bx & pc::mouse::button::kLeft, 0);
    EXPECT_EQ(m.readKey(), pc::key::kEscape);
    EXPECT_TRUE(live.feed.destroyed);

    live.machine.reset();
    EXPECT_TRUE(live.reports.empty()) << "no line is left to say was not run";
    EXPECT_EQ(live.failures.size(), 1u);
}

// In a window the user's own input works while the script has nothing new, the window waits as
// long as it does when idle, and text arriving wakes it.
TEST(LiveScriptMachine, InAWindowTheUserIsHeardWhileTheScriptWaits) {
    auto owned = std::make_unique<Window>();
    Window& window = *owned;
    LiveMachine live(std::move(owned));
    Machine& m = *live.machine;
    ASSERT_TRUE(live.feed.arrived);

    for (int i = 0; i < 3; ++i) EXPECT_FALSE(m.keyWaiting());
    window.key = 'u';
    EXPECT_EQ(m.readKey(), 'u');
    EXPECT_EQ(window.waits, std::vector<int>(4, InputPacer::kIdleWaitMs));

    live.feed.arrived();
    EXPECT_EQ(window.wakes, 1);
    live.feed.text = "wait 60000\nkey 65\n";
    m.keyWaiting();  // takes the line, which is not due for a minute
    m.keyWaiting();
    EXPECT_EQ(window.waits.back(), InputPacer::kScriptPaceMs);
    EXPECT_TRUE(live.feed.awaits.empty()) << "a window waits in the window, not in the feed";

    live.feed.ended = true;
    live.machine.reset();
    EXPECT_EQ(
        live.reports,
        (std::vector<std::string>{"live.txt:2: not run: the program ended before this line"}));
}

}  // namespace
