// What a window's line shows of the follower: its words and tone in each phase, and the list of
// outputs in the automatic choice's order with the one in use marked.
#include "host/follow/output_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using host::MidiChoice;
using host::MidiFollower;
using host::MidiPort;
using host::OutputMenu;
using host::PortKind;
using host::SourceInfo;
using host::SourceView;
using Tone = OutputMenu::Tone;

// Stands in for the real ports: an empty OpenResult counts as opened, since the follower then
// reports that it is playing, and each write succeeds. The phases are thus set by the listings and
// calls of a case alone.
class Opens : public MidiFollower::Actions {
public:
    OpenResult open(std::size_t, const MidiPort&) override { return {}; }
    void close(std::size_t, const MidiPort&) override {}
    bool write(std::size_t, const MidiPort&, std::span<const std::uint8_t>) override {
        return true;
    }
    void say(const std::string&) override {}
};

MidiChoice choice(MidiChoice::Kind kind, const std::string& value = "",
                  MidiChoice::Api api = MidiChoice::Api::kAny) {
    MidiChoice c;
    c.kind = kind;
    c.value = value;
    c.api = api;
    return c;
}

// A source that has answered with a list and no error text. The case of the unwritable file builds
// its view by hand instead, with the second flag false and the reason as its last field.
SourceView ports(std::vector<MidiPort> listed) { return {true, true, std::move(listed), {}}; }

const MidiPort kKeys{"keys:in", "keys:in", PortKind::kApplication};
const MidiPort kFluid{"fluid:in", "fluid:in", PortKind::kSynth};
// The one port whose two strings differ: the list shows the second, and the setting is made from
// it without the trailing "14:0".
const MidiPort kThrough{"14:0", "Midi Through Port-0 14:0", PortKind::kUnknown};

TEST(OutputMenu, SaysWhereMidiGoesInEachPhase) {
    const struct {
        const char* name;
        MidiChoice choice;
        std::vector<SourceInfo> sources;
        // Calls that bring the follower to the phase. A port that is found is played to as soon as
        // the sources have answered; the cases that end up waiting for a port or file call start()
        // after the listing.
        std::function<void(MidiFollower&)> steps;
        std::string line;
        Tone tone;
        bool playing;
    } cases[] = {
        {"before every source has answered",
         choice(MidiChoice::Kind::kDefault),
         {SourceInfo::alsa(false), SourceInfo::jack(false)},
         [](MidiFollower& f) { f.listed(0, ports({})); },
         "MIDI: asking for output ports",
         Tone::kWaiting,
         false},
        {"playing",
         choice(MidiChoice::Kind::kDefault),
         {SourceInfo::jack(false)},
         [](MidiFollower& f) {
             // The synth is chosen although the other program is listed before it.
             f.listed(0, ports({kKeys, kFluid}));
         },
         "MIDI: playing to JACK 'fluid:in'",
         Tone::kPlaying,
         true},
        {"a name that matches nothing",
         choice(MidiChoice::Kind::kName, "nosuch"),
         {SourceInfo::jack(false)},
         [](MidiFollower& f) {
             f.listed(0, ports({kKeys}));
             f.start();
         },
         "MIDI: no output port matches 'nosuch'; waiting for one",
         Tone::kTrouble,
         false},
        {"no port at all",
         choice(MidiChoice::Kind::kDefault),
         {SourceInfo::jack(false)},
         [](MidiFollower& f) {
             f.listed(0, ports({}));
             f.start();
         },
         "MIDI: waiting for a MIDI output",
         Tone::kWaiting,
         false},
        {"a server that stopped answering",
         choice(MidiChoice::Kind::kDefault),
         {SourceInfo::jack(false)},
         [](MidiFollower& f) {
             f.listed(0, ports({kFluid}));
             // The port is already playing when its source stops answering. The line goes on
             // naming it, but `playing` turns false.
             f.notAnswering(0, "no cycle");
         },
         "MIDI: JACK 'fluid:in' is not answering",
         Tone::kTrouble,
         false},
        {"a file that cannot be written",
         choice(MidiChoice::Kind::kFile, "/dev/midi9"),
         {SourceInfo::file()},
         [](MidiFollower& f) {
             // The last string is the reason, which the line repeats between the file's name and
             // "waiting for it".
             f.listed(0, {true, false, {}, "no such device"});
             f.start();
         },
         "MIDI: cannot write '/dev/midi9': no such device; waiting for it",
         Tone::kTrouble,
         false},
    };
    for (const auto& c : cases) {
        Opens opens;
        // `opens` is declared first so that it outlives the follower, which calls it when it opens
        // a port.
        MidiFollower follower(c.choice, c.sources, opens);
        c.steps(follower);
        const OutputMenu menu = host::outputMenu(follower);
        EXPECT_EQ(menu.line, c.line) << c.name;
        EXPECT_EQ(menu.tone, c.tone) << c.name;
        EXPECT_EQ(menu.playing, c.playing) << c.name;
    }
}

