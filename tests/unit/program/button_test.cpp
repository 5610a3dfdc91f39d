// The push button: its two looks pixel for pixel, its colours, where it can be hit, the
// background it keeps while shown, and waiting for it to be pressed.
#include <gtest/gtest.h>

#include "host/process/close_gesture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/input/script.h"
#include "machine/machine.h"
#include "machine/memory/heap.h"
#include "machine/video/framebuffer.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/binding/machine_binding.h"
#include "program/ui/button.h"
#include "program/ui/mouse.h"
#include "support/frame_difference.h"

namespace {

using machine::video::Framebuffer;

// ---------------------------------------------------------------------------------------------
// Helpers

// A machine the program's calls go to, in graphics mode, with the pointer reset and shown.
struct Screen {
    explicit Screen(machine::MachineConfig config = {}) : m(std::move(config)), binding(m) {
        initgraph(nullptr, nullptr, "");
        mouse.reset();
        mouse.show();
    }
    machine::Machine m;
    platform::MachineBinding binding;
};

// Two backgrounds that differ at every pixel and use none of the colours 0, 7, 8 and 15.
std::uint8_t patternA(int x, int y) { return static_cast<std::uint8_t>((x + 2 * y) % 6 + 1); }
std::uint8_t patternB(int x, int y) { return static_cast<std::uint8_t>((x * 3 + y) % 6 + 9); }

void paint(Framebuffer& frame, std::uint8_t (*pattern)(int, int)) {
    for (int y = 0; y < pc::screen::kHeight; ++y) {
        for (int x = 0; x < pc::screen::kWidth; ++x) frame.set(x, y, pattern(x, y));
    }
}

std::unique_ptr<Framebuffer> painted(std::uint8_t (*pattern)(int, int)) {
    auto frame = std::make_unique<Framebuffer>();
    paint(*frame, pattern);
    return frame;
}

// Every setting the graphics calls report, as one line.
std::string settingsNow() {
    ViewportSettings view;
    getviewsettings(&view);
    FillSettings fill;
    getfillsettings(&fill);
    LineSettings line;
    getlinesettings(&line);
    TextSettings text;
    gettextsettings(&text);
    int aspectX = 0, aspectY = 0;
    getaspectratio(&aspectX, &aspectY);
    std::ostringstream out;
    out << "viewport " << view.left << "," << view.top << "," << view.right << "," << view.bottom
        << " clip " << view.clip << "; colour " << getcolor() << " on " << getbkcolor()
        << "; fill " << fill.pattern << "/" << fill.color << "; line " << line.style << "/"
        << line.pattern << "/" << line.thickness << "; text " << text.font << "/"
        << text.direction << "/" << text.charSize << " justify " << text.horizontal << ","
        << text.vertical << "; at " << getx() << "," << gety() << "; aspect " << aspectX << ":"
        << aspectY;
    return out.str();
}

// Drawing in screen coordinates, corners inclusive.
void fill(Framebuffer& f, int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) f.set(x, y, static_cast<std::uint8_t>(colour));
    }
}
void hLine(Framebuffer& f, int x1, int x2, int y, int colour) { fill(f, x1, y, x2, y, colour); }
void vLine(Framebuffer& f, int x, int y1, int y2, int colour) { fill(f, x, y1, x, y2, colour); }

// The text's ink in `colour` with its top-left corner at screen (x, y): the font's own drawing
// on a blank scratch machine, copied over.
void stampText(Framebuffer& f, int x, int y, const char* text, int colour) {
    auto scratch = std::make_unique<machine::Machine>();
    {
        platform::MachineBinding binding(*scratch);
        initgraph(nullptr, nullptr, "");
        setcolor(15);
        outtextxy(x, y, text);
    }
    for (int sy = 0; sy < pc::screen::kHeight; ++sy) {
        for (int sx = 0; sx < pc::screen::kWidth; ++sx) {
            if (scratch->frame().at(sx, sy) != 0) f.set(sx, sy, static_cast<std::uint8_t>(colour));
        }
    }
}

struct Colours {
    int face, shadow, light, text;
};
constexpr Colours kDefaultColours{7, 8, 15, 15};
constexpr int kBorder = 0;

// A button as placed on the screen: its top-left corner in screen coordinates, its size, its
// label and where the released label's top-left corner lands.
struct Placed {
    int x, y, width, height;
    const char* label;
    int labelX, labelY;
};

