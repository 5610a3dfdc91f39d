#pragma once

#include "machine/input/close_sequence.h"
#include "pc/keys.h"

namespace platform {

// What KORVATUN takes as "quit": on its main screen, Escape found waiting after the left button
// is released; in a dialog, Enter.
inline constexpr machine::input::CloseGesture kProgramCloseGesture{pc::key::kEscape,
                                                                   pc::key::kEnter};

}  // namespace platform
