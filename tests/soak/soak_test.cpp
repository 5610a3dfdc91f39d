// Long runs of random mouse and keyboard input through the built program, headless. The Program
// Changes it sends must be, byte for byte, those that a small model of its event loop predicts
// for the same input, and it must end as it always does: status 0 and both banners.
//
// The model is exact because headless runs are: with no `wait` in a script, every poll of the
// mouse or the keyboard takes exactly one input step (a click is three), delays and flashes do
// not poll, and when the script is over the machine closes the program with input of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine/input/keyboard_buffer.h"
#include "pc/keys.h"
#include "pc/mouse_calls.h"
#include "pc/screen.h"
#include "support/banners.h"
#include "support/files.h"
#include "support/main_screen_layout.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test::kExitBanner;
using test::kStartBanner;

const std::string kScriptName = "input.txt";

using pc::key::kEnter;
using pc::key::kEscape;
using pc::mouse::button::kLeft;
using pc::mouse::button::kMiddle;
using pc::mouse::button::kRight;
// The machine's type-ahead buffer holds this many keys; one typed while it is full is lost.
constexpr std::size_t kKeyboardCapacity = machine::input::KeyboardBuffer::kCapacity;

struct Point {
    int x = 0, y = 0;
};

// Where the main screen's buttons are, and OK in the information window.
namespace layout = test::layout;
using layout::Rect;
constexpr Rect kOk = layout::kProgramInfoOk;

bool inside(const Rect& r, Point p) { return r.contains(p.x, p.y); }

// One input step as a poll takes it.
struct Step {
    enum class Kind { kMove, kDown, kUp, kKey, kClose };
    Kind kind = Kind::kClose;
    Point at;                // kMove
    int value = 0;           // the button bit (kDown, kUp) or the key code (kKey)
    int line = 0;            // the script line it comes from; 0 for the close ending every script
    bool clickRest = false;  // the press or release of a click, after its move
};

struct Script {
    std::vector<std::string> lines;  // line n of the file is lines[n - 1]
    std::vector<Step> steps;         // ends with the close

    std::string text() const {
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        return all;
    }
};

// Random commands, biased towards the places and keys the program reacts to. Without quitting,
// the pointer never rests on Exit and Escape is never typed, so the run lasts until the script
// is over.
class ScriptMaker {
public:
    ScriptMaker(std::uint32_t start, bool mayQuit) : random_(start), mayQuit_(mayQuit) {}

    Script make(int commands) {
        Script script;
        while (static_cast<int>(script.lines.size()) < commands) add(script, commands);
        script.steps.push_back({});
        return script;
    }

private:
    using Kind = Step::Kind;

    // The engine's own numbers, whose sequence the standard fixes, so that a starting number
    // makes the same script with any standard library (the distributions are left to each
    // library).
    int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    void add(Script& script, int commands) {
        const int pick = below(100);
        if (pick < 35) {
            const Point p = position();
            const int b = button();
            addLine(script, "click " + coordinates(p) + buttonName(b),
                    {{Kind::kMove, p}, {Kind::kDown, {}, b, 0, true}, {Kind::kUp, {}, b, 0, true}});
        } else if (pick < 50) {
            const Point p = position();
            addLine(script, "move " + coordinates(p), {{Kind::kMove, p}});
        } else if (pick < 80) {
            const bool down = pick < 65;
            const int b = button();
            addLine(script, (down ? "down" : "up") + buttonName(b),
                    {{down ? Kind::kDown : Kind::kUp, {}, b}});
        } else if (pick < 96) {
            addKey(script, key());
        } else {
            // Typing ahead: a run of printable keys, often ending in Enter, that can fill the
            // keyboard buffer.
            const int left = commands - static_cast<int>(script.lines.size());
            const int count = std::min(5 + below(26), left);
            for (int i = 0; i < count; ++i) {
                addKey(script, i == count - 1 && below(2) ? kEnter : ' ' + below(95));
            }
        }
    }

    void addKey(Script& script, int code) {
        addLine(script, "key " + std::to_string(code), {{Kind::kKey, {}, code}});
    }

    // One line of the script and the steps it makes.
    static void addLine(Script& script, std::string text, std::initializer_list<Step> steps) {
        script.lines.push_back(std::move(text));
        for (Step step : steps) {
            step.line = static_cast<int>(script.lines.size());
            script.steps.push_back(step);
        }
    }

    Point somewhereIn(Rect r) { return {r.x + below(r.width), r.y + below(r.height)}; }

    // On an edge of r or one pixel outside it, where a miscounted pixel shows.
    Point nearEdge(Rect r) {
        const int xs[] = {r.x - 1, r.x, r.x + r.width - 1, r.x + r.width};
        const int ys[] = {r.y - 1, r.y, r.y + r.height - 1, r.y + r.height};
        const Point p = below(2) ? Point{xs[below(4)], r.y + below(r.height)}
                                 : Point{r.x + below(r.width), ys[below(4)]};
        return {std::clamp(p.x, 0, pc::screen::kMaxX), std::clamp(p.y, 0, pc::screen::kMaxY)};
    }