// The released look: the face, a border, a raised edge two pixels deep on the right and bottom
// and one on the left and top inside it, and the label over its shadow one pixel down-right.
void expectReleased(Framebuffer& f, const Placed& b, const Colours& c) {
    const int right = b.x + b.width - 1;
    const int bottom = b.y + b.height - 1;
    fill(f, b.x, b.y, right, bottom, c.face);
    hLine(f, b.x, right, b.y, kBorder);
    hLine(f, b.x, right, bottom, kBorder);
    vLine(f, b.x, b.y, bottom, kBorder);
    vLine(f, right, b.y, bottom, kBorder);
    // The raised edge on (x + 1, y + 1)-(right - 1, bottom - 1).
    const int l = b.x + 1, t = b.y + 1, r = right - 1, u = bottom - 1;
    vLine(f, r, t, u, c.shadow);
    vLine(f, r - 1, t + 1, u, c.shadow);
    hLine(f, l, r, u, c.shadow);
    hLine(f, l + 1, r, u - 1, c.shadow);
    vLine(f, l, t, u - 1, c.light);
    hLine(f, l, r - 1, t, c.light);
    if (b.label) {
        stampText(f, b.labelX + 1, b.labelY + 1, b.label, c.shadow);
        stampText(f, b.labelX, b.labelY, b.label, c.text);
    }
}

// The pressed look: the border doubled on the top and left, a one-pixel raised edge inside,
// and the label one pixel further right and down.
void expectPressed(Framebuffer& f, const Placed& b, const Colours& c) {
    const int right = b.x + b.width - 1;
    const int bottom = b.y + b.height - 1;
    fill(f, b.x, b.y, right, bottom, c.face);
    hLine(f, b.x, right, b.y, kBorder);
    hLine(f, b.x, right, b.y + 1, kBorder);
    hLine(f, b.x, right, bottom, kBorder);
    vLine(f, b.x, b.y, bottom, kBorder);
    vLine(f, b.x + 1, b.y, bottom, kBorder);
    vLine(f, right, b.y, bottom, kBorder);
    // The raised edge on (x + 2, y + 2)-(right - 1, bottom - 1).
    const int l = b.x + 2, t = b.y + 2, r = right - 1, u = bottom - 1;
    vLine(f, r, t, u, c.shadow);
    hLine(f, l, r, u, c.shadow);
    vLine(f, l, t, u - 1, c.light);
    hLine(f, l, r - 1, t, c.light);
    if (b.label) {
        stampText(f, b.labelX + 2, b.labelY + 2, b.label, c.shadow);
        stampText(f, b.labelX + 1, b.labelY + 1, b.label, c.text);
    }
}

// A client area as the program's dialogs have one, and a default-size button in it.
constexpr ViewportSettings kClientArea{149, 163, 630, 470, 1};
void enterClientArea() {
    setviewport(kClientArea.left, kClientArea.top, kClientArea.right, kClientArea.bottom,
                kClientArea.clip);
}
// A 40 x 17 button at (290, 140) in the client area, labelled "OK" (centred: 12 and 4 in).
constexpr Placed kOkInClientArea{439, 303, 40, 17, "OK", 451, 307};

// ---------------------------------------------------------------------------------------------
// Drawing

// Both looks of a 75 x 19 button with an eight-character label, on the whole screen and in a
// client area, against a caller's settings that differ from every one the button uses.
TEST(Button, DrawsBothLooksExactlyAndLeavesTheCallersSettings) {
    const struct {
        const char* name;
        ViewportSettings viewport;
        int x, y;  // relative to the viewport
    } cases[] = {
        {"whole screen", {0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, 1}, 200, 150},
        {"client area", kClientArea, 20, 31},
    };
    Screen s;
    for (const auto& c : cases) {
        const int sx = c.viewport.left + c.x;
        const int sy = c.viewport.top + c.y;
        const Placed placed{sx, sy, 75, 19, "Continue", sx + 5, sy + 5};
        for (const bool pressedLook : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pressedLook ? ", pressed" : ", released"));
            Button b(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), 75, 19);
            b.setLabel("Continue");
            paint(s.m.frame(), patternA);
            setviewport(c.viewport.left, c.viewport.top, c.viewport.right, c.viewport.bottom,
                        c.viewport.clip);
            setcolor(4);
            setbkcolor(3);
            setfillstyle(0, 12);  // the empty pattern fills in the background colour
            setlinestyle(1, 0x0F0F, 3);
            settextstyle(0, 0, 3);
            settextjustify(1, 1);
            moveto(11, 12);
            setaspectratio(7000, 9000);
            const std::string before = settingsNow();

            if (pressedLook) {
                b.drawPressed();
            } else {
                b.drawReleased();
            }

            auto expected = painted(patternA);
            if (pressedLook) {
                expectPressed(*expected, placed, kDefaultColours);
            } else {
                expectReleased(*expected, placed, kDefaultColours);
            }
            EXPECT_EQ(test::frameDifference(s.m.frame(), *expected), "");
            EXPECT_EQ(settingsNow(), before);
            EXPECT_EQ(s.m.mouseDriver().counter(), 0) << "hides and shows of the pointer unmatched";
        }
    }
}

