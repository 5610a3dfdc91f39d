// A page's status of MIDI over a follower of its one Web MIDI source: the line's words in each
// phase, the picker's entries, and the output of an earlier visit picked again.
#include "host/follow/status_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/follow/output_lines.h"

namespace host {

// A status as a failure shows it.
void PrintTo(const MidiStatus& status, std::ostream* out) {
    *out << "{\"" << status.line << "\", " << (status.playing ? "playing" : "not playing") << ", \""
         << status.automatic << "\", \"" << status.picked << "\", \"" << status.absent << "\"}";
}

}  // namespace host

namespace {

using host::MidiChoice;
using host::MidiFollower;
using host::MidiPort;
using host::MidiStatus;
using host::SourceInfo;
using host::SourceView;
using host::StatusLine;

// Outputs that open at once, and take messages unless told to refuse them.
class FakeOutputs : public MidiFollower::Actions {
public:
    // Opening succeeds with a default result. The log is shared with close() and keeps the order
    // of the calls, so a test can tell that one port was closed before another was opened.
    OpenResult open(std::size_t, const MidiPort& port) override {
        log.push_back("open " + port.id);
        return {};
    }
    void close(std::size_t, const MidiPort& port) override { log.push_back("close " + port.id); }
    // Messages are not logged, which leaves the log a plain list of opens and closes. The flag is
    // read at each write, so changing it between two sends affects the next one.
    bool write(std::size_t, const MidiPort&, std::span<const std::uint8_t>) override {
        return !refusing;
    }
    void say(const std::string&) override {}

    bool refusing = false;
    std::vector<std::string> log;
};

MidiChoice automatic() { return {}; }

MidiChoice named(const std::string& name) {
    MidiChoice choice;
    choice.kind = MidiChoice::Kind::kName;
    choice.value = name;
    return choice;
}

// A pick refers to the id, the follower is given the name, and the line shows the label. They are
// kept apart because two outputs can share a name.
struct Output {
    std::string id;
    std::string name;
    std::string label;
};

// A page over a follower, as WebMidiOutput drives them.
struct Page {
    // The follower and the line get the same choice, so the words fit what the follower looks for.
    // outputs is declared before follower because members are built in that order and the follower
    // calls into it.
    explicit Page(MidiChoice choice)
        : follower(choice, {SourceInfo::webMidi()}, outputs), line(choice) {}

    // The browser's answer: these outputs.
    void list(const std::vector<Output>& there) {
        // Labels go to the line before the list goes to the follower, so a label is already known
        // when the follower acts on its output. The follower itself sees the name and not the
        // label.
        SourceView view{true, true, {}, {}};
        for (const Output& output : there) {
            view.ports.push_back({output.id, output.name, host::PortKind::kUnknown});
            line.labelled(output.id, output.label);
        }
        follower.listed(0, std::move(view));
    }
    // The browser's no.
    void refuse(const std::string& why) { follower.listed(0, {true, false, {}, why}); }
    // Sends a Program Change: choose(4, 63) makes the bytes C4 3F. channel counts from 0 and must
    // stay within 0 to 15, since a larger one would spill into the status bits; program must stay
    // within 0 to 127.
    void choose(int channel, int program) {
        const std::uint8_t message[] = {static_cast<std::uint8_t>(0xC0 | channel),
                                        static_cast<std::uint8_t>(program)};
        follower.send(message);
    }
    // An empty id takes the pick back and leaves the output to the choice.
    void pick(const std::string& id) {
        follower.pick(id.empty() ? std::nullopt : std::optional<MidiFollower::PortRef>({0, id}));
    }
    MidiStatus status() { return line.status(follower); }

