#include "machine/video/drawn_text.h"

#include <algorithm>

#include "machine/video/font.h"

namespace machine::video {

namespace {

bool overlap(const ShownText& a, const ShownText& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

void DrawnTexts::drawn(const Drawing& drawing, std::string_view text) {
    ++version_;
    // The same text drawn again in the same place, in whatever colour, is that text now.
    std::erase_if(kept_, [&](const Kept& k) {
        return k.drawing.x == drawing.x && k.drawing.y == drawing.y &&
               k.drawing.size == drawing.size && k.text == text;
    });
    kept_.push_back({drawing, std::string(text)});
    if (kept_.size() > kMostKept) makeRoom();
}

void DrawnTexts::clear() {
    ++version_;
    kept_.clear();
}

void DrawnTexts::makeRoom() {
    std::erase_if(kept_, [this](const Kept& k) { return !shows(k, nullptr); });
    if (kept_.size() > kMostKept) {
        kept_.erase(kept_.begin(),
                    kept_.begin() + static_cast<std::ptrdiff_t>(kept_.size() - kMostKept));
    }
}

bool DrawnTexts::shows(const Kept& kept, ShownText* box) const {
    const Drawing& d = kept.drawing;
    const std::size_t first = kept.text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const std::size_t last = kept.text.find_last_not_of(' ');
    const long long advance = static_cast<long long>(kGlyphSize) * d.size;
    const long long clipLeft = std::max(d.clipLeft, 0);
    const long long clipTop = std::max(d.clipTop, 0);
    const long long clipRight = std::min(d.clipRight, pc::screen::kWidth - 1);
    const long long clipBottom = std::min(d.clipBottom, pc::screen::kHeight - 1);
    const long long top = std::max(d.y, clipTop);
    const long long bottom = std::min(d.y + advance - 1, clipBottom);
    if (top > bottom) return false;
    const int color = d.color & 0x0F;
    long long boxLeft = 0, boxRight = -1;
    bool inked = false;    // some pixel of a glyph shows
    bool legible = false;  // some pixel beside the glyphs is of another colour
    for (std::size_t i = first; i <= last; ++i) {
        const long long cellLeft = d.x + static_cast<long long>(i) * advance;
        const long long left = std::max(cellLeft, clipLeft);
        const long long right = std::min(cellLeft + advance - 1, clipRight);
        if (left > right) continue;
        if (boxRight < boxLeft) boxLeft = left;
        boxRight = right;
        const Glyph& glyph = glyphFor(static_cast<unsigned char>(kept.text[i]));
        for (long long y = top; y <= bottom; ++y) {
            const std::uint8_t bits = glyph.rows[static_cast<std::size_t>((y - d.y) / d.size)];
            const std::uint8_t* row = frame_.row(static_cast<int>(y));
            for (long long x = left; x <= right; ++x) {
                const bool set = bits & (0x80 >> ((x - cellLeft) / d.size));
                const bool same = row[x] == color;
                if (set) {
                    if (!same) return false;
                    inked = true;
                } else if (!same) {
                    legible = true;
                }
            }
        }
    }
    if (!inked || !legible) return false;
    if (box) {
        box->text = kept.text.substr(first, last - first + 1);
        box->left = static_cast<int>(boxLeft);
        box->right = static_cast<int>(boxRight);
        box->top = static_cast<int>(top);
        box->bottom = static_cast<int>(bottom);
        box->color = color;
    }
    return true;
}

std::vector<ShownText> DrawnTexts::shown() const {
    std::vector<ShownText> texts;
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) {
        ShownText box;
        if (!shows(*k, &box)) continue;
        if (std::any_of(texts.begin(), texts.end(),
                        [&](const ShownText& later) { return overlap(box, later); })) {
            continue;
        }
        texts.push_back(std::move(box));
    }
    std::reverse(texts.begin(), texts.end());
    return texts;
}

}  // namespace machine::video
