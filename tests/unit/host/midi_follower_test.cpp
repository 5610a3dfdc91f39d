// Where MIDI goes, decided by the follower over fake sources: what it opens, closes, writes and
// says as ports come, go and refuse, in the order it does them.
#include "host/follow/midi_follower.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/text/printable.h"

namespace {

using host::MidiChoice;
using host::MidiFollower;
using host::MidiPort;
using host::PortKind;
using host::SourceInfo;
using host::SourceView;
using Log = std::vector<std::string>;

// Sources that do what they are asked at once, or later, or not at all, and a log of it all.
class FakeSources : public MidiFollower::Actions {
public:
    // The attempt is logged before its outcome is looked up, so an expected log shows each open,
    // including one that fails or is still on its way. A source missing from opens gets a default
    // OpenResult, and find adds no entry for it.
    OpenResult open(std::size_t source, const MidiPort& port) override {
        log.push_back("open " + std::to_string(source) + " " + port.id);
        const auto how = opens.find(source);
        return how == opens.end() ? OpenResult{} : how->second;
    }
    void close(std::size_t source, const MidiPort& port) override {
        log.push_back("close " + std::to_string(source) + " " + port.id);
    }
    // Answers whether the port took the message. The port itself is left out of the log line, so a
    // case that must tell two ports of one source apart does it by the open and close lines around
    // the writes.
    bool write(std::size_t source, const MidiPort&,
               std::span<const std::uint8_t> message) override {
        // The order of the tests matters: writes is counted only while refusing is off and
        // refuseEach is set, so the count starts with the first write after a case sets
        // refuseEach. With 3, writes 1 and 2 are taken, 3 is refused, 4 and 5 are taken.
        const bool refuse = refusing || (refuseEach > 0 && ++writes % refuseEach == 0);
        std::string line = refuse ? "refused " : "write ";
        line += std::to_string(source);
        // Exactly a space, two hex digits and the terminator. A byte never needs more than two
        // digits, so nothing is cut off.
        char hex[4];
        for (const std::uint8_t byte : message) {
            std::snprintf(hex, sizeof hex, " %02X", byte);
            line += hex;
        }
        // Refused messages are logged too, so a case can check that a message was tried and not
        // merely that it did not arrive.
        log.push_back(line);
        return !refuse;
    }
    void say(const std::string& line) override { log.push_back("say " + line); }

    std::map<std::size_t, OpenResult> opens;  // how each source opens; at once when not named
    bool refusing = false;
    int refuseEach = 0;  // when set, every refuseEach-th write is refused
    int writes = 0;
    Log log;
};

// The flag is true for a source that offers a virtual port of its own, and false for one that
// opens the ports of others.
const SourceInfo kAlsa = SourceInfo::alsa(false);
const SourceInfo kJack = SourceInfo::jack(false);
const SourceInfo kVirtualJack = SourceInfo::jack(true);
const SourceInfo kFile = SourceInfo::file();
const SourceInfo kWeb = SourceInfo::webMidi();

MidiChoice named(const std::string& name) {
    MidiChoice choice;
    choice.kind = MidiChoice::Kind::kName;
    choice.value = name;
    return choice;
}

MidiChoice ofKind(MidiChoice::Kind kind, const std::string& value = "") {
    MidiChoice choice;
    choice.kind = kind;
    choice.value = value;
    return choice;
}

// A source that works and lists these ports. Each string is both id and name, so a case matches,
// opens and reads it in messages under the same text. The kind is unknown; kinds() is for the
// cases where ranking by kind matters.
SourceView up(std::vector<std::string> ids) {
    SourceView view{true, true, {}, {}};
    for (const auto& id : ids) view.ports.push_back({id, id, PortKind::kUnknown});
    return view;
}

// A source that has answered but cannot be used. The problem text ends up in what the follower
// says, so the cases expect it word for word.
SourceView down(const std::string& problem) { return {true, false, {}, problem}; }

struct Rig {
    // The follower is handed fake here, so fake has to be declared before it: members are built in
    // the order of declaration and destroyed in reverse, which keeps the sources alive for as long
    // as the follower.
    Rig(MidiChoice choice, std::vector<SourceInfo> sources)
        : follower(std::move(choice), std::move(sources), fake) {}

    // Sends a Program Change on channel 0-15.
    void choose(int channel, int program) {
        // The channel goes into the low four bits of the status byte, so channels count from 0
        // here: choose(4, 0x3F) gives C4 3F, which the comments on the set-up functions call
        // channel 5. Nothing is masked, so the channel must stay in 0-15 and the program in 0-127.
        const std::uint8_t message[] = {static_cast<std::uint8_t>(0xC0 | channel),
                                        static_cast<std::uint8_t>(program)};
        follower.send(message);
    }
    // What happened since the last look.
    Log taken() { return std::exchange(fake.log, {}); }

    FakeSources fake;
    MidiFollower follower;
};

struct Case {
    const char* name;
    MidiChoice choice;
    // The position in this list is the source number in the log and in every call to the follower:
    // with {kAlsa, kJack}, 0 is ALSA and 1 is JACK.
    std::vector<SourceInfo> sources;
    // May be nullptr, and then the case starts from a follower that has been told nothing. The
    // other function is called unchecked, so each case must have one.
    std::function<void(Rig&)> before;  // what happened before, not looked at
    std::function<void(Rig&)> then;    // what is looked at
    Log expected;
};

// Each case on a follower of its own: what it did after `before`, as `expected` has it.
void expectEach(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Rig rig(c.choice, c.sources);
        if (c.before) c.before(rig);
        // Drops what `before` caused, so that `expected` holds only what `then` brings about.
        // Without this, every case would have to repeat the opening and the first writes of its
        // set-up.
        rig.taken();
        c.then(rig);
        // EXPECT rather than ASSERT, so one failing case does not hide the ones after it; the name
        // tells which row of the table it was.
        EXPECT_EQ(rig.taken(), c.expected) << c.name;
    }
}

