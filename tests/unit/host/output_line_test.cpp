// The line beneath the window's screen, drawn and clicked without a window: what it says and in
// which colours, its list of outputs opened, scrolled and chosen from by the pointer and the
// keys, and the screen above it never drawn on.
#include "host/window/output_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/colors.h"
#include "support/screen_text.h"

namespace {

using host::MenuEntry;
using host::OutputLine;
using host::OutputMenu;
using Act = OutputLine::Act;
using Key = OutputLine::Key;
namespace color = pc::color;

// Each row holds 640 pixels, one byte each, so the pixel at (x, y) has index y * 640 + x.
constexpr int kWidth = 640;
// The screen takes rows 0 to 479. The whole picture has 500 rows, which leaves rows 480 to 499 for
// the line.
constexpr int kLineTop = 480;
// Where the line's words are, and its buttons.
constexpr int kWordsX = 24;
constexpr int kWordsY = kLineTop + 6;
constexpr int kPickerX = 100;
constexpr int kResendX = 570;
// Row 490 is within both buttons. Eight rows higher, 482 is still on the line but above the "Send
// all again" button, which the last click of that kind relies on.
constexpr int kButtonY = kLineTop + 10;

// Every pixel of the picture, row by row.
std::vector<int> pixelsOf(const host::IndexedPicture& picture) {
    std::vector<int> pixels;
    // The picture holds pointers to rows, so the pixels are copied out. A Drawn then keeps what it
    // shows while later calls change the line or its list.
    for (const std::uint8_t* row : picture.rows) pixels.insert(pixels.end(), row, row + kWidth);
    return pixels;
}

MenuEntry port(std::size_t source, const std::string& name, const std::string& where,
               bool inUse = false) {
    // The setting gets "jack:" in front of the name whatever `where` says, even for entries
    // described as ALSA; no test in this file reads it.
    return {host::MidiFollower::PortRef{source, name}, where, name, "jack:" + name, inUse};
}

// The automatic entry comes first and has no port, so the port at index i of `ports` becomes entry
// i + 1. The entry numbers the tests expect count it: entry 2 is the second port given.
OutputMenu playingTo(std::vector<MenuEntry> ports) {
    OutputMenu menu;
    menu.line = "MIDI: playing to JACK 'fluid:midi_in'";
    menu.tone = OutputMenu::Tone::kPlaying;
    menu.playing = true;
    menu.entries.push_back({std::nullopt, "", "automatic (an MT-32 first)", "", true});
    for (auto& entry : ports) menu.entries.push_back(std::move(entry));
    return menu;
}

struct Drawn {
    std::vector<int> pixels;
    std::string text(int x, int y, int count, int background = color::kBlack) const {
        return test::textAt(pixels, kWidth, x, y, count, background);
    }
    // There is no bounds check: x must be below 640 and y within the rows drawn.
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
    // The colour of the first pixel in the 8 x 8 cell at (x, y) that is not black.
    int ink(int x, int y) const {
        // The scan goes row by row from the top, so the result is the leftmost pixel of the
        // highest row with any ink. A cell with none gives black, which no expected colour here
        // equals.
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < 8; ++dx) {
                if (at(x + dx, y + dy) != color::kBlack) return at(x + dx, y + dy);
            }
        }
        return color::kBlack;
    }
    // The text of a row of the list, on the row's own background.
    std::string row(int x, int y, int count) const { return text(x, y, count, at(19, y)); }
};

// Holds one screen and one line. The tests that loop over cases build a new one for each, so an
// open list or a moved mark does not carry over.
struct Rig {
    Rig() {
        // A screen of one colour that the line and the list never use as their own.
        screen.clear(color::kMagenta);
    }
    Drawn draw() { return {pixelsOf(line.picture(screen))}; }
    // A click is a press and a release at one point. What it chose is taken from the release,
    // because the press only opens, closes or starts something.
    Act click(int x, int y) {
        line.press(x, y);
        return line.release(x, y);
    }
    // The list's row `row` (0 at its top) of `rows` shown: a point on it.
    static int rowY(int row, int rows) {
        // The list ends where the line begins and is 8 pixels taller than its rows, 4 of them
        // above the first. The final 5 goes inside the row. For the last row the count cancels
        // out: the result is 481 - kRowHeight however many rows are shown.
        return kLineTop - (rows * OutputLine::kRowHeight + 8) + 4 + row * OutputLine::kRowHeight +
               5;
    }

