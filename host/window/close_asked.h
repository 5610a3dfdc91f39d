#pragma once

namespace host {

// Whether the user has asked the window to close, the request left where the window takes it
// from: for a wait before the program runs, which ends then, so that the program sees the close
// at its first poll. On the thread that made the window; false when there is none.
bool windowCloseAsked();

}  // namespace host