    Rect target() {
        const int pick = below(40);
        if (pick < 8) return layout::channelButton(below(layout::kChannelButtons));
        if (pick < 16) return layout::instrumentButton(below(layout::kInstruments));
        if (pick < 22) return layout::kInfo;
        return pick < 36 ? kOk : layout::kExit;
    }

    Point position() {
        for (;;) {
            const int pick = below(1000);
            Point p;
            if (pick < 200) {
                p = somewhereIn(layout::channelButton(below(layout::kChannelButtons)));
            } else if (pick < 450) {
                p = somewhereIn(layout::instrumentButton(below(layout::kInstruments)));
            } else if (pick < 530) {
                p = somewhereIn(layout::kInfo);
            } else if (pick < 650) {
                p = somewhereIn(kOk);
            } else if (pick < 850) {
                p = nearEdge(target());
            } else if (pick < 999) {
                p = {below(pc::screen::kWidth), below(pc::screen::kHeight)};
            } else {
                p = somewhereIn(layout::kExit);
            }
            if (mayQuit_ || !inside(layout::kExit, p)) return p;
        }
    }

    int button() {
        const int pick = below(10);
        return pick < 7 ? kLeft : pick < 9 ? kRight : kMiddle;
    }

    // The left button is named only now and then, as it is the default.
    std::string buttonName(int b) {
        if (b == kLeft && below(2)) return "";
        return b == kLeft ? " left" : b == kRight ? " right" : " middle";
    }

    int key() {
        const int pick = below(1000);
        if (pick < 200) return kEnter;
        if (mayQuit_ && pick < 203) return kEscape;
        for (;;) {
            const int code = 1 + below(255);
            if (code != kEscape) return code;
        }
    }

    static std::string coordinates(Point p) {
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }

    std::mt19937 random_;
    bool mayQuit_;
};

// The machine taking a script's steps at the program's polls and closing the program after
// them, and the program's event loop over that input.
class Model {
public:
    struct Sent {
        int status, program;
        int line;  // of the release it answers
    };

    explicit Model(const std::vector<Step>& steps) : steps_(steps) { mainScreen(); }

    const std::vector<Sent>& sent() const { return sent_; }
    std::string midi() const {
        std::string bytes;
        for (const Sent& s : sent_) {
            bytes += {static_cast<char>(s.status), static_cast<char>(s.program)};
        }
        return bytes;
    }
    // What the machine says on stderr about the script line the program ended before or in.
    std::string unfinishedReport() const {
        if (next_ == steps_.size() || steps_[next_].kind == Step::Kind::kClose) return "";
        const Step& step = steps_[next_];
        return "korvatun: " + kScriptName + ":" + std::to_string(step.line) +
               (step.clickRest ? ": cut short: the program ended during this click\n"
                               : ": not run: the program ended before this line\n");
    }
    int linesRun() const { return lastLine_; }

private:
    struct MouseStatus {
        Point at;
        int buttons;
    };

    // The machine: at each poll, until closing, the next step takes effect.
    void poll() {
        if (closing_ || next_ == steps_.size()) return;
        const Step& step = steps_[next_++];
        if (step.line > 0) lastLine_ = step.line;
        switch (step.kind) {
            case Step::Kind::kMove: pointer_ = step.at; break;
            case Step::Kind::kDown: buttons_ |= step.value; break;
            case Step::Kind::kUp: buttons_ &= ~step.value; break;
            case Step::Kind::kKey:
                if (keys_.size() < kKeyboardCapacity) keys_.push_back(step.value);
                break;
            case Step::Kind::kClose:
                closing_ = true;
                keys_.clear();
                lastPollReleased_ = false;
                break;
        }
    }
    // While closing, each status call flips the left button (and lets go of the others).
    MouseStatus mouseStatus() {
        poll();
        if (closing_) {
            const bool press = !(buttons_ & kLeft);
            buttons_ = press ? kLeft : 0;
            lastPollReleased_ = !press;
        }
        return {pointer_, buttons_};
    }
    // While closing, an empty keyboard gets Escape right after a release and Enter otherwise.
    bool keyWaiting() {
        poll();
        if (closing_ && keys_.empty()) keys_.push_back(lastPollReleased_ ? kEscape : kEnter);
        lastPollReleased_ = false;
        return !keys_.empty();
    }
    int readKey() {
        while (keys_.empty()) keyWaiting();
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }

    // The program: a left release acts where it happens; after one not over Exit, a waiting key
    // is read, and Escape quits.
    void mainScreen() {
        int selected = 0;  // channel 2
        for (;;) {
            MouseStatus status = mouseStatus();
            if (!(status.buttons & kLeft)) continue;
            while (status.buttons & kLeft) status = mouseStatus();
            const Point at = status.at;
            const int releaseLine = lastLine_;
            if (inside(layout::kExit, at) || (keyWaiting() && readKey() == kEscape)) return;
            if (inside(layout::kInfo, at)) {
                programInfo();
                continue;
            }
            if (const auto i = find(layout::channelButton, layout::kChannelButtons, at)) {
                selected = *i;
                continue;
            }
            if (const auto j = find(layout::instrumentButton, layout::kInstruments, at)) {
                sent_.push_back({0xC1 + selected, *j, releaseLine});
            }
        }
    }
    // The information window: Enter, or the left button down over OK, ends it; other keys are
    // dropped.
    void programInfo() {
        for (;;) {
            if (keyWaiting() && readKey() == kEnter) return;
            const MouseStatus status = mouseStatus();
            if ((status.buttons & kLeft) && inside(kOk, status.at)) return;
        }
    }
    static std::optional<int> find(Rect (*place)(int), int count, Point at) {
        for (int i = 0; i < count; ++i) {
            if (inside(place(i), at)) return i;
        }
        return std::nullopt;
    }

    const std::vector<Step>& steps_;
    std::size_t next_ = 0;
    int lastLine_ = 0;
    bool closing_ = false;
    bool lastPollReleased_ = false;
    Point pointer_;  // the mouse driver starts at the top-left corner
    int buttons_ = 0;
    std::deque<int> keys_;
    std::vector<Sent> sent_;
};

std::string hex(const std::string& bytes, std::size_t from, std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(bytes[i]));
        text += digits;
    }
    return text.empty() ? "(nothing)" : text;
}

// Where the bytes first differ, and the script lines since the last Program Change the program
// and the model agree on, up to the one the model expects there.
std::string describeDifference(const std::string& expected, const std::string& actual,
                               const Model& model, const Script& script) {
    std::size_t offset = 0;
    const std::size_t common = std::min(expected.size(), actual.size());
    while (offset < common && expected[offset] == actual[offset]) ++offset;
    const auto& sent = model.sent();
    const std::size_t index = offset / 2;
    const int agreed = index > 0 ? sent[index - 1].line : 1;
    const int line = index < sent.size() ? sent[index].line : model.linesRun();
    const int first = std::max(agreed, line - 30);
    const int last = std::min(static_cast<int>(script.lines.size()), line + 3);
    std::string text = "the Program Changes differ from byte " + std::to_string(offset) + " (" +
                       std::to_string(expected.size()) + " bytes expected, " +
                       std::to_string(actual.size()) +
                       " sent)\n  expected from there: " + hex(expected, index * 2, 8) +
                       "\n  sent from there:     " + hex(actual, index * 2, 8) +
                       "\n  script lines " + std::to_string(first) + "-" + std::to_string(last) +
                       " (> the line the model sends it at):\n";
    for (int n = first; n <= last; ++n) {
        text += (n == line ? "  > " : "    ") + std::to_string(n) + ": " + script.lines[n - 1];
        text += "\n";
    }
    return text;
}

class SoakTest : public ::testing::Test {
protected:
    // Runs the script and compares everything the model predicts.
    void play(const Script& script, const std::string& what) {
        SCOPED_TRACE(what);
        test::writeFile(dir_ + "/" + kScriptName, script.text());
        const test::ProgramRun run = test::runProgram(KORVATUN_EXECUTABLE,
                                                      {{"KORVATUN_DISPLAY", "headless"},
                                                       {"KORVATUN_MIDI", "file:midi.bin"},
                                                       {"KORVATUN_SCRIPT", kScriptName}},
                                                      dir_);
        const std::string midi = test::readFile(dir_ + "/midi.bin");
        const Model model(script.steps);

        EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
        EXPECT_EQ(run.out, kStartBanner + kExitBanner);
        EXPECT_EQ(run.err, "korvatun: MIDI: opened 'midi.bin'\n" + model.unfinishedReport())
            << "the model ran to line " << model.linesRun();
        if (midi != model.midi()) {
            ADD_FAILURE() << describeDifference(model.midi(), midi, model, script);
        }
        if (HasFailure()) keep_ = true;
    }

    void TearDown() override {
        if (keep_) {
            folder_.keep();
            std::printf("the last script and its output are kept in %s\n", dir_.c_str());
        }
    }

    test::TempDir folder_;
    const std::string dir_ = folder_.path();
    bool keep_ = false;
};

TEST_F(SoakTest, TenThousandCommandsWithoutQuitting) {
    constexpr std::uint32_t kStart = 20240611;
    SCOPED_TRACE("generator started at " + std::to_string(kStart));
    ScriptMaker maker(kStart, false);
    play(maker.make(10'000), "one script of 10000 commands");
}

// Exit and Escape come now and then: about half the runs end on their own, over Exit or with
// Escape, between lines or during a click, and the others are closed at the end of the script.
TEST_F(SoakTest, ShortRunsThatQuitOnTheirOwn) {
    constexpr std::uint32_t kStart = 19940312;
    SCOPED_TRACE("generator started at " + std::to_string(kStart));
    ScriptMaker maker(kStart, true);
    for (int run = 1; run <= 20; ++run) {
        play(maker.make(500), "script " + std::to_string(run) + " of 20, 500 commands each");
        if (HasFailure()) return;
    }
}

}  // namespace