// The text colour follows the face when given as -1, or when it was the face colour until
// then; otherwise it is the one given. Seen in the label's colour.
TEST(Button, TextColourFollowsTheFaceWhenAskedOrWhenItMatchedIt) {
    const struct {
        const char* name;
        std::vector<std::array<int, 4>> calls;  // face, shadow, light, text
        Colours expected;
    } cases[] = {
        {"the defaults", {}, kDefaultColours},
        {"a text colour of its own", {{1, 8, 9, 14}}, {1, 8, 9, 14}},
        {"-1: the face's", {{1, 8, 9, -1}}, {1, 8, 9, 1}},
        {"black text", {{15, 8, 7, 0}}, {15, 8, 7, 0}},
        {"judged against the old face, not the new one", {{15, 8, 7, 2}}, {15, 8, 7, 2}},
        {"text that was the face follows it", {{4, 8, 12, 4}, {2, 8, 10, 14}}, {2, 8, 10, 2}},
        {"text set to the face stays with it", {{7, 8, 15, 7}, {1, 0, 9, 14}}, {1, 0, 9, 1}},
        {"text follows the face through several changes",
         {{3, 0, 11, -1}, {5, 0, 13, 14}, {6, 8, 14, 10}},
         {6, 8, 14, 6}},
        {"a colour of its own kept apart from the face", {{1, 8, 9, 14}, {2, 8, 10, 12}},
         {2, 8, 10, 12}},
    };
    Screen s;
    const Placed placed{200, 150, 75, 19, "Continue", 205, 155};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Button b(200, 150, 75, 19);
        b.setLabel("Continue");
        for (const auto& call : c.calls) {
            b.setColors(static_cast<std::int16_t>(call[0]), static_cast<std::int16_t>(call[1]),
                        static_cast<std::int16_t>(call[2]), static_cast<std::int16_t>(call[3]));
        }
        paint(s.m.frame(), patternA);
        b.drawReleased();
        auto expected = painted(patternA);
        expectReleased(*expected, placed, c.expected);
        EXPECT_EQ(test::frameDifference(s.m.frame(), *expected), "");
    }
}

// ---------------------------------------------------------------------------------------------
// Hitting

TEST(Button, IsHitOnItsPixelsAsPlacedInTheViewport) {
    const ViewportSettings screen{0, 0, pc::screen::kWidth - 1, pc::screen::kHeight - 1, 1};
    const struct {
        ViewportSettings viewport;
        int x, y, width, height;
        int px, py;  // screen coordinates
        bool hit;
    } cases[] = {
        {screen, 10, 20, 40, 17, 10, 20, true},
        {screen, 10, 20, 40, 17, 49, 36, true},
        {screen, 10, 20, 40, 17, 49, 20, true},
        {screen, 10, 20, 40, 17, 10, 36, true},
        {screen, 10, 20, 40, 17, 50, 20, false},
        {screen, 10, 20, 40, 17, 10, 37, false},
        {screen, 10, 20, 40, 17, 9, 20, false},
        {screen, 10, 20, 40, 17, 10, 19, false},
        {screen, 10, 20, 75, 19, 84, 38, true},
        {screen, 10, 20, 75, 19, 85, 38, false},
        {screen, 10, 20, 75, 19, 84, 39, false},
        {kClientArea, 290, 140, 40, 17, 439, 303, true},
        {kClientArea, 290, 140, 40, 17, 478, 319, true},
        {kClientArea, 290, 140, 40, 17, 479, 319, false},
        {kClientArea, 290, 140, 40, 17, 478, 320, false},
        {kClientArea, 290, 140, 40, 17, 438, 303, false},
        {kClientArea, 290, 140, 40, 17, 439, 302, false},
        {kClientArea, 290, 140, 40, 17, 290, 140, false},  // its own coordinates, not the screen's
        {kClientArea, 290, 140, 40, 17, 300, 150, false},
    };
    Screen s;
    for (const auto& c : cases) {
        setviewport(c.viewport.left, c.viewport.top, c.viewport.right, c.viewport.bottom,
                    c.viewport.clip);
        Button b(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y),
                 static_cast<std::int16_t>(c.width), static_cast<std::int16_t>(c.height));
        EXPECT_EQ(b.hit(static_cast<std::int16_t>(c.px), static_cast<std::int16_t>(c.py)),
                  c.hit ? 1 : 0)
            << c.width << " x " << c.height << " at (" << c.x << "," << c.y << ") in viewport "
            << c.viewport.left << "," << c.viewport.top << ", point (" << c.px << "," << c.py
            << ")";
    }
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding

