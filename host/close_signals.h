#pragma once

namespace host {

// SIGINT and SIGTERM ask the program to end through its own shutdown. The handlers only set a
// flag and write a byte to a pipe, so that a wait can be woken; a second signal of the same
// kind ends the process at once, as if there were no handler.
void watchCloseSignals();
bool closeSignalled();
// Becomes readable when a close signal has arrived; -1 before watchCloseSignals().
int closeSignalFd();

}  // namespace host
