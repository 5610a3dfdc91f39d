#pragma once

namespace host {

// SIGINT and SIGTERM ask the program to end through its own shutdown. The handlers only set a
// flag; a second signal of the same kind ends the process at once, as if there were no handler.
void watchCloseSignals();
bool closeSignalled();

}  // namespace host