// Attached to JACK's synth:in with channels 2 and 5 chosen.
void attachedWithTwo(Rig& rig) {
    // The port is listed before start(), so the start finds it and has no missing port to report.
    // The higher channel is chosen first on purpose: a re-send that gives C1 before C4 then shows
    // channel order and not the order of choosing. Cases with a Web MIDI source use this as well,
    // since it only speaks of source 0.
    rig.follower.listed(0, up({"synth:in"}));
    rig.follower.start();
    rig.choose(4, 0x3F);
    rig.choose(1, 0x00);
}

TEST(MidiFollower, DecidesOpensWritesAndSays) {
    const std::vector<Case> cases = {
        {"a port that comes after the choices gets them in channel order, newest first",
         named("synth"),
         {kJack},
         [](Rig& rig) {
             rig.follower.listed(0, up({}));
             rig.follower.start();
         },
         [](Rig& rig) {
             // Nothing is attached yet, so these three are remembered and not written. Channel 7
             // keeps only its latest program, 05 in place of 7F, and the re-send goes by channel,
             // so C3 01 comes before C7 05 and the count is 2, not 3.
             rig.choose(7, 0x7F);
             rig.choose(3, 0x01);
             rig.choose(7, 0x05);
             rig.follower.listed(0, up({"other:in", "synth:in"}));
         },
         {"open 0 synth:in", "write 0 C3 01", "write 0 C7 05",
          "say MIDI: opened JACK output port 'synth:in', 2 channels re-sent"}},

        {"no port at start says what there is, once",
         named("MT-32"),
         {kAlsa, kJack},
         nullptr,
         [](Rig& rig) {
             // Both sources have answered by the time of start(), which says one line covering
             // them all: the problem in brackets for ALSA, the port names for JACK. The listing
             // after it brings a new port that does not match either, and that must not repeat the
             // line.
             rig.follower.listed(0, down("no ALSA sequencer"));
             rig.follower.listed(1, up({"fluid:midi_00"}));
             rig.follower.start();
             rig.follower.listed(1, up({"fluid:midi_00", "keys:in"}));
         },
         {"say MIDI: no output port matches 'MT-32'; ALSA: no output ports (no ALSA sequencer); "
          "JACK: 'fluid:midi_00'; waiting for one"}},

        {"a source that has not answered by the end of the start is said to be not answering",
         named("synth"),
         {kAlsa, kJack},
         nullptr,
         [](Rig& rig) {
             rig.follower.listed(0, up({}));
             rig.follower.start();
         },
         {"say MIDI: no output port matches 'synth'; ALSA: no output ports; JACK: not answering; "
          "waiting for one"}},

        {"gone and back: every channel again, then what is new",
         named("synth"),
         {kJack},
         attachedWithTwo,
         [](Rig& rig) {
             // The choice made while the port is away is only remembered, as 08, and goes out with
             // the re-send in channel order. The port's return so soon after its going is not
             // acted on until the tick. Once it is attached again, 09 is written by itself, with
             // no second re-send.
             rig.follower.listed(0, up({}));
             rig.choose(2, 0x08);
             rig.follower.listed(0, up({"synth:in"}));
             rig.follower.tick(MidiFollower::kSettleMs);  // the list has stayed still
             rig.choose(2, 0x09);
         },
         {"say MIDI: JACK output port 'synth:in' has gone (its port went away); waiting for MIDI "
          "output",
          "close 0 synth:in", "open 0 synth:in", "write 0 C1 00", "write 0 C2 08", "write 0 C4 3F",
          "say MIDI: back on JACK output port 'synth:in', 3 channels re-sent", "write 0 C2 09"}},

        {"a server that shut down is the cause said",
         named("synth"),
         {kJack},
         attachedWithTwo,
         [](Rig& rig) { rig.follower.listed(0, down("the JACK server shut down")); },
         {"say MIDI: JACK output port 'synth:in' has gone (the JACK server shut down); waiting "
          "for MIDI output",
          "close 0 synth:in"}},

        {"a connection someone removed is said and made again",
         named("synth"),
         {kJack},
         attachedWithTwo,
         [](Rig& rig) { rig.follower.lost(0, "synth:in", "its connection was removed"); },
         {"say MIDI: JACK output port 'synth:in' has gone (its connection was removed); waiting "
          "for MIDI output",
          "close 0 synth:in", "open 0 synth:in", "write 0 C1 00", "write 0 C4 3F",
          "say MIDI: back on JACK output port 'synth:in', 2 channels re-sent"}},

        {"a refusal is said once, and the port is tried again a second later",
         named("synth"),
         {kJack},
         [](Rig& rig) {
             // Sets the clock before attaching, so that the times of the retries in the looked-at
             // part can be counted from 5000.
             rig.follower.tick(5000);
             attachedWithTwo(rig);
         },
         [](Rig& rig) {
             // The refusal at 5000 closes the port. 5999 is too early, and at 6000 the port is
             // opened, refuses the first message of the re-send and is closed again without a
             // word. The next try counts from that one, so 6999 does nothing and 7000 brings all
             // three channels, with channel 2 at its latest program, 11.
             rig.fake.refusing = true;
             rig.choose(2, 0x10);
             rig.choose(2, 0x11);  // away: not even tried
             rig.follower.tick(5999);
             rig.follower.tick(6000);  // refused again, said no more
             rig.fake.refusing = false;
             rig.follower.tick(6999);
             rig.follower.tick(7000);
         },
         {"refused 0 C2 10",
          "say MIDI: JACK output port 'synth:in' stopped taking messages; "
          "waiting for it",
          "close 0 synth:in", "open 0 synth:in", "refused 0 C1 00", "close 0 synth:in",
          "open 0 synth:in", "write 0 C1 00", "write 0 C2 11", "write 0 C4 3F",
          "say MIDI: back on JACK output port 'synth:in', 3 channels re-sent"}},

        {"a Web MIDI output that refuses stays attached; the next message sends what it missed",
         ofKind(MidiChoice::Kind::kDefault),
         {kWeb},
         attachedWithTwo,
         [](Rig& rig) {
             // Unlike the JACK port above, this one is not closed after a refusal. Each new
             // message sends whatever is still owed in channel order and stops at the first
             // refusal, so the choice on 8 tries C6 10 and never gets to C8.
             rig.fake.refusing = true;
             rig.choose(6, 0x10);
             rig.choose(8, 0x11);  // tried, with what it missed before
             rig.fake.refusing = false;
             // Now three messages go, C2 12, C6 10 and C8 11, but only channels 6 and 8 had been
             // missed, so the line says 2 re-sent. With nothing owed any more, the next choice is
             // written alone.
             rig.choose(2, 0x12);
             rig.choose(6, 0x13);
         },
         {"refused 0 C6 10",
          "say MIDI: Web MIDI output 'synth:in' refused a message; trying again with the next "
          "one and each second",
          "refused 0 C6 10", "write 0 C2 12", "write 0 C6 10", "write 0 C8 11",
          "say MIDI: back on Web MIDI output 'synth:in', 2 channels re-sent", "write 0 C6 13"}},

        {"a Web MIDI output that refuses is tried again each second, with nothing new to send",
         ofKind(MidiChoice::Kind::kDefault),
         {kWeb},
         [](Rig& rig) {
             rig.follower.tick(5000);
             attachedWithTwo(rig);
         },
         [](Rig& rig) {
             // The requested re-send stops at its first message, so its usual "on request" line is
             // not said. The retries fall at 6000 and 7000, a second after each failed try, and
             // the success is told as being back on the output.
             rig.fake.refusing = true;
             rig.follower.resend();
             rig.follower.tick(5999);
             rig.follower.tick(6000);  // refused again, said no more
             rig.fake.refusing = false;
             rig.follower.tick(6999);
             rig.follower.tick(7000);
         },
         {"refused 0 C1 00",
          "say MIDI: Web MIDI output 'synth:in' refused a message; trying again with the next "
          "one and each second",
          "refused 0 C1 00", "write 0 C1 00", "write 0 C4 3F",
          "say MIDI: back on Web MIDI output 'synth:in', 2 channels re-sent"}},

        {"a Web MIDI output that refuses every third message still gets every channel",
         ofKind(MidiChoice::Kind::kDefault),
         {kWeb},
         [](Rig& rig) {
             // The four choices are made with no output there, so they cause no writes. refuseEach
             // is set after them, and the re-send that follows starts its count at 1.
             rig.follower.listed(0, up({}));
             rig.follower.start();
             for (int channel = 1; channel <= 4; ++channel) rig.choose(channel, channel);
             rig.fake.refuseEach = 3;
         },
         [](Rig& rig) {
             // Writes 1 and 2 pass and 3, channel 3, is refused. The tick at 1000 goes on from
             // channel 3 with writes 4 and 5, so 2 channels count as re-sent, and at 2000 nothing
             // is owed. Starting over from channel 1 each time would meet the refusal at channel 3
             // again and again, and channel 4 would never get its program.
             rig.follower.listed(0, up({"synth:in"}));
             rig.follower.tick(1000);
             rig.follower.tick(2000);
         },
         {"open 0 synth:in", "write 0 C1 01", "write 0 C2 02", "refused 0 C3 03",
          "say MIDI: Web MIDI output 'synth:in' refused a message; trying again with the next "
          "one and each second",
          "write 0 C3 03", "write 0 C4 04",
          "say MIDI: back on Web MIDI output 'synth:in', 2 channels re-sent"}},

        {"a Web MIDI output that refuses and then leaves the list is waited for again",
         ofKind(MidiChoice::Kind::kDefault),
         {kWeb},
         attachedWithTwo,
         [](Rig& rig) {
             // An output that still owes a message is also one that can go away. Leaving the list
             // ends the retries, closes it and is said as for any other port; the return then
             // sends every channel, with the refused C6 10 among them.
             rig.fake.refusing = true;
             rig.choose(6, 0x10);
             rig.fake.refusing = false;
             rig.follower.listed(0, up({}));
             rig.follower.listed(0, up({"synth:in"}));
             rig.follower.tick(MidiFollower::kSettleMs);
         },
         {"refused 0 C6 10",
          "say MIDI: Web MIDI output 'synth:in' refused a message; trying again with the next "
          "one and each second",
          "say MIDI: Web MIDI output 'synth:in' has gone (its port went away); waiting for MIDI "
          "output",
          "close 0 synth:in", "open 0 synth:in", "write 0 C1 00", "write 0 C4 3F", "write 0 C6 10",
          "say MIDI: back on Web MIDI output 'synth:in', 3 channels re-sent"}},

        {"a connection the server refuses is said once and tried again each second",
         named("synth"),
         {kJack},
         [](Rig& rig) {
             // With kLater, open() only begins the connection, and the follower waits for opened()
             // or openFailed(). The clock is at 100 when the port is listed, so the tries that
             // follow a failure fall due at 1100 and 2100.
             rig.fake.opens[0] = {MidiFollower::Actions::Opened::kLater, {}};
             rig.follower.tick(100);
             rig.follower.listed(0, up({"synth:in"}));
         },
         [](Rig& rig) {
             // The second failure is silent because the first has been said. The success is told
             // as "opened" and not "back on", since the port was never attached before, and no
             // channel count follows because no program has been chosen.
             rig.follower.start();  // on its way: nothing to say yet
             rig.follower.openFailed(0, "synth:in", "the JACK server refused the connection");
             rig.follower.tick(1100);
             rig.follower.openFailed(0, "synth:in", "the JACK server refused the connection");
             rig.follower.tick(2100);
             rig.follower.opened(0, "synth:in");
         },
         {"say MIDI: JACK output port 'synth:in' could not be opened (the JACK server refused "
          "the connection); trying again each second",
          "open 0 synth:in", "open 0 synth:in", "say MIDI: opened JACK output port 'synth:in'"}},

        {"an exact name on a source that answers late beats a substring on one that answered "
         "first",
         named("synth"),
         {kAlsa, kJack},
         nullptr,
         [](Rig& rig) {
             // The first listing has a match, but the other source has not answered yet, so
             // nothing is opened on it. The second listing completes the answers, and the port
             // whose part before the colon is exactly "synth" wins over one that merely contains
             // it. This happens without start(): having all the answers is enough.
             rig.follower.listed(0, up({"synthesizer:in 128:0"}));
             rig.follower.listed(1, up({"synth:midi_in"}));
         },
         {"open 1 synth:midi_in", "say MIDI: opened JACK output port 'synth:midi_in'"}},

        {"a connection someone makes to the virtual port gets every channel",
         ofKind(MidiChoice::Kind::kVirtual),
         {kVirtualJack},
         [](Rig& rig) {
             // The port is opened and channel 1 is written before anyone listens. A listener who
             // connects later has missed that message, which is why peerConnected() sends every
             // channel again although the port was neither closed nor opened.
             rig.fake.opens[0] = {MidiFollower::Actions::Opened::kLater, {}};
             rig.follower.listed(0, up({"KORVATUN:KORVATUN"}));
             rig.follower.opened(0, "KORVATUN:KORVATUN");
             rig.choose(1, 0x05);
         },
         [](Rig& rig) { rig.follower.peerConnected(0, "listener:in"); },
         {"write 0 C1 05",
          "say MIDI: virtual JACK output port 'KORVATUN:KORVATUN' now "
          "plays to 'listener:in', 1 channel re-sent"}},

        {"a server that stops running is said, and every channel goes again when it runs",
         named("synth"),
         {kJack},
         attachedWithTwo,
         [](Rig& rig) {
             // The port stays attached, so the choice on channel 4 is still handed to the source
             // at once. When the server runs again, every channel is sent, so C4 40 appears twice:
             // once as the choice and once in the re-send.
             rig.follower.notAnswering(0, "the JACK server has run no cycle for a second");
             rig.choose(4, 0x40);  // held by the source meanwhile
             rig.follower.answeringAgain(0);
         },
         {"say MIDI: JACK output port 'synth:in' is not answering (the JACK server has run no "
          "cycle for a second); its messages wait for it",
          "write 0 C4 40", "write 0 C1 00", "write 0 C4 40",
          "say MIDI: back on JACK output port 'synth:in', 2 channels re-sent"}},

        {"once closing, nothing is attached again, sent again or said",
         named("synth"),
         {kJack},
         attachedWithTwo,
         [](Rig& rig) {
             // quit() itself closes nothing. The close comes from the listing that follows, as the
             // port is gone, but without the usual line about it. The port's return and the late
             // tick then leave no trace.
             rig.follower.quit();
             rig.follower.listed(0, down("the JACK server shut down"));
             rig.follower.listed(0, up({"synth:in"}));
             rig.follower.tick(10000);
         },
         {"close 0 synth:in"}},

        {"the user asks for every channel again",
         named("synth"),
         {kJack},
         attachedWithTwo,
         [](Rig& rig) { rig.follower.resend(); },
         {"write 0 C1 00", "write 0 C4 3F", "say MIDI: 2 channels re-sent on request"}},

        {"a file that cannot be written says why",
         ofKind(MidiChoice::Kind::kFile, "/tmp/fifo"),
         {kFile},
         nullptr,
         [](Rig& rig) {
             // For a file, the problem becomes the reason in a sentence of its own, which gives
             // the path from the choice and not a list of ports.
             rig.follower.listed(0, down("no program is reading it"));
             rig.follower.start();
         },
         {"say MIDI: cannot write '/tmp/fifo': no program is reading it; waiting for it"}},

        {"a picked output takes over from the choice's",
         ofKind(MidiChoice::Kind::kDefault),
         {kWeb},
         [](Rig& rig) {
             // Two ports of equal standing, so the first one listed is taken. The choice on
             // channel 1 is written to it, and the picked port has to be given that program too.
             rig.follower.listed(0, up({"a", "b"}));
             rig.choose(1, 0x05);
         },
         [](Rig& rig) {
             rig.follower.pick(MidiFollower::PortRef{0, "b"});
         },
         {"say MIDI: Web MIDI output 'a' is left for the one picked", "close 0 a", "open 0 b",
          "write 0 C1 05", "say MIDI: now plays to Web MIDI output 'b', 1 channel re-sent"}},

        {"an answer for a port given up on is passed over",
         named("synth"),
         {kJack},
         [](Rig& rig) {
             // The open is still waiting for its answer when the port leaves the list, so the
             // follower closes it. The answers that come afterwards name a port it no longer
             // holds, and acting on them would attach or report something already given up.
             rig.fake.opens[0] = {MidiFollower::Actions::Opened::kLater, {}};
             rig.follower.listed(0, up({"synth:in"}));
         },
         [](Rig& rig) {
             rig.follower.listed(0, up({}));
             rig.follower.opened(0, "synth:in");
             rig.follower.lost(0, "synth:in", "its connection was removed");
         },
         {"close 0 synth:in"}},

        {"control bytes in names are shown escaped",
         named("ev"),
         {kJack},
         nullptr,
         [](Rig& rig) { rig.follower.listed(0, up({"ev\x1B[2Jil:in"})); },
         {"open 0 ev\x1B[2Jil:in", "say MIDI: opened JACK output port 'ev\\x1B[2Jil:in'"}},
    };
    expectEach(cases);
}