TEST(OutputMenu, ListsEveryPortInTheAutomaticChoicesOrder) {
    Opens opens;
    MidiFollower follower(choice(MidiChoice::Kind::kDefault, "", MidiChoice::Api::kAny),
                          {SourceInfo::alsa(false), SourceInfo::jack(false)}, opens);
    // Source 0 is ALSA and source 1 is JACK. The order goes by kind across both, so JACK's synth
    // and then its other program come before the ALSA port that was listed first.
    follower.listed(0, ports({kThrough}));
    follower.listed(1, ports({kKeys, kFluid}));
    const OutputMenu menu = host::outputMenu(follower);
    ASSERT_EQ(menu.entries.size(), 4u);
    const std::vector<std::string> shown = {
        menu.entries[0].where + "|" + menu.entries[0].name + "|" + menu.entries[0].setting,
        menu.entries[1].where + "|" + menu.entries[1].name + "|" + menu.entries[1].setting,
        menu.entries[2].where + "|" + menu.entries[2].name + "|" + menu.entries[2].setting,
        menu.entries[3].where + "|" + menu.entries[3].name + "|" + menu.entries[3].setting};
    // Each string is where, name and setting. The automatic entry has neither a place nor a
    // setting. The through port is listed last, so it can still be picked by hand. Its setting
    // leaves out the client and port numbers.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "|automatic (an MT-32 first)|",
                         "JACK, makes sound|fluid:in|jack:fluid:in",
                         "JACK, another program|keys:in|jack:keys:in",
                         "ALSA, kind not known|Midi Through Port-0 14:0|alsa:Midi Through Port-0",
                     }));
    // While nothing is picked, two entries are in use: the automatic one and the port it led to.
    EXPECT_TRUE(menu.entries[0].inUse) << "nothing picked";
    EXPECT_TRUE(menu.entries[1].inUse);
    EXPECT_FALSE(menu.entries[2].inUse);
    EXPECT_FALSE(menu.entries[1].port == std::nullopt);

    // A port is named by its source's number and its own id. After a pick only that port is
    // marked, and the automatic entry is not.
    follower.pick(MidiFollower::PortRef{1, "keys:in"});
    const OutputMenu picked = host::outputMenu(follower);
    EXPECT_FALSE(picked.entries[0].inUse);
    EXPECT_FALSE(picked.entries[1].inUse);
    EXPECT_TRUE(picked.entries[2].inUse);
}

TEST(OutputMenu, AChoiceTheUserCannotChangeHereHasNoList) {
    Opens opens;
    // With a file as the choice the list is empty even though the source lists the file as its
    // port.
    MidiFollower file(choice(MidiChoice::Kind::kFile, "out.mid"), {SourceInfo::file()}, opens);
    file.listed(0, ports({{"out.mid", "out.mid", PortKind::kUnknown}}));
    EXPECT_TRUE(host::outputMenu(file).entries.empty());
    MidiFollower named(choice(MidiChoice::Kind::kName, "fluid", MidiChoice::Api::kJack),
                       {SourceInfo::jack(false)}, opens);
    // The name "fluid" finds the port "fluid:in". The first entry's setting must stay
    // "jack:fluid", not become the full name of the port found.
    named.listed(0, ports({kFluid}));
    // The choice's own entry keeps the name it was given, for the settings file.
    EXPECT_EQ(host::outputMenu(named).entries.front().setting, "jack:fluid");
    EXPECT_EQ(host::noOutputMenu().entries.size(), 0u);
}

}  // namespace
