/*
 * Runs one title screen between starting and stopping graphics.
 */
#include "app/lifecycle.h"
#include "platform/graphics.h"
#include "ui/mouse.h"

int main() {
    printStartBanner();
    registerbgidriver(&vgaGraphicsDriver);
    startGraphics();

    // Largest x, not the width: 639 across 640 pixels.
    const int maxX = getmaxx();
    drawTitle(maxX);

    mouse.hide();
    stopGraphics();
    printExitBanner();
    return 0;
}
