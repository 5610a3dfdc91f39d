#pragma once

// The 640 x 480 16-colour graphics screen, filled dark grey, with the pointer's range reset
// to it (and the pointer hidden).
void startGraphics();
// Back to text mode.
void stopGraphics();

// The one-line banner printed when the program starts.
void printStartBanner();
// The banner again, then what the program is for; printed when it ends.
void printExitBanner();

// The program's name, centred near the top of the screen in cyan at double size.
void drawTitle(int maxX);