// Ports of known kinds: "keys:in" is a keyboard's input, "fluid:in" and "other:in" synths.
SourceView kinds(std::vector<std::pair<std::string, PortKind>> ports) {
    // Like up(), but with the kind that the automatic choice ranks by. Here too the id serves as
    // the name.
    SourceView view{true, true, {}, {}};
    for (const auto& [id, kind] : ports) view.ports.push_back({id, id, kind});
    return view;
}

// The pairs hold const char*, which lets them be constexpr; they turn into pairs with a
// std::string when passed to kinds(). In the cases below, a kSynth port is preferred to a
// kApplication one.
constexpr auto kKeys = std::pair{"keys:in", PortKind::kApplication};
constexpr auto kFluid = std::pair{"fluid:in", PortKind::kSynth};
constexpr auto kOther = std::pair{"other:in", PortKind::kSynth};

// Started with channels 2 and 5 chosen while only the keyboard's input was there.
void onKeysWithTwo(Rig& rig) {
    rig.follower.tick(1000);
    rig.follower.listed(0, kinds({kKeys}));
    rig.follower.start();
    rig.choose(4, 0x3F);
    rig.choose(1, 0x00);
}

// Playing to the synth, with the keyboard's input beside it and channels 2 and 5 chosen.
void onFluidWithTwo(Rig& rig) {
    // The clock is set first, because the cases count the time the synth is away from 1000. The
    // keyboard's input is listed first, yet the synth is the one taken: kind goes before position
    // in the list.
    rig.follower.tick(1000);
    rig.follower.listed(0, kinds({kKeys, kFluid}));
    rig.follower.start();
    rig.choose(4, 0x3F);
    rig.choose(1, 0x00);
}

