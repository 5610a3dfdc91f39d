/*
 * Moves a pointer from text to text by direction and turns a key press into a mouse click. step
 * asks textToward for the next text and stores its middle as the new pointer, which is where the
 * following step starts and where click presses.
 */
#include "host/access/text_steering.h"

#include <cstdlib>
#include <limits>

#include "pc/mouse_calls.h"

namespace host {

using machine::video::ShownText;

std::optional<ShownText> textToward(const std::vector<ShownText>& texts,
                                    std::optional<ScreenPoint> from, Heading heading) {
    if (texts.empty()) return std::nullopt;
    if (!from) {
        const ShownText* first = &texts.front();
        for (const ShownText& text : texts) {
            if (text.top < first->top || (text.top == first->top && text.left < first->left)) {
                first = &text;
            }
        }
        return *first;
    }
    const ShownText* on = nullptr;
    for (const ShownText& text : texts) {
        // Where texts overlap, the last one in the list that holds the point is taken.
        if (text.contains(from->x, from->y)) on = &text;
    }
    const int x = on ? on->centerX() : from->x;
    const int y = on ? on->centerY() : from->y;
    const ShownText* best = nullptr;
    long long bestScore = std::numeric_limits<long long>::max();
    for (const ShownText& text : texts) {
        if (&text == on) continue;
        const int dx = text.centerX() - x;
        const int dy = text.centerY() - y;
        int ahead = 0, aside = 0;
        switch (heading) {
            case Heading::kLeft: ahead = -dx, aside = dy; break;
            case Heading::kRight: ahead = dx, aside = dy; break;
            case Heading::kUp: ahead = -dy, aside = dx; break;
            case Heading::kDown: ahead = dy, aside = dx; break;
        }
        // A text level with the start does not count as ahead, so each step makes headway in its
        // direction.
        if (ahead <= 0) continue;
        // 30 ahead and 10 aside scores 50 and loses to 45 straight ahead, which scores 45; equal
        // scores keep the earlier text.
        const long long score = ahead + 2LL * std::abs(aside);
        if (score < bestScore) {
            bestScore = score;
            best = &text;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

void TextSteering::click(machine::InputSink& sink) const {
    // The move goes first, so that the press lands where the keyboard put the pointer.
    if (pointer_) sink.pointerMoved(pointer_->x, pointer_->y);
    sink.buttonChanged(pc::mouse::button::kLeft, true);
    sink.buttonChanged(pc::mouse::button::kLeft, false);
}

std::optional<ScreenPoint> TextSteering::step(Heading heading) {
    const std::optional<ShownText> text = textToward(texts_, pointer_, heading);
    if (!text) return std::nullopt;
    pointer_ = ScreenPoint{text->centerX(), text->centerY()};
    return pointer_;
}

}  // namespace host
