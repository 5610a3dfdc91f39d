// The push button: its two looks pixel for pixel, its colours, where it can be hit, the
// background it keeps while shown, and waiting for it to be pressed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/memory/heap.h"
#include "pc/keys.h"
#include "pc/mouse_calls.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "program/ui/button.h"
#include "program/ui/mouse.h"
#include "support/frame_difference.h"
#include "support/reference_screen.h"
#include "support/scripted_machine.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Helpers

using test::ReferenceScreen;

// A scripted machine the program's calls go to, in graphics mode, with the program's pointer
// reset and shown, as the program's screens have it.
struct Screen {
    Screen() : scripted({.bound = true}) { showPointer(); }
    explicit Screen(const std::string& script) : scripted(script, {.bound = true}) {
        showPointer();
    }
    static void showPointer() {
        mouse.reset();
        mouse.show();
    }
    test::ScriptedMachine scripted;
    machine::Machine& m = scripted.machine();
};

// Two backgrounds that differ at every pixel and use none of the colours 0, 7, 8 and 15.
int patternA(int x, int y) { return (x + 2 * y) % 6 + 1; }
int patternB(int x, int y) { return (x * 3 + y) % 6 + 9; }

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
        << " clip " << view.clip << "; colour " << getcolor() << " on " << getbkcolor() << "; fill "
        << fill.pattern << "/" << fill.color << "; line " << line.style << "/" << line.pattern
        << "/" << line.thickness << "; text " << text.font << "/" << text.direction << "/"
        << text.charSize << " justify " << text.horizontal << "," << text.vertical << "; at "
        << getx() << "," << gety() << "; aspect " << aspectX << ":" << aspectY;
    return out.str();
}

constexpr ReferenceScreen::ButtonLook kDefaultLook{};

// A button as placed on the screen: its top-left corner in screen coordinates, its size, its
// label and where the released label's top-left corner lands.
struct Placed {
    int x, y, width, height;
    const char* label;
    int labelX, labelY;
};

// `background` with the button on it in one of its looks. Released: the face, a border, a
// raised edge two pixels deep on the right and bottom and one on the left and top inside it,
// and the label over its shadow one pixel down-right. Pressed: the border doubled on the top
// and left, a one-pixel raised edge inside, and the label one pixel further right and down.
ReferenceScreen withButton(ReferenceScreen::Pattern background, const Placed& b,
                           const ReferenceScreen::ButtonLook& look, bool pressed) {
    auto screen = ReferenceScreen::painted(background);
    screen.buttonFace(b.x, b.y, b.width, b.height, look, pressed);
    if (b.label) screen.buttonLabel(b.labelX, b.labelY, b.label, look, pressed);
    return screen;
}

