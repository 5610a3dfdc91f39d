#pragma once

#include <string>

#include "host/settings/settings.h"

namespace test {

// Settings in one line, for tables of cases: "headless scale=2 fullscreen=0 midi=name jack
// 'fluid' script=s.txt(--script) line=0 trace=1 list-midi"; the line, the trace and the listing
// only when not as by default.
inline std::string described(const host::Settings& s) {
    using host::MidiChoice;
    std::string midi;
    switch (s.midi.kind) {
        case MidiChoice::Kind::kDefault: midi = "default"; break;
        case MidiChoice::Kind::kName: midi = "name"; break;
        case MidiChoice::Kind::kVirtual: midi = "virtual"; break;
        case MidiChoice::Kind::kFile: midi = "file"; break;
        case MidiChoice::Kind::kNone: midi = "none"; break;
    }
    if (s.midi.api == MidiChoice::Api::kAlsa) midi += " alsa";
    if (s.midi.api == MidiChoice::Api::kJack) midi += " jack";
    if (!s.midi.value.empty()) midi += " '" + s.midi.value + "'";
    std::string text =
        std::string(s.display == host::DisplayKind::kHeadless ? "headless" : "window") +
        " scale=" + (s.scale ? std::to_string(*s.scale) : "fit") +
        " fullscreen=" + (s.fullscreen ? "1" : "0") + " midi=" + midi;
    if (!s.scriptPath.empty()) text += " script=" + s.scriptPath + "(" + s.scriptNamedBy + ")";
    if (!s.line) text += " line=0";
    if (s.trace) text += " trace=1";
    if (s.listMidi) text += " list-midi";
    return text;
}

}  // namespace test
