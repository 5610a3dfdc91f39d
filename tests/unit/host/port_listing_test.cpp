// What --list-midi answers, from what the sources said: every port best first, its kind, the
// automatic choice and the named one, and why a source has none.
#include "host/midi/port_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::MidiChoice;
using host::MidiPort;
using host::PortKind;
using host::SourceInfo;
using host::SourceView;

// Each is paired below with a view at the same index. The listing takes from it the word that a
// source's lines start with, as JACK in "JACK: not answering", since a view holds no such word.
const SourceInfo kAlsa = SourceInfo::alsa(false);
const SourceInfo kJack = SourceInfo::jack(false);

// Part of a port's name is enough for a choice by name: "keys" below marks 'keys:midi_in' and
// "fluid" marks 'fluid:midi_00'. A plain MidiChoice{} is the case of no choice given, and then no
// port is marked as chosen.
MidiChoice named(const std::string& name) {
    MidiChoice choice;
    choice.kind = MidiChoice::Kind::kName;
    choice.value = name;
    return choice;
}

// Every case compares the whole text that portListing returns, so the order of the lines, the
// remark on each and the closing messages are checked together.
TEST(PortListing, ListsEveryPortBestFirstAndWhySourcesHaveNone) {
    // The keyboard stands before the synth here, yet the synth's line comes first in the listings,
    // so the order must come from the port's kind and not from the view.
    const SourceView jack{true,
                          true,
                          {{"keys:midi_in", "keys:midi_in", PortKind::kApplication},
                           {"fluid:midi_00", "fluid:midi_00", PortKind::kSynth}},
                          {}};
    // Both ports have the same kind, so the kind alone cannot put the through port last. Together
    // with jack the order is device, synth, other program, through port, and the first of these is
    // the automatic choice.
    const SourceView alsa{true,
                          true,
                          {{"14:0", "Midi Through:Midi Through Port-0 14:0", PortKind::kHardware},
                           {"24:0", "UM-ONE:UM-ONE MIDI 1 24:0", PortKind::kHardware}},
                          {}};
    const struct {
        const char* name;
        MidiChoice choice;
        std::string namedBy;  // what gave the choice
        // sources[i] goes with views[i]. In the case of two empty sources the reason "no ALSA
        // sequencer" belongs to kAlsa, and the default view after it makes the JACK line say "not
        // answering".
        std::vector<SourceInfo> sources;
        std::vector<SourceView> views;
        std::string listing;
    } cases[] = {
        {"a synth before a keyboard, a name marked",
         named("keys"),
         "--midi",
         {kJack},
         {jack},
         "JACK 'fluid:midi_00' (makes sound): the automatic choice\n"
         "JACK 'keys:midi_in' (another program): the choice given by --midi\n"},
        {"a name from the settings file is the file's",
         named("keys"),
         "the settings file /home/u/.config/korvatun/korvatun.conf",
         {kJack},
         {jack},
         "JACK 'fluid:midi_00' (makes sound): the automatic choice\n"
         "JACK 'keys:midi_in' (another program): the choice given by the settings file "
         "/home/u/.config/korvatun/korvatun.conf\n"},
        {"a device first, a through port last and never chosen",
         MidiChoice{},
         "",
         {kAlsa, kJack},
         {alsa, jack},
         "ALSA 'UM-ONE:UM-ONE MIDI 1 24:0' (a device): the automatic choice\n"
         "JACK 'fluid:midi_00' (makes sound)\n"
         "JACK 'keys:midi_in' (another program)\n"
         "ALSA 'Midi Through:Midi Through Port-0 14:0' (a device): a through port, never the "
         "automatic choice\n"},
        {"the choice and the automatic choice the same",
         named("fluid"),
         "KORVATUN_MIDI",
         {kJack},
         {jack},
         "JACK 'fluid:midi_00' (makes sound): the automatic choice, and the one given by "
         "KORVATUN_MIDI\n"
         "JACK 'keys:midi_in' (another program)\n"},
        {"a name that matches no port is said to",
         named("nosuch"),
         "--midi",
         {kAlsa, kJack},
         {alsa, jack},
         "ALSA 'UM-ONE:UM-ONE MIDI 1 24:0' (a device): the automatic choice\n"
         "JACK 'fluid:midi_00' (makes sound)\n"
         "JACK 'keys:midi_in' (another program)\n"
         "ALSA 'Midi Through:Midi Through Port-0 14:0' (a device): a through port, never the "
         "automatic choice\n"
         "No output port matches 'nosuch' (given by --midi).\n"},
        {"a name on no port at all, from the environment, shown escaped",
         named("no\x1Bsuch"),
         "KORVATUN_MIDI",
         {kAlsa},
         {SourceView{true, false, {}, "no ALSA sequencer"}},
         "ALSA: no ALSA sequencer\nNo MIDI output ports.\n"
         "No output port matches 'no\\x1Bsuch' (given by KORVATUN_MIDI).\n"},
        {"sources without ports say why",
         MidiChoice{},
         "",
         {kAlsa, kJack},
         {SourceView{true, false, {}, "no ALSA sequencer"}, SourceView{}},
         "ALSA: no ALSA sequencer\nJACK: not answering\nNo MIDI output ports.\n"},
        {"names are shown escaped",
         MidiChoice{},
         "",
         {kJack},
         {SourceView{true, true, {{"ev\x1B[2Jil:in", "ev\x1B[2Jil:in", PortKind::kSynth}}, {}}},
         "JACK 'ev\\x1B[2Jil:in' (makes sound): the automatic choice\n"},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the case's
        // name tells which one failed.
        EXPECT_EQ(host::portListing(c.choice, c.namedBy, c.sources, c.views), c.listing) << c.name;
    }
}

}  // namespace
