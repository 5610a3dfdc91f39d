#pragma once

#include <map>
#include <string>
#include <utility>

#include "host/follow/midi_choice.h"
#include "host/follow/midi_follower.h"

namespace host {

// What a page shows of MIDI beside its screen, in the follower's words: the line, whether "Send
// all again" can, and the picker's entries that are not outputs' labels.
struct MidiStatus {
    std::string line;       // where MIDI goes: "MIDI: playing to Stand-in MT-32"
    bool playing = false;   // an output is attached: every channel can go to it again
    std::string automatic;  // the picker's entry for the choice's own output
    std::string picked;     // the output picked over the choice, by its id; "" for none
    std::string absent;     // the picker's entry for the picked output while it is not listed

    bool operator==(const MidiStatus&) const = default;
};

// A page without a MIDI interface (?midi=none), which has no follower.
MidiStatus noInterfaceStatus();

// The status of a page's one Web MIDI source, made from its follower's state and what only the
// page knows, which it hands over as data: that it is asking the browser for MIDI, how it labels
// each output (apart from others of the same name), and what the output threw at the last
// message it did not take.
class StatusLine {
public:
    explicit StatusLine(MidiChoice choice) : choice_(std::move(choice)) {}

    // The page asks the browser for MIDI (again, after a no), or has its answer.
    void asking(bool asking) { asking_ = asking; }
    // How the page labels the output `id`, listed now. The last label of each is kept, for the
    // output picked after it has gone.
    void labelled(const std::string& id, std::string label);
    // Why the last message that did not go was refused; "" when that is not known.
    void refused(std::string why) { refusal_ = std::move(why); }

    MidiStatus status(const MidiFollower& follower) const;

private:
    std::string labelOf(const std::string& id) const;

    const MidiChoice choice_;
    bool asking_ = false;
    std::map<std::string, std::string> labels_;
    std::string refusal_;
};

}  // namespace host
