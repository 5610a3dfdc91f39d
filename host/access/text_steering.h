#pragma once

#include <optional>
#include <vector>

#include "machine/display/display.h"
#include "machine/video/drawn_text.h"

namespace host {

// Where an arrow key heads.
enum class Heading { kLeft, kRight, kUp, kDown };

struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// The text an arrow key takes the pointer to from `from`: of the texts whose middle lies that
// way, the nearest, counting a step aside twice a step ahead, so that the keys move along a row
// or a column of buttons. A pointer on a text starts from that text's middle. Without a pointer
// (none has been seen yet) the first text, from the top left, is the one. None: no text lies
// that way, and the pointer stays.
std::optional<machine::video::ShownText> textToward(
    const std::vector<machine::video::ShownText>& texts, std::optional<ScreenPoint> from,
    Heading heading);

// The pointer as the keyboard steers it, for a display: the texts the screen shows, and where
// the pointer is.
class TextSteering {
public:
    void show(std::vector<machine::video::ShownText> texts) { texts_ = std::move(texts); }
    const std::vector<machine::video::ShownText>& texts() const { return texts_; }
    // The pointer moved to (x, y), by the mouse or by a key.
    void pointerAt(int x, int y) { pointer_ = ScreenPoint{x, y}; }
    std::optional<ScreenPoint> pointer() const { return pointer_; }
    // An arrow key: where the pointer goes now, the middle of a text; none, it stays.
    std::optional<ScreenPoint> step(Heading heading);
    // Space: the left button pressed and released where the pointer is.
    void click(machine::InputSink& sink) const;

private:
    std::vector<machine::video::ShownText> texts_;
    std::optional<ScreenPoint> pointer_;
};

}  // namespace host
