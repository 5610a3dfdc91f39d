/*
 * Draws texts, bars, lines and saved images through a rasterizer and checks which texts it still
 * reports as readable. Each test paints the whole screen first, draws with the fixture's helpers,
 * then compares the reported words or boxes with what the pixels should still show. The texts and
 * the drawing state belong to the fixture's one raster, so a later drawing can take an earlier
 * text away or bring it back.
 */
#include "machine/video/drawn_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/video/framebuffer.h"
#include "machine/video/rasterizer.h"

namespace {

using machine::video::Framebuffer;
using machine::video::Rasterizer;
using machine::video::ShownText;
using machine::video::Viewport;

class DrawnTextTest : public ::testing::Test {
public:
    DrawnTextTest() { raster.resetState(); }

    void fill(int color, int x1, int y1, int x2, int y2) {
        raster.state().fillColor = color;
        raster.bar(x1, y1, x2, y2);
    }
    void text(int color, int x, int y, const char* what) {
        raster.state().color = color;
        raster.outText(x, y, what);
    }
    std::vector<std::string> words() const {
        std::vector<std::string> out;
        for (const ShownText& t : raster.texts().shown()) out.push_back(t.text);
        return out;
    }

    // Must be declared before the raster, which is built on it. The members are public because the
    // cases' draw functions reach the raster and the helpers through a DrawnTextTest reference.
    Framebuffer frame;
    Rasterizer raster{frame};
};

TEST_F(DrawnTextTest, ATextShowsWithTheBoxOfItsCharactersAndWithoutItsSpaces) {
    fill(5, 0, 0, 639, 479);
    text(15, 100, 50, "  Sitar ");
    const std::vector<ShownText> shown = raster.texts().shown();
    ASSERT_EQ(shown.size(), 1u);
    // Two leading spaces of 8 pixels move the left edge from 100 to 116. Five characters take 40
    // pixels, so the inclusive right edge is 116 + 39 = 155.
    EXPECT_EQ(shown[0], (ShownText{"Sitar", 116, 50, 155, 57, 15}));
    EXPECT_TRUE(shown[0].contains(120, 53));
}

// Each case draws on a magenta screen and says which texts are read afterwards.
TEST_F(DrawnTextTest, WhatIsReadIsWhatTheScreenStillShows) {
    struct Case {
        const char* name;
        void (*draw)(DrawnTextTest&);
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"a shadow beneath its text",
         [](DrawnTextTest& t) {
             t.text(0, 11, 11, "Info");
             t.text(15, 10, 10, "Info");
         },
         {"Info"}},
        {"a field cleared and a new name in it",
         [](DrawnTextTest& t) {
             t.text(15, 20, 20, "AcPiano1");
             t.fill(0, 10, 18, 100, 30);
             t.text(15, 36, 20, "Sitar");
         },
         {"Sitar"}},
        {"a field cleared in the text's own colour",
         [](DrawnTextTest& t) {
             t.text(15, 20, 20, "AcPiano1");
             // The glyphs' own pixels keep colour 15 here, so the text is lost only because the
             // background around them changed.
             t.fill(15, 10, 18, 100, 30);
         },
         {}},
        {"a line through the text",
         [](DrawnTextTest& t) {
             t.text(15, 20, 20, "Sitar");
             t.raster.state().color = 1;
             t.raster.line(0, 23, 200, 23);
         },
         {}},
        {"a longer name over a shorter one",
         [](DrawnTextTest& t) {
             t.text(15, 20, 20, "Koto");
             // The first four characters land on identical pixels, yet only the newer, longer text
             // may be read.
             t.text(15, 20, 20, "Koto2");
         },
         {"Koto2"}},
        {"texts side by side",
         [](DrawnTextTest& t) {
             t.text(15, 0, 0, "Info");
             t.text(15, 40, 0, "Exit");
             t.text(14, 0, 8, "Koto");
         },
         {"Info", "Exit", "Koto"}},
        {"a text of spaces", [](DrawnTextTest& t) { t.text(15, 0, 0, "   "); }, {}},
        {"a text off the screen", [](DrawnTextTest& t) { t.text(15, 700, 10, "Koto"); }, {}},
        {"a text clipped by the viewport",
         [](DrawnTextTest& t) {
             t.raster.setViewport(Viewport{0, 0, 19, 479, true});
             t.text(15, 4, 4, "Sitar");
         },
         {"Sitar"}},
        {"a text clipped away",
         [](DrawnTextTest& t) {
             t.raster.setViewport(Viewport{0, 0, 19, 479, true});
             t.text(15, 30, 4, "Sitar");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one raster, so texts and state left by the previous case are cleared
        // before the background is painted.
        raster.forgetTexts();
        raster.resetState();
        fill(5, 0, 0, 639, 479);
        c.draw(*this);
        EXPECT_EQ(words(), c.read);
    }
}

TEST_F(DrawnTextTest, AClippedTextIsBoxedAsFarAsItShows) {
    fill(5, 0, 0, 639, 479);
    raster.setViewport(Viewport{0, 0, 19, 479, true});
    text(15, 4, 4, "Sitar");
    const std::vector<ShownText> shown = raster.texts().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].left, 4);
    // Unclipped, the box would end at 4 + 39 = 43; the viewport's last column is 19.
    EXPECT_EQ(shown[0].right, 19);
}

TEST_F(DrawnTextTest, AWindowsTextsGoWithItAndWhatItCoveredIsReadAgain) {
    fill(5, 0, 0, 639, 479);
    text(15, 100, 100, "AcPiano1");
    text(15, 300, 100, "Sitar");
    std::vector<std::uint8_t> saved(Rasterizer::imageSize(90, 90, 200, 130));
    // The saved rectangle holds all of "AcPiano1" (columns 100 to 163) but not "Sitar", which
    // starts at 300. Putting it back therefore removes "OK" and restores "AcPiano1", ahead of
    // "Sitar" as first drawn.
    raster.getImage(90, 90, 200, 130, saved.data());
    fill(7, 90, 90, 200, 130);
    text(0, 120, 110, "OK");
    EXPECT_EQ(words(), (std::vector<std::string>{"Sitar", "OK"}));
    raster.putImage(90, 90, saved.data(), 0);
    EXPECT_EQ(words(), (std::vector<std::string>{"AcPiano1", "Sitar"}));
}

TEST_F(DrawnTextTest, TextsDrawnAgainAndAgainKeepWhatShows) {
    fill(5, 0, 0, 639, 479);
    text(15, 0, 0, "Title");
    for (int i = 0; i < 5000; ++i) {
        fill(0, 0, 20, 200, 40);
        // Each number starts between columns 0 and 49 and is wiped by the next bar, while "Title"
        // in rows 0 to 7 stays untouched.
        text(15, i % 50, 24, std::to_string(i).c_str());
    }
    EXPECT_EQ(words(), (std::vector<std::string>{"Title", "4999"}));
    raster.forgetTexts();
    EXPECT_TRUE(words().empty());
}

}  // namespace
