// Which poll sees which input and when a poll may sleep, without a machine around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/input/input_pacer.h"

namespace {

using machine::input::InputEvent;
using machine::input::InputPacer;
using Poll = InputPacer::Poll;

InputEvent press() { return {InputEvent::Kind::kButton, 0, 0, 1, true, 0}; }
InputEvent release() { return {InputEvent::Kind::kButton, 0, 0, 1, false, 0}; }
InputEvent key(int code) { return {InputEvent::Kind::kKey, 0, 0, 0, false, code}; }
InputEvent move(int x) { return {InputEvent::Kind::kMove, x, 0, 0, false, 0}; }

// What a run of polls took: "m" or "k" for the poll, then each event it took ("P" press, "R"
// release, "M" move, the key's character), "." when it took nothing.
std::string run(InputPacer& pacer, const std::string& polls) {
    std::string seen;
    for (const char p : polls) {
        seen += p;
        bool any = false;
        pacer.take(p == 'm' ? Poll::kMouse : Poll::kKey, [&](const InputEvent& e) {
            any = true;
            switch (e.kind) {
                case InputEvent::Kind::kButton: seen += e.down ? 'P' : 'R'; break;
                case InputEvent::Kind::kMove: seen += 'M'; break;
                case InputEvent::Kind::kKey: seen += static_cast<char>(e.key); break;
            }
        });
        if (!any) seen += '.';
        seen += ' ';
    }
    return seen;
}

TEST(InputPacer, EachButtonChangeReachesAMousePollOfItsOwn) {
    const struct {
        const char* what;
        std::vector<InputEvent> arrived;
        const char* polls;
        const char* seen;
    } cases[] = {
        {"a tap: press and release together", {press(), release()}, "mm", "mP mR "},
        {"a dialog's wait: key polls between take no button",
         {press(), release()},
         "kmkm",
         "k. mP k. mR "},
        {"a move before the press comes with it", {move(5), press(), release()}, "mm", "mMP mR "},
        {"keys before a press go to a key poll",
         {key('a'), press(), key('b')},
         "kkmk",
         "ka k. mP kb "},
        {"a key after a press waits for it", {press(), key('b')}, "km", "k. mP "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InputPacer pacer;
        for (const auto& event : c.arrived) pacer.arrive(event);
        EXPECT_EQ(run(pacer, c.polls), c.seen);
    }
}

TEST(InputPacer, APollSleepsOnlyWhenNothingItCouldTakeWaitsAndTheLastPollBroughtNothing) {
    InputPacer pacer;
    const int idle = InputPacer::kIdleWaitMs;
    EXPECT_EQ(pacer.waitMs(Poll::kMouse, false, false), idle);
    pacer.beginPoll();
    pacer.arrive(press());
    pacer.endPoll();
    // Something came: the next poll only looks.
    pacer.beginPoll();
    EXPECT_EQ(pacer.waitMs(Poll::kKey, false, false), 0);
    pacer.endPoll();
    // A key poll cannot take the press: it may sleep. A mouse poll may not.
    EXPECT_EQ(pacer.waitMs(Poll::kKey, false, false), idle);
    EXPECT_EQ(pacer.waitMs(Poll::kMouse, false, false), 0);
    // Closing never waits; a script keeps polls coming.
    EXPECT_EQ(pacer.waitMs(Poll::kKey, true, false), 0);
    EXPECT_EQ(pacer.waitMs(Poll::kKey, false, true), InputPacer::kScriptPaceMs);
}

}  // namespace
