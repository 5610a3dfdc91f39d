// Windows: what opening and closing leave behind, the text cursor, and formatted output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/graphics.h"
#include "program/ui/mouse.h"
#include "program/ui/window.h"
#include "support/frame_difference.h"
#include "support/reference_screen.h"
#include "support/scripted_machine.h"

namespace {

// A window whose cursor and margins a test can read.
class Probe : public TitledWindow {
public:
    using TitledWindow::TitledWindow;
    std::int16_t cursorAtX() const { return cursorX; }
    std::int16_t cursorAtY() const { return cursorY; }
};

class PlainProbe : public Window {
public:
    using Window::Window;
    std::int16_t cursorAtX() const { return cursorX; }
    std::int16_t cursorAtY() const { return cursorY; }
};

// Something to cover: a pattern that differs from pixel to pixel.
int busy(int x, int y) { return (x * 7 + y * 3) % 16; }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mouse.reset();
        test::ReferenceScreen::painted(busy).copyTo(m_.frame());
    }
    test::ScriptedMachine machine_{{.bound = true}};
    machine::Machine& m_ = machine_.machine();
};

TEST_F(WindowTest, ATitledWindowIsDrawnAsLaidOutAndClosesWithoutATrace) {
    const auto before = test::colorIndices(m_.frame());
    test::ReferenceScreen expected(m_.frame());
    setcolor(12);
    setviewport(10, 20, 300, 200, 1);
    setfillstyle(1, 6);
    settextstyle(0, 0, 2);

    Probe window(144, 149, 350, 180);
    window.setTitle("Program info");
    window.open();
    expected.titledWindow(144, 149, 350, 180, "Program info");
    EXPECT_EQ(test::differences(m_.frame(), expected.pixels()), "");

    // The client area is the viewport now: 340 x 161, 5 right of and 14 below the corner.
    ViewportSettings view;
    getviewsettings(&view);
    EXPECT_EQ(view.left, 149);
    EXPECT_EQ(view.top, 163);
    EXPECT_EQ(view.right - view.left + 1, 340);
    EXPECT_EQ(view.bottom - view.top + 1, 161);
    EXPECT_EQ(view.clip, 1);
    EXPECT_EQ(getcolor(), 0);  // the window's text colour

    window.close();
    EXPECT_EQ(test::differences(m_.frame(), before), "");
    getviewsettings(&view);
    EXPECT_EQ(view.left, 10);
    EXPECT_EQ(view.top, 20);
    EXPECT_EQ(view.right, 300);
    EXPECT_EQ(view.bottom, 200);
    EXPECT_EQ(getcolor(), 12);
    FillSettings fill;
    getfillsettings(&fill);
    EXPECT_EQ(fill.color, 6);
    TextSettings text;
    gettextsettings(&text);
    EXPECT_EQ(text.charSize, 2);
    EXPECT_EQ(m_.heap().blocksInUse(), 0u);
}

TEST_F(WindowTest, APlainWindowsMarginsAreSolidBands) {
    PlainProbe window(100, 50, 30, 20);
    window.setMargins(2, 3, 1, 4);
    window.setColors(7, 0, 1);
    window.open();
    for (int y = 50; y < 70; ++y) {
        for (int x = 100; x < 130; ++x) {
            const bool band = x < 102 || y < 53 || x >= 129 || y >= 66;
            EXPECT_EQ(m_.frame().at(x, y), band ? 1 : 7) << "(" << x << ", " << y << ")";
        }
    }
    window.close();
}

TEST_F(WindowTest, LineFeedsMoveTheCursorDownUntilTheClientAreaIsFull) {
    // Client area 61 high (height 80 less margins 14 and 5): lines at 1, 9, ..., 49, then no
    // further.
    Probe window(100, 100, 250, 80);
    window.open();
    const std::int16_t expected[] = {9, 17, 25, 33, 41, 49, 49, 49};
    for (const std::int16_t y : expected) {
        window.print("\n");
        EXPECT_EQ(window.cursorAtY(), y);
        EXPECT_EQ(window.cursorAtX(), 1);
    }
    window.close();

    Probe info(144, 149, 350, 180);
    info.open();
    info.print("\n\n\n");
    EXPECT_EQ(info.cursorAtY(), 25);
    EXPECT_EQ(info.cursorAtX(), 1);
    info.close();

    // A window of the default size 0 x 0: the cursor never moves down.
    Probe empty;
    empty.setSize(0, 0);
    empty.open();
    empty.print("\n\n\nab");
    EXPECT_EQ(empty.cursorAtY(), 1);
    empty.close();
}

