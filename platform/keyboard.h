#pragma once

// Is a key waiting in the keyboard buffer?
bool keyWaiting();
// The next key code (13 Enter, 27 Escape, printable characters as ASCII), without echo; waits
// for one when none is waiting.
int readKey();