// The screen a 40 x 17 button in the client area covered, put back from `under` onto `rest`.
std::unique_ptr<Framebuffer> withButtonAreaFrom(std::uint8_t (*rest)(int, int),
                                                std::uint8_t (*under)(int, int)) {
    auto frame = painted(rest);
    const Placed& b = kOkInClientArea;
    for (int y = b.y; y < b.y + b.height; ++y) {
        for (int x = b.x; x < b.x + b.width; ++x) frame->set(x, y, under(x, y));
    }
    return frame;
}

TEST(Button, KeepsTheBackgroundFromItsFirstShowUntilHidden) {
    Screen s;
    auto& heap = s.m.heap();
    enterClientArea();
    paint(s.m.frame(), patternA);
    Button b;
    b.setPosition(290, 140);
    b.setLabel("OK");

    b.hide();  // never shown: nothing to put back
    EXPECT_EQ(test::frameDifference(s.m.frame(), *painted(patternA)), "") << "hide before any show";

    b.show();
    auto released = painted(patternA);
    expectReleased(*released, kOkInClientArea, kDefaultColours);
    EXPECT_EQ(test::frameDifference(s.m.frame(), *released), "") << "first show";
    EXPECT_EQ(heap.blocksInUse(), 1u);

    b.hide();
    EXPECT_EQ(test::frameDifference(s.m.frame(), *painted(patternA)), "") << "hide after one show";
    EXPECT_EQ(heap.blocksInUse(), 0u);
    EXPECT_EQ(heap.bytesInUse(), 0u);

    // Shown again, the screen under it changes and it is shown once more: what it keeps is
    // what it covered at the first of those shows.
    b.show();
    paint(s.m.frame(), patternB);
    b.drawPressed();
    b.show();  // draws the look it was last drawn in
    EXPECT_EQ(heap.blocksInUse(), 1u) << "a second show saved again";
    auto pressed = painted(patternB);
    expectPressed(*pressed, kOkInClientArea, kDefaultColours);
    EXPECT_EQ(test::frameDifference(s.m.frame(), *pressed), "") << "second show";

    b.hide();
    EXPECT_EQ(test::frameDifference(s.m.frame(), *withButtonAreaFrom(patternB, patternA)), "")
        << "hide after two shows";
    EXPECT_EQ(heap.blocksInUse(), 0u);
    b.hide();
    EXPECT_EQ(test::frameDifference(s.m.frame(), *withButtonAreaFrom(patternB, patternA)), "")
        << "a second hide";
    EXPECT_EQ(s.m.mouseDriver().counter(), 0) << "hides and shows of the pointer unmatched";

    // A button that goes away while shown gives its saved background back but leaves the
    // screen alone.
    {
        Button shown;
        shown.setPosition(290, 140);
        shown.setLabel("OK");
        paint(s.m.frame(), patternA);
        shown.show();
        EXPECT_EQ(heap.blocksInUse(), 1u);
    }
    EXPECT_EQ(heap.blocksInUse(), 0u);
    EXPECT_EQ(test::frameDifference(s.m.frame(), *released), "") << "after the button went away";
}