// A client area as the program's dialogs have one, and a default-size button in it.
constexpr ViewportSettings kClientArea{149, 163, 630, 470, 1};
void enterClientArea() {
    setviewport(kClientArea.left, kClientArea.top, kClientArea.right, kClientArea.bottom,
                kClientArea.clip);
}
// A 40 x 17 button at (290, 140) in the client area, labelled "OK" (centred: 12 and 4 in).
constexpr Placed kOkInClientArea{439, 303, 40, 17, "OK", 451, 307};
// Makes `b` that button: at (290, 140), labelled "OK", of the default size.
void placeOk(Button& b) {
    b.setPosition(290, 140);
    b.setLabel("OK");
}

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
            ReferenceScreen::painted(patternA).copyTo(s.m.frame());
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

            const auto expected = withButton(patternA, placed, kDefaultLook, pressedLook);
            EXPECT_EQ(test::differences(s.m.frame(), expected.pixels()), "");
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
        ReferenceScreen::ButtonLook expected;
    } cases[] = {
        {"the defaults", {}, kDefaultLook},
        {"a text colour of its own", {{1, 8, 9, 14}}, {1, 8, 9, 14}},
        {"-1: the face's", {{1, 8, 9, -1}}, {1, 8, 9, 1}},
        {"black text", {{15, 8, 7, 0}}, {15, 8, 7, 0}},
        {"judged against the old face, not the new one", {{15, 8, 7, 2}}, {15, 8, 7, 2}},
        {"text that was the face follows it", {{4, 8, 12, 4}, {2, 8, 10, 14}}, {2, 8, 10, 2}},
        {"text set to the face stays with it", {{7, 8, 15, 7}, {1, 0, 9, 14}}, {1, 0, 9, 1}},
        {"text follows the face through several changes",
         {{3, 0, 11, -1}, {5, 0, 13, 14}, {6, 8, 14, 10}},
         {6, 8, 14, 6}},
        {"a colour of its own kept apart from the face",
         {{1, 8, 9, 14}, {2, 8, 10, 12}},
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
        ReferenceScreen::painted(patternA).copyTo(s.m.frame());
        b.drawReleased();
        const auto expected = withButton(patternA, placed, c.expected, false);
        EXPECT_EQ(test::differences(s.m.frame(), expected.pixels()), "");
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
std::vector<int> withButtonAreaFrom(ReferenceScreen::Pattern rest, ReferenceScreen::Pattern under) {
    auto screen = ReferenceScreen::painted(rest);
    const Placed& b = kOkInClientArea;
    for (int y = b.y; y < b.y + b.height; ++y) {
        for (int x = b.x; x < b.x + b.width; ++x) screen.set(x, y, under(x, y));
    }
    return screen.pixels();
}

// The background alone, and the button's released and pressed looks in the client area over it.
std::vector<int> backgroundOnly(ReferenceScreen::Pattern background) {
    return ReferenceScreen::painted(background).pixels();
}
std::vector<int> okReleasedOn(ReferenceScreen::Pattern background) {
    return withButton(background, kOkInClientArea, kDefaultLook, false).pixels();
}
std::vector<int> okPressedOn(ReferenceScreen::Pattern background) {
    return withButton(background, kOkInClientArea, kDefaultLook, true).pixels();
}

TEST(Button, KeepsTheBackgroundFromItsFirstShowUntilHidden) {
    Screen s;
    auto& heap = s.m.heap();
    enterClientArea();
    ReferenceScreen::painted(patternA).copyTo(s.m.frame());
    Button b;
    placeOk(b);

    b.hide();  // never shown: nothing to put back
    EXPECT_EQ(test::differences(s.m.frame(), backgroundOnly(patternA)), "")
        << "hide before any show";

    b.show();
    const auto released = okReleasedOn(patternA);
    EXPECT_EQ(test::differences(s.m.frame(), released), "") << "first show";
    EXPECT_EQ(heap.blocksInUse(), 1u);

    b.hide();
    EXPECT_EQ(test::differences(s.m.frame(), backgroundOnly(patternA)), "")
        << "hide after one show";
    EXPECT_EQ(heap.blocksInUse(), 0u);
    EXPECT_EQ(heap.bytesInUse(), 0u);

    // Shown again, the screen under it changes and it is shown once more: what it keeps is
    // what it covered at the first of those shows.
    b.show();
    ReferenceScreen::painted(patternB).copyTo(s.m.frame());
    b.drawPressed();
    b.show();  // draws the look it was last drawn in
    EXPECT_EQ(heap.blocksInUse(), 1u) << "a second show saved again";
    const auto pressed = okPressedOn(patternB);
    EXPECT_EQ(test::differences(s.m.frame(), pressed), "") << "second show";

    b.hide();
    EXPECT_EQ(test::differences(s.m.frame(), withButtonAreaFrom(patternB, patternA)), "")
        << "hide after two shows";
    EXPECT_EQ(heap.blocksInUse(), 0u);
    b.hide();
    EXPECT_EQ(test::differences(s.m.frame(), withButtonAreaFrom(patternB, patternA)), "")
        << "a second hide";
    EXPECT_EQ(s.m.mouseDriver().counter(), 0) << "hides and shows of the pointer unmatched";

    // A button that goes away while shown gives its saved background back but leaves the
    // screen alone.
    {
        Button shown;
        placeOk(shown);
        ReferenceScreen::painted(patternA).copyTo(s.m.frame());
        shown.show();
        EXPECT_EQ(heap.blocksInUse(), 1u);
    }
    EXPECT_EQ(heap.blocksInUse(), 0u);
    EXPECT_EQ(test::differences(s.m.frame(), released), "") << "after the button went away";
}

TEST(Button, WithoutMemoryForTheBackgroundIsDrawnAndSavesAtTheNextShow) {
    Screen s;
    auto& heap = s.m.heap();
    enterClientArea();
    Button b;
    placeOk(b);

    heap.setLimit(0);
    ReferenceScreen::painted(patternA).copyTo(s.m.frame());
    b.show();
    const auto released = okReleasedOn(patternA);
    EXPECT_EQ(test::differences(s.m.frame(), released), "") << "show without memory";
    EXPECT_EQ(heap.blocksInUse(), 0u);
    b.hide();
    EXPECT_EQ(test::differences(s.m.frame(), released), "") << "hide with nothing saved";

    heap.setLimit(machine::memory::Heap::kUnlimited);
    ReferenceScreen::painted(patternB).copyTo(s.m.frame());
    b.show();
    EXPECT_EQ(heap.blocksInUse(), 1u);
    b.hide();
    EXPECT_EQ(test::differences(s.m.frame(), backgroundOnly(patternB)), "")
        << "hide after a saving show";
    EXPECT_EQ(heap.blocksInUse(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Flashing and waiting

TEST(Button, FlashEndsReleasedAfterAHundredAndFiftyMilliseconds) {
    Screen s;
    Button b(200, 150, 75, 19);
    b.setLabel("Continue");
    ReferenceScreen::painted(patternA).copyTo(s.m.frame());
    b.drawPressed();
    const std::uint64_t start = s.m.clock().nowMs();
    b.flash();
    EXPECT_EQ(s.m.clock().nowMs() - start, 150u);
    const auto released =
        withButton(patternA, {200, 150, 75, 19, "Continue", 205, 155}, kDefaultLook, false);
    EXPECT_EQ(test::differences(s.m.frame(), released.pixels()), "");
}

// Each script leads to the event that should end the wait and then types 'B' (66), with
// nothing after it for a long time. What ended the wait shows in whether the left button was
// still down, and in the keys that arrive after it: only the 'B' when the wait took every key
// up to its end, more when it ended early.
TEST(Button, WaitForEndsOnItsKeyOrALeftPressOnTheButton) {
    using pc::key::kEnter;
    using pc::key::kEscape;
    const struct {
        const char* name;
        int key;
        const char* script;
        bool leftHeldAtTheEnd;
    } cases[] = {
        {"Enter", kEnter, "key 13\nwait 10\nkey 66\n", false},
        {"other keys are read and dropped", kEnter,
         "key 65\nwait 10\nkey 27\nwait 10\nkey 32\nwait 10\nkey 13\nwait 10\nkey 66\n", false},
        {"the key asked for, not Enter", kEscape, "key 13\nwait 10\nkey 27\nwait 10\nkey 66\n",
         false},
        {"a press on the top-left pixel, before its release", kEnter,
         "click 439 303\nwait 10\nkey 66\n", true},
        {"a press on the bottom-right pixel", kEnter, "click 478 319\nwait 10\nkey 66\n", true},
        {"a press just right of it", kEnter, "click 479 303\nwait 10\nkey 13\nwait 10\nkey 66\n",
         false},
        {"a press just below it", kEnter, "click 439 320\nwait 10\nkey 13\nwait 10\nkey 66\n",
         false},
        {"a press at its own coordinates rather than the screen's", kEnter,
         "click 290 140\nwait 10\nkey 13\nwait 10\nkey 66\n", false},
        {"a right press on it", kEnter, "click 450 310 right\nwait 10\nkey 13\nwait 10\nkey 66\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(std::string(c.script) + "wait 100000\n");
        enterClientArea();
        Button b;
        placeOk(b);
        ReferenceScreen::painted(patternA).copyTo(s.m.frame());
        b.drawPressed();

        b.waitFor(static_cast<std::int16_t>(c.key));

        EXPECT_EQ((s.m.mouseDriver().buttons() & pc::mouse::button::kLeft) != 0,
                  c.leftHeldAtTheEnd);
        EXPECT_FALSE(s.m.closing()) << "the script ran out";
        const auto released = okReleasedOn(patternA);
        EXPECT_EQ(test::differences(s.m.frame(), released), "") << "not left released";

        // Until the script's end closes the program (the keys it then offers are its own).
        std::vector<int> later;
        for (int poll = 0; poll < 200 && !s.m.closing(); ++poll) {
            if (keyWaiting() && !s.m.closing()) later.push_back(readKey());
        }
        EXPECT_EQ(later, std::vector<int>{66}) << "keys after the wait";
    }
}

}  // namespace