    machine::video::Framebuffer screen;
    OutputLine line;
};

TEST(OutputLine, SaysWhereMidiGoesInTheToneOfItsState) {
    const struct {
        const char* name;
        OutputMenu::Tone tone;
        bool playing;
        int words;   // the colour of the words
        int resend;  // the colour of "Send all again"
    } cases[] = {
        {"playing", OutputMenu::Tone::kPlaying, true, color::kWhite, color::kWhite},
        {"waiting", OutputMenu::Tone::kWaiting, false, color::kYellow, color::kDarkGrey},
        {"in trouble", OutputMenu::Tone::kTrouble, true, color::kLightRed, color::kWhite},
    };
    // The colour of "Send all again" follows `playing` and not the tone: in trouble but still
    // playing, it stays white, and only the waiting case greys it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        OutputMenu menu = playingTo({});
        menu.tone = c.tone;
        menu.playing = c.playing;
        rig.line.show(menu);
        const Drawn drawn = rig.draw();
        // The words fill 37 cells but 51 are read, so anything drawn just after them would make
        // the texts differ.
        EXPECT_EQ(drawn.text(kWordsX, kWordsY, 51), "MIDI: playing to JACK 'fluid:midi_in'");
        EXPECT_EQ(drawn.text(520, kWordsY, 14), "Send all again");
        // The first pixel of "M" and of "S".
        EXPECT_EQ(drawn.ink(kWordsX, kWordsY), c.words);
        EXPECT_EQ(drawn.ink(520, kWordsY), c.resend);
    }
}

TEST(OutputLine, TheLightShowsEachMessageAndTheScreenIsNeverDrawnOn) {
    Rig rig;
    rig.line.show(playingTo({port(0, "fluid:midi_in", "JACK, makes sound", true)}));
    EXPECT_EQ(rig.draw().at(8, kWordsY + 2), color::kDarkGrey);
    rig.line.light(true);
    EXPECT_EQ(rig.draw().at(8, kWordsY + 2), color::kLightGreen);
    const host::IndexedPicture closed = rig.line.picture(rig.screen);
    // An assertion that stops the test, since the loop below indexes the rows.
    ASSERT_EQ(closed.rows.size(), 500u);
    // These are pointers, not pixels: with the list closed, the picture uses the screen's own rows
    // without copying them.
    for (int y = 0; y < kLineTop; ++y) EXPECT_EQ(closed.rows[y], rig.screen.row(y));

    rig.line.press(kPickerX, kButtonY);
    const Drawn open = rig.draw();
    for (int y = 0; y < kLineTop; ++y) {
        EXPECT_EQ(rig.screen.row(y)[0], color::kMagenta) << "screen row " << y;
    }
    // Above the list and beside it the screen shows as it is.
    EXPECT_EQ(open.at(320, 10), color::kMagenta);
    EXPECT_EQ(open.at(5, 470), color::kMagenta);
}

