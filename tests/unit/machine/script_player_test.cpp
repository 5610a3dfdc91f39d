/*
 * Plays parsed scripts into a target that logs each call with its time, and compares the whole log
 * with the expected one, so a call too many fails as surely as one missing. Time is a number the
 * tests pass to each poll or flush; nothing here waits or reads a clock. The first tests give the
 * player all its commands at once. The later ones give it a feed whose text, end and read error
 * the test sets between polls, and whose state is shared with the test so that it can still be
 * read after the player has destroyed the feed.
 */
#include "machine/input/script_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/input/script.h"

namespace machine::input {
namespace {

// Logs each call as "<time>: <what>", the time being that of the poll or flush it came from.
class RecordingTarget : public ScriptTarget {
public:
    // The target's calls carry no time of their own, so the test must set this before each poll or
    // flush; a stale value would put the right action in the log at the wrong time.
    std::uint64_t nowMs = 0;
    std::vector<std::string> log;
    std::vector<int> shotLines;

    void scriptMove(int x, int y) override {
        add("move " + std::to_string(x) + " " + std::to_string(y));
    }
    void scriptButton(int button, bool down) override {
        // The number is logged as it comes, so the expected logs show the button values
        // themselves: 1 for left, 2 for right and 4 for middle.
        add((down ? "down " : "up ") + std::to_string(button));
    }
    void scriptKey(int code) override { add("key " + std::to_string(code)); }
    void scriptShot(const std::string& path, int line) override {
        add("shot " + path);
        shotLines.push_back(line);
    }
    void scriptClose() override { add("close"); }
    void scriptFailed(const ScriptError& error) override {
        add("failed " + std::to_string(error.line) + ": " + error.message);
    }

private:
    void add(const std::string& what) { log.push_back(std::to_string(nowMs) + ": " + what); }
};

// EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
// in a function that returns one. The message after it is evaluated only on failure, which is just
// when there is an error to dereference.
std::vector<ScriptCommand> commandsOf(std::string_view text) {
    ParsedScript script = parseScript(text);
    EXPECT_FALSE(script.error.has_value())
        << "line " << script.error->line << ": " << script.error->message;
    // A member of a local is not moved on return by itself; without the move the whole vector
    // would be copied.
    return std::move(script.commands);
}

enum class Op { kPoll, kFlush };
struct Step {
    Op op;
    std::uint64_t ms;
};
// These helpers let a case read as a timeline: flush(0), poll(1) is a flush at 0 ms and then a
// poll at 1 ms.
constexpr Step poll(std::uint64_t ms) { return {Op::kPoll, ms}; }
constexpr Step flush(std::uint64_t ms) { return {Op::kFlush, ms}; }

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

TEST(ScriptPlayer, PlaysScriptsAtTheGivenTimes) {
    struct Case {
        const char* name;
        std::string_view script;
        std::vector<Step> steps;
        std::vector<std::string> log;
    };
    // In the case where a wait counts from when the command before took effect, the move is due at
    // 100 but no poll comes between 99 and 130, so it plays at 130. The wait of 50 then runs from
    // 130 and not from 100, which makes the key due at 180: the poll at 179 plays nothing. The
    // implicit close follows at the second poll at 180, since the key has used up the first one's
    // input step.
    const Case cases[] = {
        {"one input step per poll, even at the same time",
         "move 10 20\ndown\nup\nkey 27\n",
         {poll(0), poll(0), poll(0), poll(0), poll(0), poll(0), poll(0)},
         {"0: move 10 20", "0: down 1", "0: up 1", "0: key 27", "0: close"}},
        {"buttons by name",
         "down right\nup right\ndown middle\nup middle\ndown left\nup left\n",
         {poll(1), poll(2), poll(3), poll(4), poll(5), poll(6), poll(7)},
         {"1: down 2", "2: up 2", "3: down 4", "4: up 4", "5: down 1", "6: up 1", "7: close"}},
        {"a click takes three polls",
         "click 10 20\nkey 13\n",
         {poll(0), poll(1), poll(2), poll(3), poll(4)},
         {"0: move 10 20", "1: down 1", "2: up 1", "3: key 13", "4: close"}},
        {"a click's later steps do not wait",
         "wait 100\nclick 5 6 right\n",
         {poll(50), poll(100), poll(101), poll(102), poll(103)},
         {"100: move 5 6", "101: down 2", "102: up 2", "103: close"}},
        {"a wait after a click counts from its last step",
         "click 1 2\nwait 10\nkey 13\n",
         {poll(0), poll(1), poll(2), poll(5), poll(11), poll(12), poll(12)},
         {"0: move 1 2", "1: down 1", "2: up 1", "12: key 13", "12: close"}},
        {"a wait counts from when the command before took effect",
         "wait 100\nmove 1 2\nwait 50\nkey 13\n",
         {poll(0), poll(99), poll(130), poll(170), poll(179), poll(180), poll(180)},
         {"130: move 1 2", "180: key 13", "180: close"}},
        {"consecutive waits add up",
         "wait 30\nwait 20\nkey 13\n",
         {poll(0), poll(49), poll(50), poll(50)},
         {"50: key 13", "50: close"}},
        {"a trailing wait delays the close",
         "key 13\nwait 100\n",
         {poll(0), poll(50), poll(99), poll(100), poll(200)},
         {"0: key 13", "100: close"}},
        {"shots due before an input are written first, at the same poll",
         "shot a.png\nshot b.png\nmove 10 20\n",
         {poll(0), poll(0)},
         {"0: shot a.png", "0: shot b.png", "0: move 10 20", "0: close"}},
        {"a shot after an input waits for the next poll",
         "move 1 2\nshot a.png\nkey 27\n",
         {poll(0), poll(1), poll(2)},
         {"0: move 1 2", "1: shot a.png", "1: key 27", "2: close"}},
        {"a shot after a wait is written once due",
         "wait 100\nshot a.png\nkey 13\n",
         {poll(10), poll(99), poll(100), poll(100)},
         {"100: shot a.png", "100: key 13", "100: close"}},
        {"a wait between shots counts from the first shot",
         "shot a.png\nwait 20\nshot b.png\nmove 1 2\n",
         {poll(5), poll(20), poll(24), poll(25), poll(25)},
         {"5: shot a.png", "25: shot b.png", "25: move 1 2", "25: close"}},
        {"a shot path keeps its spaces",
         "shot my shots/first one.png\n",
         {poll(0)},
         {"0: shot my shots/first one.png", "0: close"}},
        {"flushing writes only the shots before the next input",
         "shot a.png\nshot b.png\nmove 1 2\nshot c.png\n",
         {flush(0), poll(1), flush(2), flush(2), poll(3)},
         {"0: shot a.png", "0: shot b.png", "1: move 1 2", "2: shot c.png", "3: close"}},
        {"flushing writes a shot only once due",
         "wait 100\nshot a.png\n",
         {flush(50), flush(99), flush(100), flush(100), poll(100)},
         {"100: shot a.png", "100: close"}},
        {"flushing takes no input step",
         "key 13\nshot a.png\nclick 1 2\n",
         {flush(0), poll(0), flush(0), flush(0), poll(0), flush(0), poll(0), poll(0), poll(0)},
         {"0: key 13", "0: shot a.png", "0: move 1 2", "0: down 1", "0: up 1", "0: close"}},
        {"flushing a finished script does nothing",
         "close\nshot a.png\n",
         {poll(0), flush(0), poll(1), flush(2)},
         {"0: close"}},
        {"nothing after a close runs",
         "key 1\nclose\nkey 2\nshot a.png\nmove 1 2\n",
         {poll(0), poll(1), poll(2), poll(3), flush(4), poll(5)},
         {"0: key 1", "1: close"}},
        {"a close waits like any command",
         "wait 10\nclose\nmove 1 2\n",
         {poll(5), poll(10), poll(11)},
         {"10: close"}},
        {"shots before a close are written first",
         "shot a.png\nclose\nshot b.png\n",
         {poll(0), poll(0)},
         {"0: shot a.png", "0: close"}},
        {"an empty script just closes", "", {poll(0), poll(1)}, {"0: close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player and target for each case, as a player keeps its place in the script and
        // cannot be played again.
        ScriptPlayer player(commandsOf(c.script));
        RecordingTarget target;
        for (const Step& step : c.steps) {
            target.nowMs = step.ms;
            if (step.op == Op::kPoll) {
                player.poll(step.ms, target);
            } else {
                // A flush writes the shots that are due and stops at the first input, so a case
                // can show that it neither plays that input nor uses up the step of the next poll.
                player.flushShots(step.ms, target);
            }
        }
        EXPECT_EQ(target.log, c.log) << "got:\n" << joined(target.log);
    }
}

TEST(ScriptPlayer, PassesEachShotItsLine) {
    ScriptPlayer player(commandsOf("# shots\nshot a.png\n\nshot b.png\n"));
    RecordingTarget target;
    player.poll(0, target);
    EXPECT_EQ(target.shotLines, (std::vector<int>{2, 4}));
}

TEST(ScriptPlayer, ReportsThePendingLineUntilFinished) {
    struct PendingStep {
        std::uint64_t pollMs;
        // This is 0 when only the implicit close is left, since that close stands on no line of
        // the script.
        int pendingLine;  // after the poll
        bool finished;
    };
    // Lines: 1 key, 3 click, 4 wait, 5 shot, 6 trailing wait before the implicit close.
    ScriptPlayer player(commandsOf("key 13\n\nclick 1 2\nwait 5\nshot a.png\nwait 100\n"));
    EXPECT_EQ(player.pendingLine(), 1);
    EXPECT_FALSE(player.finished());
    const PendingStep steps[] = {
        {0, 3, false},    // key
        {0, 3, false},    // click: move
        {0, 3, false},    // click: down
        {0, 5, false},    // click: up
        {4, 5, false},    // the shot is not due yet
        {5, 0, false},    // the shot; only the implicit close is left
        {104, 0, false},  // the close is not due yet
        {105, 0, true},   // the close
        {200, 0, true},
    };
    RecordingTarget target;
    for (const PendingStep& step : steps) {
        SCOPED_TRACE("after the poll at " + std::to_string(step.pollMs) + ", log:\n" +
                     joined(target.log));
        target.nowMs = step.pollMs;
        player.poll(step.pollMs, target);
        EXPECT_EQ(player.pendingLine(), step.pendingLine);
        EXPECT_EQ(player.finished(), step.finished);
    }
    // The poll at 200 came after the close, so this also shows that a finished player adds nothing
    // to the log.
    EXPECT_EQ(target.log.back(), "105: close");
}

TEST(ScriptPlayer, ExplicitCloseFinishesWithNothingPending) {
    ScriptPlayer player(commandsOf("close\nkey 13\n"));
    RecordingTarget target;
    player.poll(0, target);
    EXPECT_TRUE(player.finished());
    EXPECT_EQ(player.pendingLine(), 0);
}

}  // namespace
}  // namespace machine::input

namespace machine::input {
namespace {

// What the test hands a live script's feed, and what the player did with it.
struct FeedState {
    // Text not yet taken. A take empties it, so whatever the test puts here afterwards is new
    // text.
    std::string text;
    // Unlike the text and the error, this is not cleared by a take: once the test sets it, each
    // later take reports the end again.
    bool ended = false;
    std::optional<std::string> error;
    bool started = false;
    int takes = 0;
    std::vector<int> awaits;
    // Set by the feed's destructor, which is how a test sees that the player has let the feed go.
    bool destroyed = false;
};

// A live script's feed whose text the test gives.
class FakeFeed : public ScriptFeed {
public:
    explicit FakeFeed(std::shared_ptr<FeedState> state) : state_(std::move(state)) {}
    ~FakeFeed() override { state_->destroyed = true; }
    // The callback is dropped, because these tests poll the player themselves and need no notice
    // that text has come.
    void start(std::function<void()> /*arrived*/) override { state_->started = true; }
    Arrival take() override {
        ++state_->takes;
        // The exchange hands over the text and leaves an empty string in one step, so no line can
        // be given to the player twice.
        Arrival arrival{std::exchange(state_->text, {}), state_->ended, state_->error};
        // The error has been copied into the arrival by now, so clearing it here makes it reported
        // once.
        state_->error.reset();
        return arrival;
    }
    void await(int ms) override { state_->awaits.push_back(ms); }

private:
    // Shared and not a plain reference, so that the destructor can still write to the state and
    // the test can read it afterwards, whichever of them goes last.
    std::shared_ptr<FeedState> state_;
};

// The feed must stay declared before the player: members are initialised in the order of their
// declaration, and the player's initialiser copies the feed pointer.
struct LivePlayer {
    std::shared_ptr<FeedState> feed = std::make_shared<FeedState>();
    ScriptPlayer player{std::make_unique<FakeFeed>(feed), [] {}};
};

// Only kPoll calls the player. The others change what the feed will hand over, and the player
// learns of it at its next poll that takes text.
enum class LiveOp { kArrive, kEnd, kBreak, kPoll };
// Text is used by kArrive and kBreak, ms by kPoll; the helpers below fill in just the field their
// operation reads.
struct LiveStep {
    LiveOp op;
    std::string_view text = {};
    std::uint64_t ms = 0;
};
LiveStep arrive(std::string_view text) { return {LiveOp::kArrive, text}; }
LiveStep endOfText() { return {LiveOp::kEnd}; }
LiveStep readError(std::string_view message) { return {LiveOp::kBreak, message}; }
LiveStep at(std::uint64_t ms) { return {LiveOp::kPoll, {}, ms}; }

// A std::string and not a character array, so that the expected logs can join it to a literal with
// +.
const std::string kJump =
    "unknown command 'jump' (expected move, down, up, click, key, wait, shot or close)";

TEST(LiveScriptPlayer, PlaysLinesAsTheyArrive) {
    struct Case {
        const char* name;
        std::vector<LiveStep> steps;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"each line plays once it has arrived",
         {arrive("move 1 2\n"), at(0), at(1), at(2), arrive("key 13\n"), at(5), endOfText(), at(6)},
         {"0: move 1 2", "5: key 13", "6: close"}},
        {"a partial line waits for its line feed",
         {arrive("key 1"), at(0), at(1), arrive("3\nkey"), at(2), at(3)},
         {"2: key 13"}},
        {"a wait counts from the command before, however late the next line comes",
         {arrive("key 1\nwait 100\n"), at(0), at(10), arrive("key 2\n"), at(50), at(99), at(100)},
         {"0: key 1", "100: key 2"}},
        {"a line that comes after its wait has passed is due at once",
         {arrive("key 1\nwait 100\n"), at(0), at(300), arrive("key 2\n"), at(400)},
         {"0: key 1", "400: key 2"}},
        {"the end of the text closes, after the waits at its end",
         {arrive("key 1\nwait 10\n"), at(0), endOfText(), at(5), at(10)},
         {"0: key 1", "10: close"}},
        {"the end of the text ends a last line that had no line feed",
         {arrive("key 1"), at(0), endOfText(), at(1), at(2)},
         {"1: key 1", "2: close"}},
        {"shots that arrive are written before the next input",
         {arrive("move 1 2\n"), at(0), arrive("shot a.png\nshot b.png\nkey 9\n"), at(1)},
         {"0: move 1 2", "1: shot a.png", "1: shot b.png", "1: key 9"}},
        {"a malformed line ends the script when it arrives, before what waits to run",
         {arrive("key 1\nwait 1000\nkey 2\n"), at(0), arrive("key 3\njump\n"), at(1), at(2000),
          arrive("key 4\n"), endOfText(), at(2001)},
         {"0: key 1", "1: failed 5: " + kJump}},
        {"a malformed last line is said at the end of the text",
         {arrive("key 1\nmove 1"), at(0), endOfText(), at(1), at(2)},
         {"0: key 1", "1: failed 2: usage: move X Y"}},
        {"a text that cannot be read further ends the script",
         {arrive("key 1\n"), at(0), readError("cannot read the script: Input/output error"), at(1),
          at(2)},
         {"0: key 1", "1: failed 0: cannot read the script: Input/output error"}},
        {"nothing after a close runs, nor is read",
         {arrive("key 1\nclose\n"), at(0), at(1), arrive("key 2\n"), at(2)},
         {"0: key 1", "1: close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePlayer live;
        RecordingTarget target;
        for (const LiveStep& step : c.steps) {
            switch (step.op) {
                // Appended and not assigned, so that two arrivals with no poll between them would
                // reach the player as one piece.
                case LiveOp::kArrive: live.feed->text += step.text; break;
                case LiveOp::kEnd: live.feed->ended = true; break;
                case LiveOp::kBreak: live.feed->error = std::string(step.text); break;
                case LiveOp::kPoll:
                    target.nowMs = step.ms;
                    live.player.poll(step.ms, target);
                    break;
            }
        }
        EXPECT_EQ(target.log, c.log) << "got:\n" << joined(target.log);
    }
}

// While a live script has nothing to play it waits for text, not for time; once its text has
// ended, failed or been closed, its feed is let go, which stops the reading.
TEST(LiveScriptPlayer, WaitsForTextUntilTheScriptIsOver) {
    struct Case {
        const char* name;
        std::string_view last;  // the text that arrives after "wait 7\n"
        bool ended;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"the end of the text", "key 1\n", true, {"7: key 1", "8: close"}},
        {"a malformed line", "jump\n", false, {"2: failed 2: " + kJump}},
        {"a close", "close\n", false, {"7: close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePlayer live;
        RecordingTarget target;
        // Nothing has been polled yet, so it is the player's constructor that starts the feed.
        EXPECT_TRUE(live.feed->started);
        EXPECT_TRUE(live.player.waitingForText());
        EXPECT_FALSE(live.player.finished());
        // With no command queued there is no time to wait for, which is told apart from a command
        // due at 0 by the empty optional.
        EXPECT_EQ(live.player.nextDueMs(), std::nullopt);
        live.player.awaitText(500);
        EXPECT_EQ(live.feed->awaits, (std::vector<int>{500}));

        live.feed->text = "wait 7\n";
        live.player.poll(0, target);
        EXPECT_TRUE(live.player.waitingForText()) << "a wait alone is nothing to play";
        live.feed->text = std::string(c.last);
        live.feed->ended = c.ended;
        for (std::uint64_t ms = 2; ms < 20; ++ms) {
            target.nowMs = ms;
            live.player.poll(ms, target);
            // The malformed line has already failed at this first poll, so no command is queued
            // and the checks below do not apply to it. In the other two cases the log is still
            // empty, as their command is due at 7.
            if (ms == 2 && !target.log.empty()) continue;
            if (ms == 2) {
                // A command is queued: the player waits for its time, not for text.
                EXPECT_FALSE(live.player.waitingForText());
                EXPECT_EQ(live.player.nextDueMs(), std::optional<std::uint64_t>(7));
                EXPECT_EQ(live.player.pendingLine(), 2);
                // While a command is queued this must not reach the feed: the count stays at the
                // one wait made before the first poll.
                live.player.awaitText(500);
                EXPECT_EQ(live.feed->awaits.size(), 1u);
            }
        }
        EXPECT_EQ(target.log, c.log) << "got:\n" << joined(target.log);
        EXPECT_TRUE(live.player.finished());
        EXPECT_FALSE(live.player.waitingForText());
        EXPECT_EQ(live.player.pendingLine(), 0);
        EXPECT_TRUE(live.feed->destroyed);
        // The feed is gone by now, so the call has to do nothing rather than pass the wait on.
        live.player.awaitText(500);
        EXPECT_EQ(live.feed->awaits.size(), 1u);
    }
}

// A writer far ahead of the program is not read from while many of its commands wait, so that
// its pipe holds it back; the rest is taken once the program has caught up.
TEST(LiveScriptPlayer, TakesNoMoreTextWhileManyCommandsWait) {
    LivePlayer live;
    RecordingTarget target;
    // The <= makes this one command more than the limit, so that after the first poll has played
    // one, exactly kMaxQueuedCommands are still waiting.
    for (std::size_t i = 0; i <= kMaxQueuedCommands; ++i) live.feed->text += "key 1\n";
    live.player.poll(0, target);  // takes them all and plays one
    EXPECT_EQ(live.feed->takes, 1);
    live.feed->text = "jump\n";
    target.nowMs = 1;
    // With the queue still at the limit this poll takes nothing, and the bad line stays in the
    // feed. It plays one key, which brings the queue below the limit, and so the next poll takes
    // text again.
    live.player.poll(1, target);
    EXPECT_EQ(live.feed->takes, 1) << "taken with " << kMaxQueuedCommands << " commands waiting";
    EXPECT_EQ(target.log.back(), "1: key 1");
    target.nowMs = 2;
    live.player.poll(2, target);
    EXPECT_EQ(live.feed->takes, 2);
    EXPECT_EQ(target.log.back(),
              "2: failed " + std::to_string(kMaxQueuedCommands + 2) + ": " + kJump);
}

}  // namespace
}  // namespace machine::input
