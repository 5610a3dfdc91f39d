#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/follow/midi_follower.h"

namespace host {

// One entry of a window's picker of MIDI outputs.
struct MenuEntry {
    std::optional<MidiFollower::PortRef> port;  // none: the automatic choice
    std::string where;  // its source and kind: "JACK, makes sound"; "" for the automatic choice
    std::string name;   // as the user knows it, printable
    // The `midi` setting that names it at the next start: "jack:fluid:midi_in"; "" for the
    // automatic choice.
    std::string setting;
    bool inUse = false;  // the port attached or asked for; for the automatic choice: nothing picked

    bool operator==(const MenuEntry&) const = default;
};

// What a window shows of MIDI beneath its screen, in the follower's words.
struct OutputMenu {
    enum class Tone { kPlaying, kWaiting, kTrouble };
    std::string line;  // "MIDI: playing to JACK output port 'fluid:midi_in'"
    Tone tone = Tone::kWaiting;
    bool playing = false;  // a port is attached: every channel can go to it again
    // The automatic choice, then every port in its order, then the ports it never takes. Empty
    // when the output is one the user cannot change here (a file, a virtual port).
    std::vector<MenuEntry> entries;
    // What the line tells once of the General MIDI map for the port in use, in few words; ""
    // for nothing.
    std::string hint;

    bool operator==(const OutputMenu&) const = default;
};

// The menu of the follower as it stands.
OutputMenu outputMenu(const MidiFollower& follower);

// The menu of a program with no MIDI interface.
OutputMenu noOutputMenu();

}  // namespace host
