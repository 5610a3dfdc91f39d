/*
 * Shows small dialogs with a title, centred text and an OK button, and ends the program when the
 * MPU-401 does not respond. Each dialog places its window before opening it, prints, then waits on
 * the button before closing.
 */
#include "program/app/dialogs.h"

#include <cstdlib>

#include "pc/colors.h"
#include "pc/keys.h"
#include "platform/announce.h"
#include "platform/graphics.h"
#include "program/app/lifecycle.h"
#include "program/app/program_info.h"
#include "program/ui/button.h"
#include "program/ui/window.h"

namespace {

// Centred on the screen.
void center(TitledWindow& window, std::int16_t width, std::int16_t height) {
    window.setSize(width, height);
    // With a largest x of 639, a window 350 wide starts at (639 - 350) / 2 = 144.
    window.setPosition(static_cast<std::int16_t>((getmaxx() - width) / 2),
                       static_cast<std::int16_t>((getmaxy() - height) / 2));
}

}  // namespace

void showProgramInfo() {
    TitledWindow window;
    Button ok(290, 140, 40, 17);
    center(window, 350, 180);
    window.setTitle("Program info");
    window.open();

    setcolor(pc::color::kYellow);
    window.print("\n\n\n");
    window.printCentered("%s %s", kProgramName, kProgramVersion);
    setcolor(pc::color::kBlack);
    window.printCentered("\n\nReleased %s by Korvatun Crew", kReleaseDate);
    window.printCentered("\n\nKuvitteellinen katu 0");
    window.printCentered("\n\n00000 KUOPIO");
    window.printCentered("\n\nFinland");
    window.printCentered("\n\n\nTel. +358 00 000 0000");

    ok.setLabel("OK");
    ok.show();
    ok.waitFor(pc::key::kEnter);
    window.close();
}

void showNote(const char* text) {
    TitledWindow window;
    Button ok(190, 40, 40, 17);
    center(window, 250, 80);
    window.setTitle("Note");
    window.open();

    setcolor(pc::color::kBlue);
    window.print("\n\n");
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    window.printCentered("%s", text);
    // Comes before the wait, so the message is out while the dialog is still open.
    announce(text);

    ok.setLabel("OK");
    ok.show();
    ok.waitFor(pc::key::kEnter);
    window.close();
}

// Never returns to its caller, as std::exit ends the process. The note comes before stopGraphics()
// because it is drawn on the graphics screen.
std::int16_t mpuFailed() {
    showNote("MPU-401 not responding!");
    stopGraphics();
    std::exit(-1);
}
