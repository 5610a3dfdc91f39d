#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/follow/output_menu.h"
#include "host/window/picture_drawing.h"
#include "machine/video/framebuffer.h"

namespace host {

// The line a window draws beneath the screen, in the machine's 8 x 8 font and 16 colours: an
// activity light, where MIDI goes (a button that opens a list of every output over the screen),
// and "Send all again". It is drawn and hit in the window's picture coordinates: the screen's
// 640 x 480 pixels, then kHeight rows of its own beneath them. The screen itself is never drawn
// on: the list is drawn over a copy of it.
class OutputLine {
public:
    static constexpr int kHeight = 20;
    // The list's rows, and how many it shows at most before it scrolls.
    static constexpr int kRowHeight = 12;
    static constexpr int kMaxRows = 36;

    // What the user did, for the window to carry out.
    struct Act {
        enum class Kind { kNone, kResend, kChoose, kMap };
        Kind kind = Kind::kNone;
        std::size_t entry = 0;  // kChoose: the menu entry chosen
    };
    // The keys the list takes while it is open.
    enum class Key { kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kEnter, kEscape };

    OutputLine();

    void show(OutputMenu menu);
    const OutputMenu& menu() const { return menu_; }
    // A line shown for a while instead of where MIDI goes (where the pick was written).
    void notice(std::string text);
    void light(bool lit);
    // The GM switch, when there is one (`shown`), and whether it is on.
    void mapSwitch(bool shown, bool on);
    bool mapOn() const { return mapOn_; }

    // The picture the window shows: the screen, with the list over it while it is open, and
    // the line beneath.
    IndexedPicture picture(const machine::video::Framebuffer& screen);
    static PictureSize size() { return {pc::screen::kWidth, pc::screen::kHeight + kHeight}; }

    // Whether a press on picture row y is the line's: on the line, or anywhere while the list is
    // open.
    bool takes(int y) const { return open_ || y >= pc::screen::kHeight; }
    bool open() const { return open_; }
    void press(int x, int y);
    Act release(int x, int y);
    void hover(int x, int y);
    // Rows to scroll the list by, down when positive.
    void scroll(int rows);
    Act key(Key key);
    void close();

private:
    struct Box {
        int left, top, right, bottom;
        bool contains(int x, int y) const {
            return x >= left && x <= right && y >= top && y <= bottom;
        }
    };
    // Where the list's rows are, on the screen's pixels.
    int shownRows() const;
    Box listBox() const;
    // The entry at a row of the list, or a scroll row's direction (-1, 1), or nothing.
    std::optional<std::size_t> entryAt(int x, int y) const;
    int scrollRowAt(int x, int y) const;
    void keepInView(std::size_t entry);
    void drawLine();
    void drawList(const machine::video::Framebuffer& screen);

    OutputMenu menu_;
    std::string notice_;
    bool lit_ = false;
    bool mapShown_ = false;
    bool mapOn_ = false;
    bool open_ = false;
    std::size_t first_ = 0;   // the first entry the list shows
    std::size_t marked_ = 0;  // the entry under the pointer or the keys
    enum class Pressed { kNothing, kPicker, kResend, kMap, kList };
    Pressed pressed_ = Pressed::kNothing;
    std::unique_ptr<machine::video::Framebuffer> line_;  // its first kHeight rows
    std::unique_ptr<machine::video::Framebuffer> over_;  // the screen with the list over it
};

// `text` as the 8 x 8 font draws it, at most `limit` characters: quotation marks and the
// ellipsis as ASCII, and a name too long shortened in its middle, keeping its start and end.
std::string lineText(const std::string& text, std::size_t limit);

}  // namespace host
