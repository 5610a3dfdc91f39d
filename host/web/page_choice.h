#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/follow/midi_choice.h"

namespace host {

// The longest output name the page's ?midi= takes, in characters.
inline constexpr std::size_t kPageMidiNameLimit = 1024;

struct PageMidiChoice {
    MidiChoice choice;
    // One line naming the value and what is allowed, when the page cannot take it.
    std::optional<std::string> error;
};

// The page's ?midi=VALUE (nothing when the address has none), taken as KORVATUN_MIDI is on the
// desktop: spaces around it do not count; empty, the automatic choice; "none", in any case, no MIDI
// interface; otherwise the name of an output. A value with a NUL in it, a name longer than
// kPageMidiNameLimit characters, and what a page has not (a virtual port, a file, an ALSA or JACK
// port) are refused.
PageMidiChoice pageMidiChoice(std::optional<std::string_view> value);

}  // namespace host
