// A graphics-state snapshot puts back every setting it took, whatever happened in between.
#include <gtest/gtest.h>

#include <ostream>

#include "machine/machine.h"
#include "platform/binding/machine_binding.h"
#include "platform/graphics.h"
#include "program/ui/graph_state.h"

namespace {

// Every setting the graphics calls report, as one value.
struct Settings {
    ViewportSettings view;
    int color, bkColor;
    FillSettings fill;
    LineSettings line;
    TextSettings text;
    int x, y;
    int aspectX, aspectY;
};

bool operator==(const Settings& a, const Settings& b) {
    return a.view.left == b.view.left && a.view.top == b.view.top && a.view.right == b.view.right &&
           a.view.bottom == b.view.bottom && a.view.clip == b.view.clip && a.color == b.color &&
           a.bkColor == b.bkColor && a.fill.pattern == b.fill.pattern &&
           a.fill.color == b.fill.color && a.line.style == b.line.style &&
           a.line.pattern == b.line.pattern && a.line.thickness == b.line.thickness &&
           a.text.font == b.text.font && a.text.direction == b.text.direction &&
           a.text.charSize == b.text.charSize && a.text.horizontal == b.text.horizontal &&
           a.text.vertical == b.text.vertical && a.x == b.x && a.y == b.y &&
           a.aspectX == b.aspectX && a.aspectY == b.aspectY;
}

std::ostream& operator<<(std::ostream& out, const Settings& s) {
    return out << "viewport " << s.view.left << "," << s.view.top << "," << s.view.right << ","
               << s.view.bottom << " clip " << s.view.clip << "; colour " << s.color << " on "
               << s.bkColor << "; fill " << s.fill.pattern << "/" << s.fill.color << "; line "
               << s.line.style << "/" << std::hex << s.line.pattern << std::dec << "/"
               << s.line.thickness << "; text font " << s.text.font << " dir " << s.text.direction
               << " size " << s.text.charSize << " justify " << s.text.horizontal << ","
               << s.text.vertical << "; at " << s.x << "," << s.y << "; aspect " << s.aspectX << ":"
               << s.aspectY;
}

Settings current() {
    Settings s{};
    getviewsettings(&s.view);
    s.color = getcolor();
    s.bkColor = getbkcolor();
    getfillsettings(&s.fill);
    getlinesettings(&s.line);
    gettextsettings(&s.text);
    s.x = getx();
    s.y = gety();
    getaspectratio(&s.aspectX, &s.aspectY);
    return s;
}

// Makes `s` the current settings. The viewport goes first: setting it moves the position.
void apply(const Settings& s) {
    setviewport(s.view.left, s.view.top, s.view.right, s.view.bottom, s.view.clip);
    setcolor(s.color);
    setbkcolor(s.bkColor);
    setfillstyle(s.fill.pattern, s.fill.color);
    setlinestyle(s.line.style, s.line.pattern, s.line.thickness);
    settextstyle(s.text.font, s.text.direction, s.text.charSize);
    settextjustify(s.text.horizontal, s.text.vertical);
    moveto(s.x, s.y);
    setaspectratio(s.aspectX, s.aspectY);
}

// Two sets of settings that differ from each other in every field; the first is a program's
// client area, differing from the defaults in most.
const Settings kClient{{149, 163, 630, 470, 1}, 14, 1,  {1, 7}, {1, 0xF0F0u, 3},
                       {0, 0, 3, 1, 1},         25, 40, 7500,   10000};
const Settings kScratch{{10, 20, 300, 200, 0}, 4,  9,   {0, 12}, {3, 0x1234u, 1},
                        {1, 1, 5, 2, 0},       -7, 333, 9000,    8000};

TEST(GraphState, RestorePutsBackEverySettingSaved) {
    machine::Machine m;
    platform::MachineBinding binding(m);

    struct Case {
        const char* name;
        void (*before)();   // the settings to save, from graphics just entered
        void (*between)();  // what changes them before the restore
    };
    const Case cases[] = {
        {"saved at the defaults", [] {}, [] { apply(kClient); }},
        {"saved in a client viewport", [] { apply(kClient); }, [] { apply(kScratch); }},
        {"saved in a client viewport, graphics entered again in between", [] { apply(kClient); },
         [] { initgraph(nullptr, nullptr, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initgraph(nullptr, nullptr, "");
        c.before();
        const Settings before = current();

        GraphState state;
        state.save();
        EXPECT_EQ(current(), before) << "saving changed the settings";
        c.between();
        ASSERT_NE(current(), before) << "nothing changed in between";

        state.restore();
        EXPECT_EQ(current(), before);
        // The snapshot is kept: it can be put back again.
        apply(kScratch);
        state.restore();
        EXPECT_EQ(current(), before);
    }
}

}  // namespace
