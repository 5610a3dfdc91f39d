#pragma once

#include <termios.h>

namespace host {

// A terminal whose settings the program changed (a serial MIDI adapter put in raw mode) gets
// them back however the program ends: its owner gives them back on the way out, and a close
// that ends the process from outside its own exit path calls restoreTerminals() before it does.
// Safe to call from any thread; restoreTerminals() only calls tcsetattr.
void rememberTerminal(int fd, const termios& settings);
void forgetTerminal(int fd);
void restoreTerminals();

}  // namespace host
