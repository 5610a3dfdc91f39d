#pragma once

// Waits the given number of milliseconds.
void delayMs(unsigned ms);