TEST(MidiFollower, TheAutomaticChoiceIsTheBestPortThere) {
    const std::vector<Case> cases = {
        {"a synth that comes after a keyboard's input was taken takes over, with every channel",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         onKeysWithTwo,
         [](Rig& rig) {
             // The old port is closed before the new one is opened, and the new one starts with
             // every channel because it has seen none of the earlier messages. The change is told
             // in a single line.
             rig.follower.listed(0, kinds({kKeys, kFluid}));
         },
         {"close 0 keys:in", "open 0 fluid:in", "write 0 C1 00", "write 0 C4 3F",
          "say MIDI: now plays to JACK output port 'fluid:in', 2 channels re-sent"}},

        {"a synth that restarts is waited for, and is back on with every channel",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         onFluidWithTwo,
         [](Rig& rig) {
             // The synth goes at 1000. At 3999 it has been away for 2999 ms, which is still within
             // kComeBackMs, so the keyboard's input is left alone although it is there to be used.
             // The return is then told as "back on" and not as a change of port.
             rig.follower.listed(0, kinds({kKeys}));
             rig.follower.tick(2000);
             rig.follower.tick(3999);
             rig.follower.listed(0, kinds({kKeys, kFluid}));
         },
         {"say MIDI: JACK output port 'fluid:in' has gone (its port went away); waiting for MIDI "
          "output",
          "close 0 fluid:in", "open 0 fluid:in", "write 0 C1 00", "write 0 C4 3F",
          "say MIDI: back on JACK output port 'fluid:in', 2 channels re-sent"}},

        {"a synth that stays away is given up on for the next best, and taken back when it comes",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         onFluidWithTwo,
         [](Rig& rig) {
             // dueMs() tells the caller when the next tick has work to do, here when the wait for
             // the synth runs out. At exactly that time the keyboard's input is taken. The synth's
             // later return is an ordinary takeover by a better port, so it reads "now plays to".
             rig.follower.listed(0, kinds({kKeys}));
             EXPECT_EQ(rig.follower.dueMs(), 1000 + MidiFollower::kComeBackMs);
             rig.follower.tick(1000 + MidiFollower::kComeBackMs);
             rig.follower.listed(0, kinds({kKeys, kFluid}));
         },
         {"say MIDI: JACK output port 'fluid:in' has gone (its port went away); waiting for MIDI "
          "output",
          "close 0 fluid:in", "open 0 keys:in", "write 0 C1 00", "write 0 C4 3F",
          "say MIDI: now plays to JACK output port 'keys:in', 2 channels re-sent",
          "close 0 keys:in", "open 0 fluid:in", "write 0 C1 00", "write 0 C4 3F",
          "say MIDI: now plays to JACK output port 'fluid:in', 2 channels re-sent"}},

        {"a synth as good as the one in use does not take over",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         onFluidWithTwo,
         [](Rig& rig) {
             // The newcomer is even listed ahead of the one in use. Only a strictly better port is
             // worth an interruption, so the order of a list must not move the output between
             // equals.
             rig.follower.listed(0, kinds({kOther, kKeys, kFluid}));
         },
         {}},

        {"an MT-32 beats a synth on another source",
         ofKind(MidiChoice::Kind::kDefault),
         {kAlsa, kJack},
         [](Rig& rig) {
             rig.follower.listed(0, up({}));
             rig.follower.listed(1, kinds({kFluid}));
             rig.follower.start();
             rig.choose(1, 0x00);
         },
         [](Rig& rig) {
             // Both ports are of kind kSynth, so it is the MT-32 in the name that decides. The id
             // and the name differ here: the open and close lines show the id, while the spoken
             // line shows the name.
             rig.follower.listed(
                 0, {true, true, {{"128:0", "Munt MT-32 128:0", PortKind::kSynth}}, {}});
         },
         {"close 1 fluid:in", "open 0 128:0", "write 0 C1 00",
          "say MIDI: now plays to ALSA output port 'Munt MT-32 128:0', 1 channel re-sent"}},

        {"a port the user named is never left for a better one",
         named("keys"),
         {kJack},
         [](Rig& rig) {
             rig.follower.listed(0, kinds({kKeys}));
             rig.follower.start();
         },
         [](Rig& rig) {
             rig.follower.listed(0, kinds({kKeys, kFluid}));
         },
         {}},

        {"a port the user picked is never left for a better one",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         [](Rig& rig) {
             // The pick is the port already in use, so nothing changes at once, but from then on
             // the port is the user's. Without the pick, the listing below would move the output
             // to the synth, as in the first case of this test.
             rig.follower.listed(0, kinds({kKeys}));
             rig.follower.start();
             rig.follower.pick(MidiFollower::PortRef{0, "keys:in"});
         },
         [](Rig& rig) {
             rig.follower.listed(0, kinds({kKeys, kFluid}));
         },
         {}},

        {"back to the automatic choice from a pick, the best port is taken",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         [](Rig& rig) {
             rig.follower.listed(0, kinds({kKeys, kFluid}));
             rig.follower.start();
             rig.follower.pick(MidiFollower::PortRef{0, "keys:in"});
         },
         [](Rig& rig) { rig.follower.pick(std::nullopt); },
         {"close 0 keys:in", "open 0 fluid:in",
          "say MIDI: now plays to JACK output port 'fluid:in'"}},

        {"a synth not named like an MT-32 is told of the map once, while the map is off",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         [](Rig& rig) {
             // The map hint is switched on before any port is known, and the keyboard's input is
             // attached first. The hint must wait until a port that makes sound takes over.
             rig.follower.setMapSuggested(true);
             rig.follower.listed(0, kinds({kKeys}));
             rig.follower.start();
         },
         [](Rig& rig) {
             // The hint is said right after the takeover. The synth then goes and comes back,
             // which gives the usual lines but no second hint. Switching the suggestion off
             // empties mapHint() even though the same synth is still attached.
             rig.follower.listed(0, kinds({kKeys, kFluid}));
             EXPECT_NE(rig.follower.mapHint(), "");
             rig.follower.listed(0, kinds({kKeys}));
             rig.follower.listed(0, kinds({kKeys, kFluid}));
             rig.follower.tick(MidiFollower::kSettleMs);
             rig.follower.setMapSuggested(false);
             EXPECT_EQ(rig.follower.mapHint(), "");
         },
         {"close 0 keys:in", "open 0 fluid:in",
          "say MIDI: now plays to JACK output port 'fluid:in'",
          "say MIDI: JACK output port 'fluid:in' makes sound and is not named like an MT-32: map = "
          "gm (the GM switch beneath the screen, or --map gm) plays the instruments the buttons "
          "name",
          "say MIDI: JACK output port 'fluid:in' has gone (its port went away); waiting for MIDI "
          "output",
          "close 0 fluid:in", "open 0 fluid:in", "say MIDI: back on JACK output port 'fluid:in'"}},

        {"an MT-32 that makes sound is told nothing of the map",
         ofKind(MidiChoice::Kind::kDefault),
         {kAlsa},
         [](Rig& rig) { rig.follower.setMapSuggested(true); },
         [](Rig& rig) {
             rig.follower.listed(
                 0, {true, true, {{"128:0", "Munt MT-32 128:0", PortKind::kSynth}}, {}});
             EXPECT_EQ(rig.follower.mapHint(), "");
         },
         {"open 0 128:0", "say MIDI: opened ALSA output port 'Munt MT-32 128:0'"}},

        {"a port that came back under a new address is the one it was on",
         ofKind(MidiChoice::Kind::kDefault),
         {kAlsa},
         [](Rig& rig) {
             // The address is part of both the id and the name, so after the return neither is the
             // same text as before. The follower has to compare the names without the address to
             // see that 130:0 is the port that was at 129:0 and to say "back on".
             rig.follower.listed(0, {true, true, {{"129:0", "FLUID 129:0", PortKind::kSynth}}, {}});
             rig.follower.start();
             rig.choose(1, 0x00);
         },
         [](Rig& rig) {
             rig.follower.listed(0, up({}));
             rig.follower.listed(0, {true, true, {{"130:0", "FLUID 130:0", PortKind::kSynth}}, {}});
             rig.follower.tick(MidiFollower::kSettleMs);
         },
         {"say MIDI: ALSA output port 'FLUID 129:0' has gone (its port went away); waiting for "
          "MIDI output",
          "close 0 129:0", "open 0 130:0", "write 0 C1 00",
          "say MIDI: back on ALSA output port 'FLUID 130:0', 1 channel re-sent"}},
    };
    expectEach(cases);
}

