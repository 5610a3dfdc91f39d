/*
 * Brings up the graphics screen, hands control to the main screen until the user quits, then
 * returns to text mode.
 */
#include <cstdint>

#include "platform/graphics.h"
#include "program/app/dialogs.h"
#include "program/app/lifecycle.h"
#include "program/app/main_screen.h"
#include "program/sound/mpu_driver.h"
#include "program/ui/button.h"
#include "program/ui/mouse.h"

int main() {
    // Destroyed in the reverse order: Info first, then Exit.
    Button exitButton;
    Button infoButton;

    printStartBanner();
    registerbgidriver(&vgaGraphicsDriver);
    startGraphics();
    // Must come before drawMainScreen, which already sends the recalled programs to the interface,
    // and after startGraphics, since mpuFailed leaves graphics.
    mpuSetErrorHandler(mpuFailed);

    const int maxX = getmaxx();
    const int maxY = getmaxy();
    drawTitle(maxX);

    std::int16_t selectedChannel = 0;  // channel 2
    drawMainScreen(exitButton, infoButton, selectedChannel, maxX, maxY);
    runMainScreen(exitButton, infoButton, selectedChannel);

    mouse.hide();
    stopGraphics();
    printExitBanner();
    return 0;
}
