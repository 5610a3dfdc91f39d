#pragma once

// Is a key waiting in the keyboard buffer?
bool keyWaiting();
// The next key code (pc/keys.h), without echo; waits for one when none is waiting.
int readKey();