// Auditioning on JACK's synth:in, the clock at 1000, with channel 2's program chosen.
void auditioning(Rig& rig) {
    // Leaves the follower attached to fluid:in with no program chosen, so the first choice in a
    // case is also the first message written and no earlier note is sounding.
    rig.follower.setAudition(true);
    rig.follower.tick(1000);
    rig.follower.listed(0, kinds({kKeys, kFluid}));
    rig.follower.start();
}

// Outputs coming and going in a burst: what was attached is said to have gone once, and gets
// every channel once when the list has been still for a while.
TEST(MidiFollower, AStormOfListingsEndsInOneResend) {
    Rig rig(ofKind(MidiChoice::Kind::kDefault), {kWeb});
    rig.follower.tick(1000);
    rig.follower.listed(0, kinds({kFluid}));
    rig.follower.start();
    rig.choose(1, 0x05);
    rig.choose(4, 0x3F);
    rig.taken();
    // The first round takes the output away and the last, an odd one, leaves it listed, so the
    // burst ends with something to return to. The clock moves 1 ms in ten rounds, so all 500
    // listings fall between 1000 and 1049, too close together for the list to count as still.
    for (int i = 0; i < 500; ++i) {
        // The output played to going and coming, another appearing and going.
        if (i % 2 == 0) {
            rig.follower.listed(0, kinds({kKeys}));
        } else {
            rig.follower.listed(0, kinds({kFluid, kOther}));
        }
        rig.follower.tick(1000 + static_cast<std::uint64_t>(i) / 10);
    }
    EXPECT_EQ(rig.taken(),
              (Log{"say MIDI: Web MIDI output 'fluid:in' has gone (its port went away); waiting "
                   "for MIDI output",
                   "close 0 fluid:in"}))
        << "during the burst";
    // Whole-number division, as in the loop: 499 / 10 is 49, so the last listing came at 1049. The
    // quiet time counts from that last change and not from the first, hence nothing a millisecond
    // early and one open with one re-send on time.
    const std::uint64_t last = 1000 + 499 / 10;
    EXPECT_EQ(rig.follower.dueMs(), last + MidiFollower::kSettleMs);
    rig.follower.tick(last + MidiFollower::kSettleMs - 1);
    EXPECT_EQ(rig.taken(), Log{});
    rig.follower.tick(last + MidiFollower::kSettleMs);
    EXPECT_EQ(rig.taken(),
              (Log{"open 0 fluid:in", "write 0 C1 05", "write 0 C4 3F",
                   "say MIDI: back on Web MIDI output 'fluid:in', 2 channels re-sent"}));
    // A change after a quiet while is acted on at once.
    rig.follower.tick(last + 1000);
    rig.follower.listed(0, kinds({kKeys}));
    // Only the last entry is checked: the line saying that the output has gone comes before the
    // close.
    EXPECT_EQ(rig.taken().back(), "close 0 fluid:in");
}

