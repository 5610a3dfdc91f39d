#pragma once

#include <string>

namespace host {

// Shows `text` in a message box of the desktop's, titled "KORVATUN", and returns once the user
// has closed it, when there is a desktop to show it on: DISPLAY or WAYLAND_DISPLAY is set and
// SDL's video starts on a driver that shows something (not offscreen or dummy). Whether it was
// shown.
bool showErrorBox(const std::string& text);

}  // namespace host
