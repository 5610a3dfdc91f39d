/*
 * Draws the strip beneath the screen and the pop-up list of outputs, and turns presses, keys and
 * scrolling into an act for the window to carry out. The strip is kept drawn in a frame of its own
 * and redrawn when something on it changes, while the list is drawn afresh over a copy of the
 * screen each time picture() is asked for one. A press only remembers which part it hit; release()
 * compares that with where the pointer is then and reports the act. The list works on two indexes
 * into the menu's entries, the first one shown and the marked one. These go stale when the menu
 * changes, so show() looks for the marked output again in the new menu.
 */
#include "host/window/output_line.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "machine/video/rasterizer.h"
#include "pc/colors.h"

namespace host {

namespace {

namespace color = pc::color;
using machine::video::Framebuffer;
using machine::video::Rasterizer;
constexpr int kScreenHeight = pc::screen::kHeight;
using pc::screen::kWidth;

constexpr int kGlyph = 8;
// The line's parts, in its own rows 0..OutputLine::kHeight-1.
constexpr int kLightLeft = 6;
constexpr int kButtonTop = 3;
constexpr int kButtonBottom = 16;
constexpr int kTextTop = 6;
constexpr int kPickerLeft = 20;
constexpr int kPickerRight = 459;
constexpr int kMapLeft = 468;
constexpr int kMapRight = 507;
constexpr int kResendLeft = 516;
constexpr int kResendRight = 635;
constexpr const char* kResendWords = "Send all again";
// The list's columns.
constexpr int kListLeft = 16;
constexpr int kListRight = 623;
constexpr int kMarkColumn = 24;
constexpr int kWhereColumn = 40;
constexpr int kNameColumn = 224;
// One character less than the column holds, so that a gap stays before the name: (224 - 40) / 8 -
// 1 = 22.
constexpr std::size_t kWhereChars = (kNameColumn - kWhereColumn) / kGlyph - 1;
constexpr std::size_t kNameChars = (kListRight - 8 - kNameColumn) / kGlyph;

Rasterizer drawingOn(Framebuffer& frame) {
    Rasterizer r(frame);
    r.resetState();
    return r;
}

void fill(Rasterizer& r, int x1, int y1, int x2, int y2, int c) {
    r.state().fillColor = c;
    r.bar(x1, y1, x2, y2);
}

void text(Rasterizer& r, int x, int y, const std::string& words, int c) {
    r.state().color = c;
    r.outText(x, y, words);
}

void frameOf(Rasterizer& r, int x1, int y1, int x2, int y2, int c) {
    r.state().color = c;
    r.rectangle(x1, y1, x2, y2);
}

// Takes picture coordinates and turns y into a row of the line, both edges included: rows 3 to 16
// are picture rows 483 to 496.
bool inButton(int x, int y, int left, int right) {
    const int row = y - kScreenHeight;
    return x >= left && x <= right && row >= kButtonTop && row <= kButtonBottom;
}

}  // namespace

std::string lineText(const std::string& given, std::size_t limit) {
    std::string ascii;
    for (std::size_t i = 0; i < given.size();) {
        const auto byte = static_cast<unsigned char>(given[i]);
        // These marks are three bytes each in UTF-8. Near the end compare() looks only at the
        // bytes that are left, so a sequence cut short matches nothing and ends as '?'.
        if (given.compare(i, 3, "\u201c") == 0 || given.compare(i, 3, "\u201d") == 0) {
            ascii += '"';
            i += 3;
        } else if (given.compare(i, 3, "\u2026") == 0) {
            ascii += "...";
            i += 3;
        } else if (byte >= 0x80) {
            // The font draws ASCII only: a character beyond it (a name as stderr's UTF-8
            // locale shows it; control bytes and invalid forms come here escaped) is one '?'.
            ascii += '?';
            ++i;
            while (i < given.size() && (static_cast<unsigned char>(given[i]) & 0xC0) == 0x80) ++i;
        } else {
            ascii += given[i++];
        }
    }
    // The limit is held against the text after replacement, where an ellipsis counts as three
    // characters and any other character beyond ASCII as one.
    if (ascii.size() <= limit) return ascii;
    // Below five there is no room for the dots with a character on both sides, so the text is
    // simply cut.
    if (limit < 5) return ascii.substr(0, limit);
    // Like names differ most often at their ends ("... Port 1", "... Port 2"): the end is kept
    // whole, and the start as far as it goes.
    const std::size_t tail = (limit - 3) * 2 / 3;
    // With a limit of 22, 19 characters are left beside the dots: the tail gets 19 * 2 / 3 = 12
    // and the head 7, which adds up to 22 again.
    const std::size_t head = limit - 3 - tail;
    return ascii.substr(0, head) + "..." + ascii.substr(ascii.size() - tail);
}

OutputLine::OutputLine()
    : line_(std::make_unique<Framebuffer>()), over_(std::make_unique<Framebuffer>()) {
    drawLine();
}

void OutputLine::show(OutputMenu menu) {
    if (menu == menu_) return;
    // The entry marked stays the same output, wherever the list now has it.
    std::optional<MidiFollower::PortRef> marked;
    // Taken before the menu is replaced, since the index means nothing in the new one. The test
    // covers an empty menu, as at the start. If the output is gone, the mark falls back to entry
    // 0.
    if (marked_ < menu_.entries.size()) marked = menu_.entries[marked_].port;
    menu_ = std::move(menu);
    marked_ = 0;
    for (std::size_t i = 0; i < menu_.entries.size(); ++i) {
        const auto& port = menu_.entries[i].port;
        if (port == marked) marked_ = i;
    }
    // An open list always has an entry: press() opens none without one, and here an emptied list
    // closes. key() relies on it when it takes 1 from the count.
    if (menu_.entries.empty()) open_ = false;
    first_ = std::min(first_, menu_.entries.empty() ? 0 : menu_.entries.size() - 1);
    drawLine();
}

// The words hide the menu's line until they are replaced by empty ones, which press() does at the
// next press on the line. A new menu meanwhile is stored but its line stays hidden.
void OutputLine::notice(std::string words) {
    notice_ = std::move(words);
    drawLine();
}

void OutputLine::mapSwitch(bool shown, bool on) {
    if (shown == mapShown_ && on == mapOn_) return;
    mapShown_ = shown;
    mapOn_ = on;
    drawLine();
}

void OutputLine::light(bool lit) {
    if (lit == lit_) return;
    lit_ = lit;
    drawLine();
}

void OutputLine::drawLine() {
    Rasterizer r = drawingOn(*line_);
    fill(r, 0, 0, kWidth - 1, OutputLine::kHeight - 1, color::kBlack);
    fill(r, 0, 0, kWidth - 1, 0, color::kDarkGrey);
    fill(r, kLightLeft, kTextTop, kLightLeft + 7, kTextTop + 7,
         lit_ ? color::kLightGreen : color::kDarkGrey);

    const bool canPick = !menu_.entries.empty();
    frameOf(r, kPickerLeft, kButtonTop, kPickerRight, kButtonBottom,
            canPick ? color::kLightGrey : color::kDarkGrey);
    int tone = color::kYellow;
    if (menu_.tone == OutputMenu::Tone::kPlaying) tone = color::kWhite;
    if (menu_.tone == OutputMenu::Tone::kTrouble) tone = color::kLightRed;
    // The characters that fit in the picker, less the arrow's 16 pixels when there is one: (459 -
    // 20 - 8 - 16) / 8 = 51, or 53 without the arrow.
    const std::size_t room = (kPickerRight - kPickerLeft - 8 - (canPick ? 16 : 0)) / kGlyph;
    if (!notice_.empty()) {
        text(r, kPickerLeft + 4, kTextTop, lineText(notice_, room), color::kLightCyan);
    } else {
        text(r, kPickerLeft + 4, kTextTop, lineText(menu_.line, room), tone);
    }
    if (canPick) {
        // The arrow that says a list opens here: a small triangle, point down or up.
        const int x = kPickerRight - 12;
        // Four rows of 7, 5, 3 and 1 pixels. Closed, they go downwards from the widest; open,
        // upwards, so that the point is on top.
        for (int i = 0; i < 4; ++i) {
            const int row = open_ ? kTextTop + 5 - i : kTextTop + 2 + i;
            fill(r, x + i, row, x + 6 - i, row, color::kLightGrey);
        }
    }
    if (mapShown_) {
        // On: lit as a key that is down, "GM" in black on cyan.
        if (mapOn_) fill(r, kMapLeft, kButtonTop, kMapRight, kButtonBottom, color::kLightCyan);
        frameOf(r, kMapLeft, kButtonTop, kMapRight, kButtonBottom, color::kLightGrey);
        text(r, kMapLeft + 12, kTextTop, "GM", mapOn_ ? color::kBlack : color::kLightGrey);
    }
    frameOf(r, kResendLeft, kButtonTop, kResendRight, kButtonBottom,
            menu_.playing ? color::kLightGrey : color::kDarkGrey);
    text(r, kResendLeft + 4, kTextTop, kResendWords,
         menu_.playing ? color::kWhite : color::kDarkGrey);
}

int OutputLine::shownRows() const {
    return static_cast<int>(std::min<std::size_t>(menu_.entries.size(), kMaxRows));
}

// The list stands on the screen's last row, with 4 pixels of padding above and below its rows. At
// 36 rows it is 36 * 12 + 8 = 440 high and covers rows 40 to 479.
OutputLine::Box OutputLine::listBox() const {
    const int height = shownRows() * kRowHeight + 8;
    return {kListLeft, kScreenHeight - height, kListRight, kScreenHeight - 1};
}

// A list longer than its rows gives its first shown row to "more above" and its last to "more
// below" when there are.
int OutputLine::scrollRowAt(int x, int y) const {
    const Box box = listBox();
    if (!box.contains(x, y)) return 0;
    const int row = (y - box.top - 4) / kRowHeight;
    const int rows = shownRows();
    if (row == 0 && first_ > 0) return -1;
    // The same condition as in drawList() and keepInView(); the three must agree, or a row would
    // show one thing and do another.
    if (row == rows - 1 && first_ + static_cast<std::size_t>(rows) < menu_.entries.size()) {
        return 1;
    }
    return 0;
}

std::optional<std::size_t> OutputLine::entryAt(int x, int y) const {
    const Box box = listBox();
    // The padding above the rows is ruled out by itself: the division below rounds towards zero,
    // so -4 / 12 would give row 0 and the first entry.
    if (!box.contains(x, y) || y < box.top + 4) return std::nullopt;
    const int row = (y - box.top - 4) / kRowHeight;
    if (row >= shownRows() || scrollRowAt(x, y) != 0) return std::nullopt;
    return first_ + static_cast<std::size_t>(row);
}

// Moves the list one row at a time, and no further than needed, until the entry is on a row of its
// own. With 40 entries and 36 rows, a list at the top shows entries 0 to 34, as its last row is a
// scroll row; entry 36 moves first_ to 2, where the last entry shown is 36.
void OutputLine::keepInView(std::size_t entry) {
    const auto rows = static_cast<std::size_t>(shownRows());
    if (rows == 0) return;
    const std::size_t count = menu_.entries.size();
    // The rows a scroll row takes are not for entries.
    const auto lastShown = [&] {
        std::size_t last = first_ + rows - 1;
        if (first_ + rows < count) --last;
        return last;
    };
    while (entry < first_ + (first_ > 0 ? 1 : 0) && first_ > 0) --first_;
    while (entry > lastShown() && first_ + rows < count) ++first_;
}

void OutputLine::drawList(const Framebuffer& screen) {
    // One copy for the whole screen: it needs the rows to lie one after another, a byte to a
    // pixel.
    std::memcpy(over_->row(0), screen.data(), static_cast<std::size_t>(kWidth) * kScreenHeight);
    Rasterizer r = drawingOn(*over_);
    const Box box = listBox();
    fill(r, box.left, box.top, box.right, box.bottom, color::kBlack);
    frameOf(r, box.left, box.top, box.right, box.bottom, color::kLightGrey);
    const int rows = shownRows();
    for (int row = 0; row < rows; ++row) {
        const int top = box.top + 4 + row * kRowHeight;
        const int words = top + 2;
        const std::size_t index = first_ + static_cast<std::size_t>(row);
        if (row == 0 && first_ > 0) {
            // The count includes the entry whose row this text takes: with first_ at 3, entries 0
            // to 3 are hidden, so it says 4. The row for "more below" counts its own entry
            // likewise.
            text(r, kWhereColumn, words, "^ " + std::to_string(first_ + 1) + " more",
                 color::kLightGrey);
            continue;
        }
        if (row == rows - 1 && index + 1 < menu_.entries.size()) {
            text(r, kWhereColumn, words,
                 "v " + std::to_string(menu_.entries.size() - index) + " more", color::kLightGrey);
            continue;
        }
        const MenuEntry& entry = menu_.entries[index];
        if (index == marked_)
            fill(r, box.left + 2, top, box.right - 2, top + kRowHeight - 1, color::kBlue);
        if (entry.inUse) text(r, kMarkColumn, words, "*", color::kLightGreen);
        if (entry.where.empty()) {
            // Without a place the name runs over both columns and the gap between them: 22 + 1 +
            // 48 = 71 characters.
            text(r, kWhereColumn, words, lineText(entry.name, kWhereChars + 1 + kNameChars),
                 color::kWhite);
        } else {
            text(r, kWhereColumn, words, lineText(entry.where, kWhereChars), color::kLightGrey);
            text(r, kNameColumn, words, lineText(entry.name, kNameChars), color::kWhite);
        }
    }
}

IndexedPicture OutputLine::picture(const Framebuffer& screen) {
    IndexedPicture picture;
    picture.width = kWidth;
    picture.rows.reserve(kScreenHeight + OutputLine::kHeight);
    const Framebuffer* shown = &screen;
    // Drawn anew at each call, which is why hover(), scroll() and key() only move indexes and draw
    // nothing themselves.
    if (open_) {
        drawList(screen);
        shown = over_.get();
    }
    for (int y = 0; y < kScreenHeight; ++y) picture.rows.push_back(shown->row(y));
    for (int y = 0; y < OutputLine::kHeight; ++y) picture.rows.push_back(line_->row(y));
    return picture;
}

void OutputLine::close() {
    if (!open_) return;
    open_ = false;
    drawLine();
}

void OutputLine::press(int x, int y) {
    pressed_ = Pressed::kNothing;
    // A notice has been read once the user acts on the line.
    if (!notice_.empty() && y >= kScreenHeight) notice("");
    if (inButton(x, y, kPickerLeft, kPickerRight) && !menu_.entries.empty()) {
        if (open_) {
            close();
            return;
        }
        open_ = true;
        // Lets the user hold the button, drag up into the list and let go on an entry. A plain
        // click is let go on the button, where no entry is, and leaves the list open.
        pressed_ = Pressed::kPicker;
        for (std::size_t i = 0; i < menu_.entries.size(); ++i) {
            if (menu_.entries[i].inUse) marked_ = i;
        }
        // Starts from the top, so that the entry in use is brought into view with as little
        // scrolling as possible.
        first_ = 0;
        keepInView(marked_);
        drawLine();
        return;
    }
    if (open_) {
        if (listBox().contains(x, y)) {
            pressed_ = Pressed::kList;
            // Two rows less than are shown, for the two scroll rows. From the top of a long list,
            // entries 0 to 34 are followed by 35 onwards, so none is skipped.
            if (const int way = scrollRowAt(x, y)) scroll(way * (shownRows() - 2));
            return;
        }
        // This press only closes the list: a button under it is not pressed as well.
        close();
        return;
    }
    if (inButton(x, y, kResendLeft, kResendRight)) pressed_ = Pressed::kResend;
    if (mapShown_ && inButton(x, y, kMapLeft, kMapRight)) pressed_ = Pressed::kMap;
}

OutputLine::Act OutputLine::release(int x, int y) {
    // Cleared whatever comes of it, so that one press gives at most one act.
    const Pressed pressed = std::exchange(pressed_, Pressed::kNothing);
    if (pressed == Pressed::kResend && inButton(x, y, kResendLeft, kResendRight) && menu_.playing) {
        return {Act::Kind::kResend, 0};
    }
    if (pressed == Pressed::kMap && inButton(x, y, kMapLeft, kMapRight)) {
        // The switch has turned already when the act is returned; the caller reads the new value
        // from mapOn().
        mapOn_ = !mapOn_;
        drawLine();
        return {Act::Kind::kMap, 0};
    }
    if (!open_ || (pressed != Pressed::kList && pressed != Pressed::kPicker)) return {};
    if (const auto entry = entryAt(x, y)) {
        close();
        // An index into the menu as it is now, to be used before show() brings another.
        return {Act::Kind::kChoose, *entry};
    }
    return {};
}

void OutputLine::hover(int x, int y) {
    if (!open_) return;
    if (const auto entry = entryAt(x, y)) marked_ = *entry;
}

void OutputLine::scroll(int rows) {
    if (!open_) return;
    const auto shown = static_cast<std::size_t>(shownRows());
    const std::size_t count = menu_.entries.size();
    // The furthest start that still fills every row: 4 for 40 entries in 36 rows, and 0 when all
    // fit.
    const std::size_t last = count > shown ? count - shown : 0;
    if (rows < 0) {
        // The indexes are unsigned, so no more is taken off than there is: 34 rows up from 10 ends
        // at 0.
        first_ -= std::min(first_, static_cast<std::size_t>(-rows));
    } else {
        first_ = std::min(last, first_ + static_cast<std::size_t>(rows));
    }
}

OutputLine::Act OutputLine::key(Key key) {
    if (!open_) return {};
    const std::size_t count = menu_.entries.size();
    // At least 1, so that the page keys still move in a list of one or two rows.
    const auto page = static_cast<std::size_t>(std::max(1, shownRows() - 2));
    switch (key) {
        case Key::kEscape: close(); return {};
        case Key::kEnter: close(); return {Act::Kind::kChoose, marked_};
        case Key::kUp: marked_ -= marked_ > 0 ? 1 : 0; break;
        case Key::kDown: marked_ += marked_ + 1 < count ? 1 : 0; break;
        case Key::kPageUp: marked_ -= std::min(marked_, page); break;
        case Key::kPageDown: marked_ = std::min(count - 1, marked_ + page); break;
        case Key::kHome: marked_ = 0; break;
        case Key::kEnd: marked_ = count - 1; break;
    }
    // The wheel may have scrolled the marked entry out of sight; a key that moves the mark brings
    // it back.
    keepInView(marked_);
    return {};
}

}  // namespace host