TEST(MidiFollower, AnAuditionNoteAlwaysEnds) {
    const std::vector<Case> cases = {
        {"a Program Change is followed by middle C, ended 300 ms later",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         auditioning,
         [](Rig& rig) {
             // The note is 3C, middle C, with velocity 64 hex, and starts right after the program
             // so that it sounds with the new instrument. Chosen at 1000, it is due to end at
             // 1300: the tick at 1299 does nothing, 1300 ends it, and 1400 must not end it twice.
             rig.choose(1, 0x05);
             EXPECT_EQ(rig.follower.dueMs(), 1300u);
             rig.follower.tick(1299);
             rig.follower.tick(1300);
             rig.follower.tick(1400);
         },
         {"write 0 C1 05", "write 0 91 3C 64", "write 0 81 3C 00"}},

        {"a second choice on the channel ends the first note before its own",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         auditioning,
         [](Rig& rig) {
             // The second choice comes at 1100, while the first note would last until 1300. That
             // note is ended before the new one starts, as both have the same channel and key and
             // a late end would cut the new one short. Both new notes are due at 1400, one for
             // each channel.
             rig.choose(1, 0x05);
             rig.follower.tick(1100);
             rig.choose(1, 0x06);
             rig.choose(2, 0x07);
             rig.follower.tick(1400);
         },
         {"write 0 C1 05", "write 0 91 3C 64", "write 0 C1 06", "write 0 81 3C 00",
          "write 0 91 3C 64", "write 0 C2 07", "write 0 92 3C 64", "write 0 81 3C 00",
          "write 0 82 3C 00"}},

        {"quitting ends the note at once",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         auditioning,
         [](Rig& rig) {
             // The note cannot be left to its timer, as a program that is closing may not tick
             // again. The later tick shows that the note is not ended a second time.
             rig.choose(1, 0x05);
             rig.follower.quit();
             rig.follower.tick(2000);
         },
         {"write 0 C1 05", "write 0 91 3C 64", "write 0 81 3C 00"}},

        {"a better port taking over ends the note on the one left",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         [](Rig& rig) {
             rig.follower.setAudition(true);
             onKeysWithTwo(rig);
         },
         [](Rig& rig) {
             // Each of the three choices starts a note, and the new one on channel 1 replaces the
             // older. Both channels' notes are ended before keys:in is closed, since nothing can
             // be written to it afterwards. The re-send to the new port carries programs only, so
             // the tick at 2000 finds no note to end.
             rig.choose(1, 0x05);
             rig.follower.listed(0, kinds({kKeys, kFluid}));
             rig.follower.tick(2000);
         },
         // Channels 2 and 5 still sound from their choices before.
         {"write 0 C1 05", "write 0 81 3C 00", "write 0 91 3C 64", "write 0 81 3C 00",
          "write 0 84 3C 00", "close 0 keys:in", "open 0 fluid:in", "write 0 C1 05",
          "write 0 C4 3F",
          "say MIDI: now plays to JACK output port 'fluid:in', 2 channels re-sent"}},

        {"a port that goes takes its note with it, and nothing sounds after it comes back",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         auditioning,
         [](Rig& rig) {
             // The end of the note is still written to the port that has gone, before the close.
             // The tick at 2000 is past both the settling time and the note's own end at 1300, so
             // it brings the port back with its program but neither starts nor ends a note.
             rig.choose(1, 0x05);
             rig.follower.listed(0, kinds({kKeys}));
             rig.follower.listed(0, kinds({kKeys, kFluid}));
             rig.follower.tick(2000);
         },
         {"write 0 C1 05", "write 0 91 3C 64",
          "say MIDI: JACK output port 'fluid:in' has gone (its port went away); waiting for MIDI "
          "output",
          "write 0 81 3C 00", "close 0 fluid:in", "open 0 fluid:in", "write 0 C1 05",
          "say MIDI: back on JACK output port 'fluid:in', 1 channel re-sent"}},

        {"a re-send while the note sounds sends programs only, and the note still ends",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         auditioning,
         [](Rig& rig) {
             // The re-send leaves the note's timer alone: it still ends at 1300, counted from the
             // choice at 1000.
             rig.choose(1, 0x05);
             rig.follower.resend();
             rig.follower.tick(1300);
         },
         {"write 0 C1 05", "write 0 91 3C 64", "write 0 C1 05",
          "say MIDI: 1 channel re-sent on request", "write 0 81 3C 00"}},

        {"without audition only the Program Change goes",
         ofKind(MidiChoice::Kind::kDefault),
         {kJack},
         [](Rig& rig) {
             rig.follower.listed(0, kinds({kFluid}));
             rig.follower.start();
         },
         [](Rig& rig) {
             rig.choose(1, 0x05);
             // With no note to end, no port awaited and nothing to retry, there is no time at
             // which a tick is needed.
             EXPECT_EQ(rig.follower.dueMs(), std::nullopt);
         },
         {"write 0 C1 05"}},
    };
    expectEach(cases);
}