TEST(OutputLine, TheListChoosesByPointerAndKeysAndClosesWithoutAChoice) {
    const std::vector<MenuEntry> ports = {port(0, "fluid:midi_in", "JACK, makes sound", true),
                                          port(0, "keys:midi_in", "JACK, another program")};
    using Kind = Act::Kind;
    // Every case starts with the picker pressed but not yet released. Releasing on an entry is
    // therefore one drag, while a click adds a second press. This is why a release at (300, 100)
    // leaves the list open and a click at the same point closes it.
    const struct {
        const char* name;
        std::function<Act(Rig&)> act;
        Kind kind;
        std::size_t entry;
        bool openAfter;
    } cases[] = {
        {"a click on an entry chooses it", [](Rig& rig) { return rig.click(300, Rig::rowY(2, 3)); },
         Kind::kChoose, 2, false},
        {"pressed on the picker and released on an entry, it is chosen",
         [](Rig& rig) { return rig.line.release(300, Rig::rowY(0, 3)); }, Kind::kChoose, 0, false},
        {"a click outside the list closes it", [](Rig& rig) { return rig.click(300, 100); },
         Kind::kNone, 0, false},
        {"a click on the picker closes it", [](Rig& rig) { return rig.click(kPickerX, kButtonY); },
         Kind::kNone, 0, false},
        {"Escape closes it", [](Rig& rig) { return rig.line.key(Key::kEscape); }, Kind::kNone, 0,
         false},
        {"Down and Enter choose the entry after the one in use",
         [](Rig& rig) {
             // The mark starts on entry 1, the port in use, so one step down reaches entry 2.
             rig.line.key(Key::kDown);
             return rig.line.key(Key::kEnter);
         },
         Kind::kChoose, 2, false},
        {"Up at the top stays there",
         [](Rig& rig) {
             // From entry 1 the first Up reaches entry 0 and the other four must neither wrap
             // round nor leave the list.
             for (int i = 0; i < 5; ++i) rig.line.key(Key::kUp);
             return rig.line.key(Key::kEnter);
         },
         Kind::kChoose, 0, false},
        {"a release beside the entries chooses nothing and keeps it open",
         [](Rig& rig) { return rig.line.release(300, 100); }, Kind::kNone, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.line.show(playingTo(ports));
        rig.line.press(kPickerX, kButtonY);
        ASSERT_TRUE(rig.line.open());
        const Act act = c.act(rig);
        EXPECT_EQ(act.kind, c.kind);
        // The entry means something only when one is chosen; the 0 in the other cases is a filler.
        if (c.kind == Kind::kChoose) {
            EXPECT_EQ(act.entry, c.entry);
        }
        EXPECT_EQ(rig.line.open(), c.openAfter);
    }
}

TEST(OutputLine, TheListShowsEachPortsKindAndTheOneInUse) {
    Rig rig;
    rig.line.show(playingTo({port(0, "fluid:midi_in", "JACK, makes sound", true),
                             port(0, "keys:midi_in", "JACK, another program")}));
    // Both the automatic entry and the fluid port are marked as in use here. The keys' mark starts
    // on the port, in row 1, not on the automatic entry above it.
    rig.line.press(kPickerX, kButtonY);
    // Releasing on the picker that was just pressed leaves the list open, so a plain click opens
    // it to stay.
    rig.line.release(kPickerX, kButtonY);
    const Drawn drawn = rig.draw();
    // Three pixels back from the point in the row, to the top of its text cells. The star is read
    // at x = 24, the kind at 40 and the name at 224, with x = 19 giving the row's background.
    const auto row = [&](int i) { return Rig::rowY(i, 3) - 3; };
    // The row under the keys (the one in use, at first) is marked in blue.
    EXPECT_EQ(drawn.row(40, row(0), 40), "automatic (an MT-32 first)");
    EXPECT_EQ(drawn.at(19, row(1)), color::kBlue);
    EXPECT_EQ(drawn.row(24, row(1), 1), "*");
    EXPECT_EQ(drawn.row(40, row(1), 22), "JACK, makes sound");
    EXPECT_EQ(drawn.row(224, row(1), 40), "fluid:midi_in");
    EXPECT_EQ(drawn.at(19, row(2)), color::kBlack);
    EXPECT_EQ(drawn.row(24, row(2), 1), "");
    EXPECT_EQ(drawn.row(40, row(2), 22), "JACK, another program");
    EXPECT_EQ(drawn.row(224, row(2), 40), "keys:midi_in");
}

TEST(OutputLine, ALongListScrollsAndKeepsLikeNamesApart) {
    std::vector<MenuEntry> ports;
    // With the automatic entry these make 101 entries. The list shows 35 of them and gives its
    // remaining row to "v 66 more".
    for (int i = 1; i <= 100; ++i) {
        ports.push_back(
            port(0, "Studio Rack Multi-Port USB MIDI Interface Port " + std::to_string(i) + ":in",
                 "ALSA, a device", i == 1));
    }
    Rig rig;
    rig.line.show(playingTo(ports));
    rig.line.press(kPickerX, kButtonY);
    const int rows = OutputLine::kMaxRows;
    const auto row = [&](int i) { return Rig::rowY(i, rows) - 3; };
    Drawn drawn = rig.draw();
    EXPECT_EQ(drawn.row(40, row(rows - 1), 20), "v 66 more");
    std::vector<std::string> names;
    // Skips row 0, the automatic entry, and the last row, which tells how many more there are.
    for (int i = 1; i < rows - 1; ++i) names.push_back(drawn.row(224, row(i), 48));
    // std::unique finds only equal neighbours, so the names are sorted first to catch two alike
    // anywhere.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "two rows alike";
    // The full name of port 1 has 51 characters, so it is shortened to the 48 of its column. The
    // dots go in the middle because the names differ only near their end.
    EXPECT_EQ(names.front().size(), 48u);
    EXPECT_TRUE(names.front().starts_with("Studio Rack")) << names.front();
    EXPECT_NE(names.front().find("..."), std::string::npos) << names.front();

    rig.line.key(Key::kEnd);
    drawn = rig.draw();
    EXPECT_EQ(drawn.row(40, row(0), 20), "^ 66 more");
    const std::string last = drawn.row(224, row(rows - 1), 48);
    EXPECT_TRUE(last.starts_with("Studio Rack") && last.ends_with("Interface Port 100:in")) << last;
    // Entry 100 is the hundredth port, as the automatic entry is number 0. Choosing closes the
    // list, so it is opened again below.
    EXPECT_EQ(rig.line.key(Key::kEnter).entry, 100u);

    // The wheel, and the "more" rows, move the list as far as it goes and no further.
    rig.line.press(kPickerX, kButtonY);
    rig.line.release(kPickerX, kButtonY);
    // A positive amount moves towards the end and a negative one towards the top; both are far
    // larger than the list, to show that it stops there.
    rig.line.scroll(1000);
    EXPECT_EQ(rig.draw().row(40, row(0), 20), "^ 66 more");
    rig.line.scroll(-1000);
    EXPECT_EQ(rig.draw().row(40, row(rows - 1), 20), "v 66 more");
    // A "more" row is not an entry: clicking it chooses nothing and keeps the list open. Entries 0
    // to 34 were shown, so the view now starts at entry 35, the first that was hidden, with 35
    // above it.
    EXPECT_EQ(rig.click(300, Rig::rowY(rows - 1, rows)).kind, Act::Kind::kNone);
    EXPECT_EQ(rig.draw().row(40, row(0), 20), "^ 35 more");
}

TEST(OutputLine, SendAllAgainActsOnlyWhileAPortPlays) {
    Rig rig;
    // Only the automatic entry is listed; sending again depends on `playing`, not on the ports in
    // the list.
    OutputMenu menu = playingTo({});
    rig.line.show(menu);
    EXPECT_EQ(rig.click(kResendX, kButtonY).kind, Act::Kind::kResend);
    EXPECT_EQ(rig.click(kResendX, kButtonY - 8).kind, Act::Kind::kNone) << "above the button";
    menu.playing = false;
    rig.line.show(menu);
    EXPECT_EQ(rig.click(kResendX, kButtonY).kind, Act::Kind::kNone);
    // Nothing to pick from: the picker opens nothing.
    menu.entries.clear();
    rig.line.show(menu);
    rig.line.press(kPickerX, kButtonY);
    EXPECT_FALSE(rig.line.open());
}

TEST(OutputLine, LineTextIsAsciiAndShortenedInTheMiddle) {
    // Limits count the characters after conversion to ASCII. A letter without an ASCII form
    // becomes one "?", not one for each byte. A limit of 11 leaves 8 beside the dots, split as 3
    // in front and 5 behind; a limit of 3 has no room for dots and simply cuts.
    const struct {
        std::string given;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"automatic: named like \u201cfluid\u201d", 40, "automatic: named like \"fluid\""},
        {"Asking\u2026", 40, "Asking..."},
        {"\xC3\x84\xC3\x84NI", 40, "??NI"},
        {"abcdefghijklmnopqrstuvwxyz", 26, "abcdefghijklmnopqrstuvwxyz"},
        {"abcdefghijklmnopqrstuvwxyz", 11, "abc...vwxyz"},
        {"abcdef", 3, "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::lineText(c.given, c.limit), c.expected) << c.given;
}

}  // namespace
