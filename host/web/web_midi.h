#pragma once

#include <string>

#include "host/process/settings.h"
#include "machine/machine.h"
#include "machine/midi/following_output.h"

namespace host {

// The browser's Web MIDI outputs, followed as they come and go: attached to the one the user
// picked on the page, else to the one the choice names (by the same rule as on the desktop),
// detached when it goes, and attached again, the card's memory of each channel's program going
// first, when one is back. Each change of state is one line for the user.
class WebMidiOutput : public machine::midi::FollowingOutput {
public:
    WebMidiOutput(MidiChoice choice, machine::Reporter report);

    // Looks at the outputs and the user's pick as they are now.
    void follow();

private:
    class PageLink;

    void refused(const std::string& port);
    void report(const std::string& line) const;

    const MidiChoice choice_;
    machine::Reporter report_;
    std::string attachedId_;
    std::string attachedName_;
    bool everAttached_ = false;
    bool saidWaiting_ = false;
};

}  // namespace host