TEST(MidiFollower, TheTitleNamesThePortWhileItIsAttached) {
    Rig rig(named("mt-32"), {kAlsa});
    EXPECT_FALSE(rig.follower.state().attached);
    const auto waiting = rig.follower.stateVersion();
    rig.follower.listed(0, up({"128:0"}));
    // The name matches without regard to case, and the port listed before it, a bare address, did
    // not match. The state gives the name without the address at its end.
    rig.follower.listed(0, {true, true, {{"128:0", "Munt MT-32:Standard 128:0"}}, {}});
    EXPECT_TRUE(rig.follower.state().attached);
    EXPECT_EQ(rig.follower.state().port, "Munt MT-32:Standard");
    // The version lets a caller see that the state has changed without comparing its text. Only
    // the difference is checked, so it may move by any step.
    EXPECT_NE(rig.follower.stateVersion(), waiting);
    rig.follower.listed(0, up({}));
    EXPECT_FALSE(rig.follower.state().attached);
    EXPECT_EQ(rig.follower.state().port, "");
}

// The window's title is UTF-8 whatever the locale: a name is itself there, in any charset of
// stderr's lines, while those lines show it as that charset can; control bytes and invalid
// UTF-8 are escaped in both.
TEST(MidiFollower, TheTitleShowsANameAsItselfWhereverStderrEscapesIt) {
    using machine::text::Charset;
    // The charset is shared by the whole process, so it is put back when the test ends, however it
    // ends. Otherwise the last row's charset would leak into the lines that other tests compare.
    struct Restore {
        ~Restore() { machine::text::setOutputCharset(Charset::kAscii); }
    } restore;
    // Each name comes twice, once for each charset of the lines, with the same title both times.
    // The last pair has an escape byte and a C3 followed by a colon, which is no complete UTF-8
    // character. Both are escaped in the title too, while the C3 84 before them is a valid
    // character and stays.
    const struct {
        std::string port;
        Charset lines;
        std::string title;
        std::string said;
    } cases[] = {
        {"\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xB6\xE3\x83\xBC:in",
         Charset::kUtf8,
         "\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xB6\xE3\x83\xBC:in",
         "\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xB6\xE3\x83\xBC:in"},
        {"\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xB6\xE3\x83\xBC:in",
         Charset::kAscii,
         "\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xB6\xE3\x83\xBC:in",
         "\\xE3\\x82\\xB7\\xE3\\x83\\xB3\\xE3\\x82\\xBB\\xE3\\x82\\xB5\\xE3\\x82\\xA4\\xE3\\x82\\xB"
         "6"
         "\\xE3\\x83\\xBC:in"},
        {"\xC3\x84\xC3\x84NI:in", Charset::kUtf8, "\xC3\x84\xC3\x84NI:in", "\xC3\x84\xC3\x84NI:in"},
        {"\xC3\x84\xC3\x84NI:in", Charset::kAscii, "\xC3\x84\xC3\x84NI:in",
         "\\xC3\\x84\\xC3\\x84NI:in"},
        {"\xC3\x84\x1B[2J\xC3:in", Charset::kUtf8, "\xC3\x84\\x1B[2J\\xC3:in",
         "\xC3\x84\\x1B[2J\\xC3:in"},
        {"\xC3\x84\x1B[2J\xC3:in", Charset::kAscii, "\xC3\x84\\x1B[2J\\xC3:in",
         "\\xC3\\x84\\x1B[2J\\xC3:in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Set before the follower exists, so everything it says or shows for this row is made
        // under this charset.
        machine::text::setOutputCharset(c.lines);
        Rig rig(ofKind(MidiChoice::Kind::kDefault), {kJack});
        rig.follower.listed(0, up({c.port}));
        rig.follower.start();
        EXPECT_EQ(rig.follower.state().title, c.title);
        // The port in the state is the raw name, even where the title has it escaped. The open
        // line below is raw as well, as the id must reach the source unchanged.
        EXPECT_EQ(rig.follower.state().port, c.port);
        EXPECT_EQ(rig.taken(),
                  (Log{"open 0 " + c.port, "say MIDI: opened JACK output port '" + c.said + "'"}));
    }
}

TEST(MidiFollower, RemembersTheLastProgramOfEachChannelWhetherOrNotItWent) {
    // No source ever answers here, so nothing can be written and the programs can come only from
    // what send() remembers.
    Rig rig(named("synth"), {kJack});
    rig.choose(4, 0x3F);
    rig.choose(4, 0x05);
    // A Note On for the same channel, 4, sent after the programs. Its key, 40, must not be taken
    // for a program, so channel 4 stays at 5.
    const std::uint8_t note[] = {0x94, 0x40, 0x7F};
    rig.follower.send(note);
    EXPECT_EQ(rig.follower.program(4), 5);
    // -1 stands both for a channel with no program chosen yet and, in the next line, for a channel
    // beyond 15, so a caller may ask about either.
    EXPECT_EQ(rig.follower.program(1), -1);
    EXPECT_EQ(rig.follower.program(16), -1);
}

}  // namespace
