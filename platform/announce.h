#pragma once

// Says a message the screen shows to a user who has no screen to look at: a run without a window
// writes it as a line on standard error. The text is shown as it stands.
void announce(const char* text);
