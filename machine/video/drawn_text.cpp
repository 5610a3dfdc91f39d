/*
 * Remembers each text drawn on the screen and tells which can still be read, by checking the
 * framebuffer against the font's glyphs. drawn() adds to a list kept in drawing order, and shown()
 * walks it from the newest back. For each entry placed() works out the visible box from the
 * drawing alone, and shows() then compares the pixels in that box. No result is stored, so a text
 * hidden at one call can be back at the next.
 */
#include "machine/video/drawn_text.h"

#include <algorithm>

#include "machine/video/font.h"

namespace machine::video {

namespace {

// Corners are included, so boxes that share one pixel column overlap: a right edge of 7 meets a
// left edge of 7, but not one of 8.
bool overlap(const ShownText& a, const ShownText& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

void DrawnTexts::drawn(const Drawing& drawing, std::string_view text) {
    ++version_;
    // The same text drawn again in the same place, in whatever colour, is that text now.
    std::erase_if(kept_, [&](const Kept& k) {
        // The clip rectangle is not compared either: the new entry replaces the old one along with
        // its clip.
        return k.drawing.x == drawing.x && k.drawing.y == drawing.y &&
               k.drawing.size == drawing.size && k.text == text;
    });
    // Appending keeps the list oldest first, which makeRoom() and shown() rely on.
    kept_.push_back({drawing, std::string(text)});
    if (kept_.size() > kMostKept) makeRoom();
}

void DrawnTexts::clear() {
    // The count goes on instead of restarting, so a caller that compares versions sees the clear
    // as a change.
    ++version_;
    kept_.clear();
}

void DrawnTexts::makeRoom() {
    // This compares pixels for the whole list, so it runs only once the limit is passed.
    std::erase_if(kept_, [this](const Kept& k) { return !showsNow(k); });
    if (kept_.size() > kMostKept) {
        kept_.erase(kept_.begin(),
                    kept_.begin() + static_cast<std::ptrdiff_t>(kept_.size() - kMostKept));
    }
}

bool DrawnTexts::placed(const Kept& kept, ShownText* box) const {
    const Drawing& d = kept.drawing;
    const std::size_t first = kept.text.find_first_not_of(' ');
    // An empty text or one of spaces alone has no box.
    if (first == std::string::npos) return false;
    const std::size_t last = kept.text.find_last_not_of(' ');
    const long long advance = static_cast<long long>(kGlyphSize) * d.size;
    const long long top = std::max<long long>(d.y, std::max(d.clipTop, 0));
    const long long bottom =
        std::min<long long>(d.y + advance - 1, std::min(d.clipBottom, pc::screen::kHeight - 1));
    // Only the outer spaces are cut off. "  HI " at x 10 and size 1 has first 2 and last 3, so its
    // box runs from 10 + 16 = 26 to 10 + 32 - 1 = 41.
    const long long left =
        std::max<long long>(d.x + static_cast<long long>(first) * advance, std::max(d.clipLeft, 0));
    const long long right =
        std::min<long long>(d.x + static_cast<long long>(last + 1) * advance - 1,
                            std::min(d.clipRight, pc::screen::kWidth - 1));
    if (top > bottom || left > right) return false;
    box->text = kept.text.substr(first, last - first + 1);
    box->left = static_cast<int>(left);
    box->right = static_cast<int>(right);
    box->top = static_cast<int>(top);
    box->bottom = static_cast<int>(bottom);
    box->color = d.color & 0x0F;
    return true;
}

// The box must come from placed() for the same entry: it bounds the pixels read and the index into
// the text.
bool DrawnTexts::shows(const Kept& kept, const ShownText& box) const {
    const Drawing& d = kept.drawing;
    const long long advance = static_cast<long long>(kGlyphSize) * d.size;
    const auto color = static_cast<std::uint8_t>(box.color);
    bool inked = false;    // some pixel of a glyph shows
    bool legible = false;  // some pixel beside the glyphs is of another colour
    // Starts at the left edge of the cell that holds box.left, which may lie outside the box. With
    // x -20, size 1 and box.left 0 that is -20 + 16 = -4, character 2.
    for (long long cellLeft = d.x + ((box.left - d.x) / advance) * advance; cellLeft <= box.right;
         cellLeft += advance) {
        const auto index = static_cast<std::size_t>((cellLeft - d.x) / advance);
        const Glyph& glyph = glyphFor(static_cast<unsigned char>(kept.text[index]));
        const long long left = std::max<long long>(cellLeft, box.left);
        const long long right = std::min<long long>(cellLeft + advance - 1, box.right);
        for (long long y = box.top; y <= box.bottom; ++y) {
            const unsigned bits = glyph.rows[static_cast<std::size_t>((y - d.y) / d.size)];
            const std::uint8_t* row = frame_.row(static_cast<int>(y));
            if (d.size == 1 && right - left == kGlyphSize - 1) {
                // A whole cell at size 1, as most texts are: its eight pixels at once.
                unsigned same = 0;
                for (int i = 0; i < kGlyphSize; ++i) {
                    same |= static_cast<unsigned>(row[left + i] == color) << (kGlyphSize - 1 - i);
                }
                // With bits 0x18, same 0x18 passes and is legible; same 0x10 has lost a glyph
                // pixel; same 0xFF passes here but leaves the glyph indistinguishable from its
                // background.
                if (bits & ~same) return false;
                inked = inked || bits != 0;
                legible = legible || (~bits & ~same & 0xFFu) != 0;
                continue;
            }
            for (long long x = left; x <= right; ++x) {
                const bool set = bits & (0x80u >> ((x - cellLeft) / d.size));
                const bool same = row[x] == color;
                if (set && !same) return false;
                inked = inked || set;
                legible = legible || (!set && !same);
            }
        }
    }
    return inked && legible;
}

bool DrawnTexts::showsNow(const Kept& kept) const {
    ShownText box;
    return placed(kept, &box) && shows(kept, box);
}

std::vector<ShownText> DrawnTexts::shown() const {
    std::vector<ShownText> texts;
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) {
        // Beneath a text read already, a text is not read, whatever its pixels.
        ShownText box;
        // Only texts already accepted can hide an older one; a newer text that no longer shows
        // does not. The pixel comparison comes last, as the costliest test.
        if (!placed(*k, &box) ||
            std::any_of(texts.begin(), texts.end(),
                        [&](const ShownText& later) { return overlap(box, later); }) ||
            !shows(*k, box)) {
            continue;
        }
        texts.push_back(std::move(box));
    }
    std::reverse(texts.begin(), texts.end());
    return texts;
}

}  // namespace machine::video
