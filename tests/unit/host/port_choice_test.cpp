// Which output port a KORVATUN_MIDI choice picks from the ports the MIDI service lists.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/follow/port_choice.h"
#include "machine/text/case_folding.h"

namespace {

using host::choosePort;
using host::MidiChoice;

MidiChoice named(const std::string& value) {
    MidiChoice choice;
    choice.kind = MidiChoice::Kind::kName;
    choice.value = value;
    return choice;
}

TEST(PortChoice, MatchableNameDropsOnlyTheTrailingClientAndPortNumbers) {
    const struct {
        const char* port;
        const char* matchable;
    } cases[] = {
        {"Munt MT-32:Standard 128:0", "Munt MT-32:Standard"},
        {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
        {"system:midi_playback_1", "system:midi_playback_1"},  // JACK: no numbers
        {"Synth 32", "Synth 32"},                              // a number, not client:port
        {"Synth 1:2:3", "Synth 1:2:3"},
        {"Odd a:0", "Odd a:0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::matchableName(c.port), c.matchable) << c.port;
    }
}

TEST(PortChoice, PicksTheNamedPort) {
    const std::vector<std::string> alsa = {
        "Midi Through:Midi Through Port-0 14:0",
        "Synth:Port 10 32:0",
        "Synth:Port 1 32:1",
        "UM-ONE:UM-ONE MIDI 1 24:0",
        "Munt MT-32:Standard 128:0",
    };
    const struct {
        const char* name;
        std::optional<std::size_t> port;
    } cases[] = {
        {"Port 1", 2},         // exact port part beats "Port 10" listed first
        {"port 10", 1},        // case does not matter
        {"Synth", 1},          // exact client part: its first port
        {"midi 1", 3},         // substring
        {"Port-", 0},          // substring: the first that contains it
        {"MT-32", 4},          // not "Synth:Port 10 32:0" by its numbers
        {"24", std::nullopt},  // client:port numbers are not part of the name
        {"14:0", std::nullopt},
        {"um-one", 3},                     // exact client part
        {"UM-ONE:UM-ONE MIDI 1", 3},       // exact client:port name
        {"Munt MT-32:Standard 128:0", 4},  // the whole name as listed
        {"through", 0},                    // named on purpose, a through port is fine
        {"Fluid", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choosePort(alsa, named(c.name)), c.port) << c.name;
    }
}

// The names are UTF-8, as the sources list them.
TEST(PortChoice, CaseDoesNotMatterInAnyScript) {
    const std::vector<std::string> ports = {
        "Synth:Port 1 32:0", "Синтез MT", "Σύνθεση", "ÉCOLE Synth", "Ահո Box", "ＭＴ-32",
    };
    const struct {
        const char* name;
        std::optional<std::size_t> port;
    } cases[] = {
        {"синтез", 1},
        {"СИНТЕЗ", 1},
        {"σύνθεση", 2},
        {"ΣΎΝΘΕΣΗ", 2},
        {"ςύν", 2},  // a final sigma is a sigma
        {"école", 3},
        {"ահո", 4},
        {"ｍｔ-32", 5},           // full-width letters
        {"ecole", std::nullopt},  // a letter with an accent is another letter
        {"синтеза", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choosePort(ports, named(c.name)), c.port) << c.name;
    }
}

TEST(PortChoice, FoldedCaseKeepsWhatIsNotALetterOrNotUtf8) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"MT-32 [Standard] 128:0", "mt-32 [standard] 128:0"},
        {"Straße STRASSE ẞ", "straße strasse ß"},  // sharp s stays; the capital one is it
        {"İ", "İ"},    // dotted capital I folds to two letters: it stays
        {"𐐀𐐁", "𐐨𐐩"},  // Deseret, beyond the first 65536
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},                           // a stray byte and a cut sequence
        {"\xC0\x81Z", "\xC0\x81z"},          // an overlong sequence is not a letter
        {"\xED\xA0\x80Q", "\xED\xA0\x80q"},  // nor is a surrogate
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(machine::text::foldedCase(c.text), c.folded) << c.text;
    }
}

TEST(PortChoice, TheDefaultPrefersAnMt32ThenTheFirstThatIsNotAThroughPort) {
    const struct {
        std::vector<std::string> ports;
        std::optional<std::size_t> port;
    } cases[] = {
        {{"Midi Through:Midi Through Port-0 14:0", "FLUID Synth:Synth input port 128:0",
          "Munt MT-32:Standard 129:0"},
         2},
        {{"Midi Through:Midi Through Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 24:0",
          "Roland MT32 Box 28:0"},
         2},
        {{"Midi Through:Midi Through Port-0 14:0", "FLUID Synth:Synth input port 128:0"}, 1},
        {{"Synth:Port 1 32:0"}, 0},  // 32 in the numbers is no MT-32
        {{"Midi Through:Midi Through Port-0 14:0"}, std::nullopt},
        {{}, std::nullopt},
    };
    int i = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(choosePort(c.ports, MidiChoice{}), c.port) << "case " << i;
        ++i;
    }
}

}  // namespace

namespace {

using host::MidiPort;
using host::PortKind;

// The automatic choice over ports whose kinds their sources know, as a JACK server with a
// keyboard program started before a synth lists them.
TEST(PortChoice, TheAutomaticChoiceFindsTheSynth) {
    const MidiPort keys{"jack-keyboard:midi_in", "jack-keyboard:midi_in", PortKind::kApplication};
    const MidiPort fluid{"fluid:midi_00", "fluid:midi_00", PortKind::kSynth};
    const MidiPort cable{"24:0", "UM-ONE:UM-ONE MIDI 1 24:0", PortKind::kHardware};
    const MidiPort mt32{"129:0", "Munt MT-32:Standard 129:0", PortKind::kApplication};
    const MidiPort through{"14:0", "Midi Through:Midi Through Port-0 14:0", PortKind::kHardware};
    const MidiPort web{"id-1", "USB MIDI Interface", PortKind::kUnknown};
    const struct {
        const char* name;
        std::vector<MidiPort> ports;
        std::vector<std::size_t> order;
    } cases[] = {
        {"a synth before a keyboard program listed first", {keys, fluid}, {1, 0}},
        {"a device before a synth", {keys, fluid, cable}, {2, 1, 0}},
        {"an MT-32 by name before all", {cable, fluid, mt32}, {2, 0, 1}},
        {"a through port never, even as a device", {through, keys}, {1}},
        {"kinds unknown: the order they come in", {web, through, keys}, {0, 2}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::automaticOrder(c.ports), c.order) << c.name;
        const auto chosen = choosePort(c.ports, MidiChoice{});
        EXPECT_EQ(chosen, c.order.empty() ? std::nullopt : std::optional(c.order.front()))
            << c.name;
    }
    // A name still names the port, whatever its kind.
    EXPECT_EQ(choosePort(std::vector<MidiPort>{fluid, keys}, named("keyboard")), 1u);
}

}  // namespace
