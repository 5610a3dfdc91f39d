#pragma once

#include <cstdint>

// The program-information window; returns when it is dismissed with Enter or its OK button.
void showProgramInfo();
// A one-line note in a small window; returns when it is dismissed. The text is shown as it
// stands.
void showNote(const char* text);
// The failure handler of the MPU-401 driver: says the interface does not answer, leaves
// graphics and ends the program with status -1 (255). Never returns.
std::int16_t mpuFailed();