    FakeOutputs outputs;
    MidiFollower follower;
    StatusLine line;
};

const Output kMt32{"stand-in-1", "Stand-in MT-32", "Stand-in MT-32"};
const Output kSynth{"stand-in-0", "Stand-in GM synth", "Stand-in GM synth"};
// This and kYamaha share a name and differ in id and label, for the cases where a name is not
// enough to tell outputs apart.
const Output kRoland{"usb-a", "USB MIDI Interface", "USB MIDI Interface (Roland)"};
const Output kYamaha{"usb-b", "USB MIDI Interface", "USB MIDI Interface (Yamaha)"};

// The picker's automatic entry when the choice names no output; a choice by name puts that name
// into the entry instead.
const std::string kAutomatic = "automatic (an MT-32 first)";

TEST(StatusLine, WordsEachPhaseOfTheFollower) {
    struct Case {
        const char* name;
        MidiChoice choice;
        std::function<void(Page&)> steps;
        MidiStatus expected;
    };
    const std::vector<Case> cases = {
        {"before the browser answers",
         automatic(),
         [](Page&) {},
         {"Asking the browser for MIDI\u2026", false, kAutomatic, "", ""}},

        {"asking again after a no",
         automatic(),
         [](Page& page) {
             page.refuse(host::notAllowedWhy("The user said no."));
             page.follower.start();
             // This comes last: the line then says it is asking, although the follower still holds
             // the earlier refusal.
             page.line.asking(true);
         },
         {"Asking the browser for MIDI\u2026", false, kAutomatic, "", ""}},

        {"a browser without Web MIDI",
         automatic(),
         [](Page& page) {
             page.refuse(host::noWebMidiWhy());
             page.follower.start();
         },
         {"No MIDI: this browser cannot send MIDI; Chrome, Edge, Opera and Firefox can", false,
          kAutomatic, "", ""}},

        {"a browser that said no",
         automatic(),
         [](Page& page) {
             // The browser's own words go in here, but the line shows advice in their place.
             page.refuse(host::notAllowedWhy("The user said no."));
             page.follower.start();
         },
         {"No MIDI: MIDI was not allowed; allow it for this site in the browser's site settings "
          "(at the left of the address), then Try again",
          false, kAutomatic, "", ""}},

        {"no output yet",
         automatic(),
         [](Page& page) {
             page.list({});
             page.follower.start();
         },
         {"MIDI: waiting for a MIDI output", false, kAutomatic, "", ""}},

        {"no output named like the choice",
         named("nosuch"),
         [](Page& page) {
             // An output is there, yet a choice by name does not fall back to one that fails to
             // match.
             page.list({kMt32});
             page.follower.start();
         },
         {"MIDI: waiting for an output named like \u201cnosuch\u201d", false,
          "automatic: named like \u201cnosuch\u201d", "", ""}},

        {"attached: the page's label tells it from another of its name",
         named("usb"),
         [](Page& page) {
             // "usb" matches both names in spite of the capitals, and the first one listed is
             // taken.
             page.list({kRoland, kYamaha});
             page.follower.start();
         },
         {"MIDI: playing to USB MIDI Interface (Roland)", true,
          "automatic: named like \u201cusb\u201d", "", ""}},

        {"an output that throws is tried again, with what it threw",
         automatic(),
         [](Page& page) {
             page.list({kMt32});
             page.follower.start();
             page.outputs.refusing = true;
             // The follower learns of a failure from write() returning false, without a reason, so
             // the line is told separately what was thrown. The output still counts as playing
             // meanwhile.
             page.line.refused("The stand-in refused it.");
             page.choose(4, 63);
         },
         {"MIDI: Stand-in MT-32 refused a message (The stand-in refused it.); trying again", true,
          kAutomatic, "", ""}},

        {"an output that throws and takes the next message plays again",
         automatic(),
         [](Page& page) {
             page.list({kMt32});
             page.follower.start();
             page.outputs.refusing = true;
             page.line.refused("The stand-in refused it.");
             page.choose(4, 63);
             page.outputs.refusing = false;
             // A message that is taken ends the refusal's wording, with no further call on the
             // line.
             page.choose(8, 127);
         },
         {"MIDI: playing to Stand-in MT-32", true, kAutomatic, "", ""}},

        {"the picked output plays over the choice's",
         automatic(),
         [](Page& page) {
             page.list({kSynth, kMt32});
             page.follower.start();
             // The choice alone would take the MT-32. The entry for an absent output is filled in
             // even while the picked one is there.
             page.pick(kSynth.id);
         },
         {"MIDI: playing to Stand-in GM synth", true, kAutomatic, kSynth.id,
          "Stand-in GM synth (not there)"}},

        {"the picked output gone is waited for by the label it had",
         automatic(),
         [](Page& page) {
             page.list({kRoland, kYamaha});
             page.follower.start();
             page.pick(kYamaha.id);
             // The Yamaha is missing from this list, so its label has to be remembered from the
             // first. The Roland is not taken in its place, although it has the same name.
             page.list({kRoland});
         },
         {"MIDI: waiting for USB MIDI Interface (Yamaha)", false, kAutomatic, kYamaha.id,
          "USB MIDI Interface (Yamaha) (not there)"}},

        {"back to the choice by hand, the best output there is is taken",
         automatic(),
         [](Page& page) {
             page.list({kSynth, kMt32});
             page.follower.start();
             page.pick(kSynth.id);
             // The synth is open and listed first, yet the MT-32 replaces it.
             page.pick("");
         },
         {"MIDI: playing to Stand-in MT-32", true, kAutomatic, "", ""}},
    };
    for (const Case& c : cases) {
        Page page(c.choice);
        c.steps(page);
        EXPECT_EQ(page.status(), c.expected) << c.name;
    }
    EXPECT_EQ(host::noInterfaceStatus(),
              (MidiStatus{"MIDI: none (?midi=none: no MIDI interface)", false, "", "", ""}));
}

TEST(MidiFollower, PicksTheOutputOfAnEarlierVisitAgain) {
    struct Case {
        const char* name;
        MidiChoice choice;
        std::function<void(Page&)> steps;
        std::vector<std::string> opened;  // what the follower opened and closed
        std::string picked;               // what the page's picker shows picked
    };
    const std::vector<Case> cases = {
        {"by its id",
         automatic(),
         [](Page& page) {
             // The earlier pick is given before any list arrives. start() is not called here: the
             // list itself makes the follower open an output.
             page.follower.pickAgain({0, kSynth.id}, kSynth.name);
             page.list({kSynth, kMt32});
         },
         {"open stand-in-0"},
         kSynth.id},

        {"by its name, when the browser gave it another id",
         automatic(),
         [](Page& page) {
             // No output has this id, so the name decides. The MT-32 is listed first and would win
             // without it.
             page.follower.pickAgain({0, "old-id"}, kSynth.name);
             page.list({kMt32, kSynth});
         },
         {"open stand-in-0"},
         kSynth.id},

        {"by its id before another of its name",
         automatic(),
         [](Page& page) {
             // Going by name alone would open usb-a, the first of the two listed.
             page.follower.pickAgain({0, kYamaha.id}, kYamaha.name);
             page.list({kRoland, kYamaha});
         },
         {"open usb-b"},
         kYamaha.id},

        {"not there: the choice's, and nothing is picked",
         automatic(),
         [](Page& page) {
             page.follower.pickAgain({0, kSynth.id}, kSynth.name);
             page.list({kMt32});
         },
         {"open stand-in-1"},
         ""},

        {"coming after the start, over the choice's",
         automatic(),
         [](Page& page) {
             page.follower.pickAgain({0, kSynth.id}, kSynth.name);
             page.list({kMt32});
             page.follower.start();
             // The MT-32 was opened while the synth was away; now it is closed before the synth is
             // opened.
             page.list({kMt32, kSynth});
         },
         {"open stand-in-1", "close stand-in-1", "open stand-in-0"},
         kSynth.id},

        {"not over a choice that names an output",
         named("MT-32"),
         [](Page& page) {
             // A choice by name outranks the remembered output, even though that one is there and
             // listed first.
             page.follower.pickAgain({0, kSynth.id}, kSynth.name);
             page.list({kSynth, kMt32});
         },
         {"open stand-in-1"},
         ""},

        {"not once the user has picked another",
         automatic(),
         [](Page& page) {
             page.follower.pickAgain({0, kSynth.id}, kSynth.name);
             page.list({kRoland, kMt32});
             // A pick by hand ends the wait for the remembered synth, so its arrival in the next
             // list changes nothing.
             page.pick(kRoland.id);
             page.list({kRoland, kMt32, kSynth});
         },
         {"open stand-in-1", "close stand-in-1", "open usb-a"},
         kRoland.id},

        {"not once the user has picked the choice's",
         automatic(),
         [](Page& page) {
             page.follower.pickAgain({0, kSynth.id}, kSynth.name);
             page.list({kMt32});
             page.follower.start();
             // Picking the automatic entry also counts as a pick. The MT-32 is already open and
             // stays so, which is why the log has a single line.
             page.pick("");
             page.list({kMt32, kSynth});
         },
         {"open stand-in-1"},
         ""},
    };
    for (const Case& c : cases) {
        Page page(c.choice);
        c.steps(page);
        // The whole log is compared, so a needless close or a second open fails the case as well.
        EXPECT_EQ(page.outputs.log, c.opened) << c.name;
        EXPECT_EQ(page.status().picked, c.picked) << c.name;
    }
}

}  // namespace
