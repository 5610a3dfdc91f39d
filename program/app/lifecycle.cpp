#include "program/app/lifecycle.h"

#include <cstdio>

#include "pc/colors.h"
#include "platform/graphics.h"
#include "program/app/program_info.h"
#include "program/ui/mouse.h"

// The first line of both banners; it takes the name, the version and the release date.
#define KORVATUN_BANNER "%s %s  --  released %s by the Korvatun Crew, Kuopio, Finland\n"

namespace {

constexpr int kTitleTop = 46;

}  // namespace

void startGraphics() {
    int driver = graphics::kVgaDriver;
    int mode = graphics::kVgaHighMode;
    initgraph(&driver, &mode, "");
    mouse.reset();
    setfillstyle(graphics::kSolidFill, pc::color::kDarkGrey);
    bar(0, 0, getmaxx(), getmaxy());
}

void stopGraphics() { closegraph(); }

// Each banner is flushed at once, so that a reader of a pipe sees the start banner before the
// graphics screen comes up.
void printStartBanner() {
    std::printf(KORVATUN_BANNER, kProgramName, kProgramVersion, kReleaseDate);
    std::fflush(stdout);
}

void printExitBanner() {
    std::printf(KORVATUN_BANNER
                "\n"
                "Used to change the sound of MT-32's channels 2-9.\n"
                "This is called \"Program Change\" in MIDI terminology.\n"
                "A mouse is required.\n",
                kProgramName, kProgramVersion, kReleaseDate);
    std::fflush(stdout);
}

void drawTitle(int maxX) {
    settextstyle(graphics::kDefaultFont, graphics::kHorizontal, 2);
    setcolor(pc::color::kCyan);
    outtextxy((maxX - textwidth(kProgramName)) / 2, kTitleTop, kProgramName);
}
