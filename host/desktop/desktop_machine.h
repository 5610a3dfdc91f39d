#pragma once

#include <functional>
#include <string>
#include <variant>

#include "host/midi/midi_loop.h"
#include "host/settings/settings.h"
#include "machine/machine.h"

namespace host {

// How long the start waits for the MIDI output to be there before the program goes on without
// it (a service that does not answer, say); the output follows whenever it comes.
inline constexpr int kMidiStartBoundMs = 1500;

// What this process plugs into its machine.
struct DesktopMachine {
    machine::MachineConfig config;
    machine::Display* window = nullptr;  // in config, when there is one
    MidiLoop* midi = nullptr;            // in config, unless there is no MIDI interface
    // Ends the program's wait for input at once, from any thread (for a close signal): the
    // window's wait, or headless a live script's. Empty when the program never waits.
    std::function<void()> wake;
    // What is left to do once the program has ended: the channels kept, written down.
    std::function<void()> finish;
};

// Where the remembered channels are kept for this process's user.
std::string rememberedChannelsFile();

// The devices `settings` ask for: the window, then the MIDI output, waited for while the window
// is up; the script; where pictures, lines and the trace go. Or the one line that says why they
// cannot be had (a window that cannot open, a malformed script), for exit_status::kBadSetting.
// What cannot be had for want of a thread, a descriptor or memory ends the process at once.
std::variant<DesktopMachine, std::string> desktopMachine(const Settings& settings);

// Whether a live script's malformed line has closed the program: the run must not pass as one
// that went well.
bool liveScriptFailed();

}  // namespace host
