#pragma once

namespace host {

// How KORVATUN's process ends, as its exit status tells, on the desktop and in the browser. The
// program's own are 0 (Exit, Escape, or a close) and 255 (its MIDI interface did not answer).
namespace exit_status {

inline constexpr int kDone = 0;
// A bad option, setting or line of the settings file, a malformed script, or a script's shot
// that could not be written.
inline constexpr int kBadSetting = 2;
// A close request ended the process from outside its own way out, which it did not reach in
// time (stuck in a system call, say).
inline constexpr int kForcedClose = 3;
// The display went away under the program.
inline constexpr int kDisplayLost = 4;
// Something the process needs to run could not be had: a thread, a descriptor, memory.
inline constexpr int kResource = 5;

}  // namespace exit_status

}  // namespace host