TEST_F(WindowTest, TextWrapsAtTheCharacterThatWouldCrossTheRightEdge) {
    // Client width 40: from x 1, four characters end at 33; the fifth would end at 41.
    Probe window(0, 0, 50, 100);
    window.open();
    setcolor(15);
    window.print("abcdef");
    EXPECT_EQ(window.cursorAtX(), 1 + 2 * 8);
    EXPECT_EQ(window.cursorAtY(), 9);
    test::ReferenceScreen letters;
    letters.text(5 + 1, 14 + 1, "abcd", 15);
    letters.text(5 + 1, 14 + 9, "ef", 15);
    for (int y = 15; y < 31; ++y) {
        for (int x = 6; x < 40; ++x) {
            if (letters.at(x, y) == 15) {
                EXPECT_EQ(m_.frame().at(x, y), 15) << x << "," << y;
            }
        }
    }
    window.close();
}

TEST_F(WindowTest, CentredTextStartsHalfTheSpareWidthIn) {
    // After two line feeds, on a line 17 down; where the cursor ends shows where the text began.
    const struct {
        std::int16_t width;  // outer; the client area is 10 narrower
        const char* text;
        std::int16_t endX, endY;
    } cases[] = {
        {250, "MPU-401 not responding!", 28 + 23 * 8, 17},  // 23 characters in 240 pixels
        {350, "KORVATUN v2.5", 118 + 13 * 8, 17},
        // As wide as the client area or wider: the cursor stays at 1 and the text wraps.
        {250, "012345678901234567890123456789", 1 + 1 * 8, 25},
        {250, "0123456789012345678901234567890", 1 + 2 * 8, 25},
    };
    for (const auto& c : cases) {
        Probe window(0, 0, c.width, 100);
        window.open();
        window.print("\n\n");
        window.printCentered("%s", c.text);
        EXPECT_EQ(window.cursorAtX(), c.endX) << c.text;
        EXPECT_EQ(window.cursorAtY(), c.endY) << c.text;
        window.close();
    }
}

TEST_F(WindowTest, FormattedTextIsCutAt401Characters) {
    Probe window(0, 0, 640, 480);
    window.open();
    const std::string longText(1000, 'x');
    window.print("%s", longText.c_str());
    // 401 characters of 8 pixels in a client area 630 wide: 78 to a line from x 1.
    EXPECT_EQ(window.cursorAtY(), 1 + 5 * 8);
    EXPECT_EQ(window.cursorAtX(), 1 + (401 - 5 * 78) * 8);
    window.close();
}

TEST_F(WindowTest, WithoutMemoryTheWindowIsDrawnAndStays) {
    m_.heap().setLimit(0);
    Probe window(144, 149, 350, 180);
    window.open();
    const auto drawn = test::colorIndices(m_.frame());
    window.close();
    EXPECT_EQ(test::differences(m_.frame(), drawn), "");
    ViewportSettings view;
    getviewsettings(&view);
    EXPECT_EQ(view.left, 149);  // the client area stays in force
    EXPECT_EQ(view.top, 163);
}

TEST_F(WindowTest, ClosingAWindowNeverOpenedDoesNothingAndContainsIgnoresTheViewport) {
    const auto before = test::colorIndices(m_.frame());
    Probe window(144, 149, 350, 180);
    window.close();
    EXPECT_EQ(test::differences(m_.frame(), before), "");

    setviewport(100, 100, 200, 200, 1);
    const struct {
        std::int16_t x, y, inside;
    } points[] = {{144, 149, 1}, {493, 328, 1}, {494, 200, 0}, {200, 329, 0},
                  {143, 200, 0}, {300, 148, 0}, {44, 49, 0}};
    for (const auto& p : points) {
        EXPECT_EQ(window.contains(p.x, p.y), p.inside) << p.x << ", " << p.y;
    }
}

}  // namespace

namespace {

// putCharShown is putChar bracketed by the pointer's hide and show: the character lands where
// putChar puts it, and the pointer's show/hide count is as it was.
TEST_F(WindowTest, PutCharShownWritesAsPutCharDoesWithThePointerBackAsItWas) {
    Probe shown(144, 149, 350, 180);
    shown.open();
    const int counter = m_.mouseDriver().counter();
    shown.putCharShown('K');
    EXPECT_EQ(m_.mouseDriver().counter(), counter);
    EXPECT_EQ(shown.cursorAtX(), 1 + 8);
    const auto withShown = test::colorIndices(m_.frame());
    shown.close();

    Probe plain(144, 149, 350, 180);
    plain.open();
    mouse.hide();
    plain.putChar('K');
    mouse.show();
    EXPECT_EQ(test::differences(m_.frame(), withShown), "");
    plain.close();
}

}  // namespace
