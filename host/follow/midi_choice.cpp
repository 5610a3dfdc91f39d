/*
 * Turns the user's text into a MIDI choice: reserved words first, then prefixes, and anything else
 * is taken as a port name.
 */
#include "host/follow/midi_choice.h"

#include "machine/text/spaces.h"

namespace host {

using machine::text::withoutSurroundingSpaces;

std::optional<MidiChoice> midiChoiceOf(std::string_view given) {
    const std::string_view value = withoutSurroundingSpaces(given);
    // The three prefixes are each five characters long, so one substr(5) serves them all, once
    // starts_with() has matched.
    const auto rest = [&] { return std::string(withoutSurroundingSpaces(value.substr(5))); };
    MidiChoice midi;
    if (value.empty()) {
        midi.kind = MidiChoice::Kind::kDefault;
    } else if (value == "none") {
        midi.kind = MidiChoice::Kind::kNone;
    } else if (value == "virtual") {
        midi.kind = MidiChoice::Kind::kVirtual;
    } else if (value.starts_with("file:")) {
        midi.kind = MidiChoice::Kind::kFile;
        midi.value = rest();
        if (midi.value.empty()) return std::nullopt;
    } else if (value.starts_with("alsa:") || value.starts_with("jack:")) {
        midi.api = value.starts_with("alsa:") ? MidiChoice::Api::kAlsa : MidiChoice::Api::kJack;
        midi.value = rest();
        // A bare "alsa:" stays the automatic choice with the API recorded; "alsa: Synth" becomes
        // the name "Synth".
        midi.kind = midi.value.empty() ? MidiChoice::Kind::kDefault : MidiChoice::Kind::kName;
    } else {
        midi.kind = MidiChoice::Kind::kName;
        midi.value = std::string(value);
    }
    return midi;
}

}  // namespace host