TEST(Button, WithoutMemoryForTheBackgroundIsDrawnAndSavesAtTheNextShow) {
    Screen s;
    auto& heap = s.m.heap();
    enterClientArea();
    Button b;
    b.setPosition(290, 140);
    b.setLabel("OK");

    heap.setLimit(0);
    paint(s.m.frame(), patternA);
    b.show();
    auto released = painted(patternA);
    expectReleased(*released, kOkInClientArea, kDefaultColours);
    EXPECT_EQ(test::frameDifference(s.m.frame(), *released), "") << "show without memory";
    EXPECT_EQ(heap.blocksInUse(), 0u);
    b.hide();
    EXPECT_EQ(test::frameDifference(s.m.frame(), *released), "") << "hide with nothing saved";

    heap.setLimit(machine::memory::Heap::kUnlimited);
    paint(s.m.frame(), patternB);
    b.show();
    EXPECT_EQ(heap.blocksInUse(), 1u);
    b.hide();
    EXPECT_EQ(test::frameDifference(s.m.frame(), *painted(patternB)), "") << "hide after a saving show";
    EXPECT_EQ(heap.blocksInUse(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Flashing and waiting

TEST(Button, FlashEndsReleasedAfterAHundredAndFiftyMilliseconds) {
    Screen s;
    Button b(200, 150, 75, 19);
    b.setLabel("Continue");
    paint(s.m.frame(), patternA);
    b.drawPressed();
    const std::uint64_t start = s.m.clock().nowMs();
    b.flash();
    EXPECT_EQ(s.m.clock().nowMs() - start, 150u);
    auto released = painted(patternA);
    expectReleased(*released, {200, 150, 75, 19, "Continue", 205, 155}, kDefaultColours);
    EXPECT_EQ(test::frameDifference(s.m.frame(), *released), "");
}

// Each script leads to the event that should end the wait and then types 'B' (66), with
// nothing after it for a long time. What ended the wait shows in whether the left button was
// still down, and in the keys that arrive after it: only the 'B' when the wait took every key
// up to its end, more when it ended early.
TEST(Button, WaitForEndsOnItsKeyOrALeftPressOnTheButton) {
    const struct {
        const char* name;
        int key;
        const char* script;
        bool leftHeldAtTheEnd;
    } cases[] = {
        {"Enter", 13, "key 13\nwait 10\nkey 66\n", false},
        {"other keys are read and dropped", 13,
         "key 65\nwait 10\nkey 27\nwait 10\nkey 32\nwait 10\nkey 13\nwait 10\nkey 66\n", false},
        {"the key asked for, not Enter", 27, "key 13\nwait 10\nkey 27\nwait 10\nkey 66\n", false},
        {"a press on the top-left pixel, before its release", 13,
         "click 439 303\nwait 10\nkey 66\n", true},
        {"a press on the bottom-right pixel", 13, "click 478 319\nwait 10\nkey 66\n", true},
        {"a press just right of it", 13, "click 479 303\nwait 10\nkey 13\nwait 10\nkey 66\n",
         false},
        {"a press just below it", 13, "click 439 320\nwait 10\nkey 13\nwait 10\nkey 66\n",
         false},
        {"a press at its own coordinates rather than the screen's", 13,
         "click 290 140\nwait 10\nkey 13\nwait 10\nkey 66\n", false},
        {"a right press on it", 13, "click 450 310 right\nwait 10\nkey 13\nwait 10\nkey 66\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine::MachineConfig config;
        config.closeGesture = host::kProgramCloseGesture;
        const auto script = machine::input::parseScript(std::string(c.script) + "wait 100000\n");
        ASSERT_FALSE(script.error.has_value()) << script.error->message;
        config.script = script.commands;
        Screen s(std::move(config));
        enterClientArea();
        Button b;
        b.setPosition(290, 140);
        b.setLabel("OK");
        paint(s.m.frame(), patternA);
        b.drawPressed();

        b.waitFor(static_cast<std::int16_t>(c.key));

        EXPECT_EQ((s.m.mouseDriver().buttons() & 1) != 0, c.leftHeldAtTheEnd);
        EXPECT_FALSE(s.m.closing()) << "the script ran out";
        auto released = painted(patternA);
        expectReleased(*released, kOkInClientArea, kDefaultColours);
        EXPECT_EQ(test::frameDifference(s.m.frame(), *released), "") << "not left released";

        std::vector<int> later;
        for (int poll = 0; poll < 200; ++poll) {
            if (keyWaiting()) later.push_back(readKey());
        }
        EXPECT_EQ(later, std::vector<int>{66}) << "keys after the wait";
    }
}

}  // namespace
