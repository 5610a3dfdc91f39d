/*
 * Checks the 8-pixel-wide bitmap font through glyphFor, which is asked for character codes from 0
 * to 255. The tests establish that printable ASCII characters have distinct glyphs, that other
 * codes share one visible replacement glyph, and that shapes keep to common columns, heights and
 * symmetries. Small helpers read single pixels and turn a code or glyph into text, so that a
 * failure shows the character and its picture.
 */
#include "machine/video/font.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using machine::video::Glyph;
using machine::video::glyphFor;
using machine::video::kGlyphSize;

constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;

// Bit 7 of a row is its leftmost pixel: x = 0 shifts by 7, x = 7 by 0. Both coordinates must lie
// between 0 and 7.
bool pixel(const Glyph& glyph, int x, int y) { return (glyph.rows[y] >> (7 - x)) & 1; }

// A value-initialized Glyph has no pixel set, so equality with it means blank.
bool blank(const Glyph& glyph) { return glyph == Glyph{}; }

// "'A' (65)", for naming a character in a failure message.
std::string name(int code) {
    std::string text;
    // Codes outside printable ASCII are named by number alone, such as "(10)", to keep control
    // characters out of the message.
    if (code >= kFirstPrintable && code <= kLastPrintable) {
        text = "'";
        text += static_cast<char>(code);
        text += "' ";
    }
    return text + "(" + std::to_string(code) + ")";
}

// The glyph as rows of '#' and '.', for showing in a failure message.
std::string picture(const Glyph& glyph) {
    std::string text;
    for (int y = 0; y < kGlyphSize; ++y) {
        for (int x = 0; x < kGlyphSize; ++x) text += pixel(glyph, x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

// Code 0 serves as the reference for the replacement glyph; a test below checks that the other
// non-printable codes draw the same one.
const Glyph& missingGlyph() { return glyphFor(0); }

TEST(Font, SpaceIsBlank) { EXPECT_TRUE(blank(glyphFor(' '))) << picture(glyphFor(' ')); }

TEST(Font, EveryPrintableCharacterBesidesSpaceSetsAPixel) {
    for (int code = kFirstPrintable + 1; code <= kLastPrintable; ++code) {
        EXPECT_FALSE(blank(glyphFor(static_cast<unsigned char>(code))))
            << name(code) << " is blank";
    }
}

TEST(Font, EveryPrintableGlyphDiffersFromEveryOther) {
    for (int a = kFirstPrintable; a <= kLastPrintable; ++a) {
        // Starting at a + 1 compares each pair once and no glyph with itself.
        for (int b = a + 1; b <= kLastPrintable; ++b) {
            const Glyph& first = glyphFor(static_cast<unsigned char>(a));
            EXPECT_FALSE(first == glyphFor(static_cast<unsigned char>(b)))
                << name(a) << " and " << name(b) << " share a glyph:\n"
                << picture(first);
        }
    }
}

TEST(Font, MissingGlyphIsVisibleAndDiffersFromEveryPrintableGlyph) {
    EXPECT_FALSE(blank(missingGlyph()));
    // Space is included here, so the replacement glyph cannot be mistaken for a gap in the text.
    for (int code = kFirstPrintable; code <= kLastPrintable; ++code) {
        EXPECT_FALSE(glyphFor(static_cast<unsigned char>(code)) == missingGlyph())
            << name(code) << " draws the missing-character glyph";
    }
}

TEST(Font, CodesOutsidePrintableAsciiDrawTheMissingGlyph) {
    struct Range {
        const char* what;
        int first;
        int last;
    };
    // Together the ranges hold 32 + 1 + 128 = 161 codes, which with the 95 printable ones make up
    // all 256.
    const Range ranges[] = {
        {"control codes", 0, 31},
        {"delete", 127, 127},
        {"upper half", 128, 255},
    };
    for (const Range& range : ranges) {
        for (int code = range.first; code <= range.last; ++code) {
            const Glyph& glyph = glyphFor(static_cast<unsigned char>(code));
            EXPECT_EQ(glyph, missingGlyph()) << range.what << ": " << name(code) << " draws\n"
                                             << picture(glyph);
        }
    }
}

// Column 7 is the gap between neighbouring characters on a line.
TEST(Font, EveryGlyphLeavesColumnSevenClear) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int code = 0; code <= 255; ++code) {
        const Glyph& glyph = glyphFor(static_cast<unsigned char>(code));
        for (int y = 0; y < kGlyphSize; ++y) {
            EXPECT_FALSE(pixel(glyph, 7, y)) << name(code) << " sets column 7 in row " << y << ":\n"
                                             << picture(glyph);
        }
    }
}

// Letters and digits share a baseline (row 6) and fall into four heights: capitals, digits
// and lowercase ascenders reach the top two rows; the other lowercase letters start at row 2,
// below the capitals; only descenders reach row 7, the gap between lines.
TEST(Font, LettersAndDigitsKeepToTheirLineHeights) {
    struct Group {
        std::string_view characters;
        int topRowMin;
        int topRowMax;
        int bottomRow;
    };
    const Group groups[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, 1, 6},
        {"bdfhiklt", 0, 1, 6},
        {"j", 0, 1, 7},
        {"acemnorsuvwxz", 2, 2, 6},
        {"gpqy", 2, 2, 7},
    };
    int checked = 0;
    for (const Group& group : groups) {
        for (const char c : group.characters) {
            const Glyph& glyph = glyphFor(static_cast<unsigned char>(c));
            // These starting values mean that no set row has been found. A blank glyph keeps top
            // at kGlyphSize and bottom at -1, and so fails the checks below.
            int top = kGlyphSize;
            int bottom = -1;
            for (int y = 0; y < kGlyphSize; ++y) {
                if (glyph.rows[y] == 0) continue;
                // Only the first set row becomes the top, while bottom moves on to the last one;
                // blank rows between, as under the dot of an 'i', do not matter.
                if (top == kGlyphSize) top = y;
                bottom = y;
            }
            EXPECT_GE(top, group.topRowMin) << name(c) << ":\n" << picture(glyph);
            EXPECT_LE(top, group.topRowMax) << name(c) << ":\n" << picture(glyph);
            EXPECT_EQ(bottom, group.bottomRow) << name(c) << ":\n" << picture(glyph);
            ++checked;
        }
    }
    // The groups hold 36 + 8 + 1 + 13 + 4 = 62 characters, so one dropped from a group is noticed.
    EXPECT_EQ(checked, 26 + 26 + 10);
}

// Paired shapes are drawn as exact mirror images of each other about column 3, the middle of
// the seven columns a glyph may use.
TEST(Font, PairedShapesMirrorEachOther) {
    const std::string_view pairs[] = {"()", "[]", "{}", "<>", "/\\", "bd", "pq"};
    for (const std::string_view pair : pairs) {
        const Glyph& left = glyphFor(static_cast<unsigned char>(pair[0]));
        const Glyph& right = glyphFor(static_cast<unsigned char>(pair[1]));
        // Differences are gathered in one flag, so a bad pair is reported once with both pictures
        // instead of once for each pixel.
        bool mirrored = true;
        for (int y = 0; y < kGlyphSize; ++y) {
            for (int x = 0; x <= 6; ++x) {
                // Column 0 is compared with 6, 1 with 5, and column 3 with itself.
                if (pixel(left, x, y) != pixel(right, 6 - x, y)) mirrored = false;
            }
        }
        EXPECT_TRUE(mirrored) << name(pair[0]) << " and " << name(pair[1]) << " differ:\n"
                              << picture(left) << "\n"
                              << picture(right);
    }
}

}  // namespace
