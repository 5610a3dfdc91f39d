/*
 * Turns the follower's state into what a window shows: a status line with its tone, a hint, and
 * the outputs to pick from. outputMenu gets the line from lineOf, which sets the tone through a
 * reference, and then makes the entries from the ports in the source views. A source's index is
 * the same in sources() and views(), and together with a port's id it identifies the port. Nothing
 * is kept between calls, so each menu is a snapshot.
 */
#include "host/follow/output_menu.h"

#include <algorithm>

#include "host/follow/output_lines.h"
#include "host/follow/port_choice.h"
#include "machine/text/printable.h"

namespace host {

namespace {

// Null when the source index is out of range or the port is no longer listed; lineOf then says
// "its port". The result points into the follower's views, so it is good only while they stand
// unchanged.
const MidiPort* portOf(const MidiFollower& follower, const MidiFollower::PortRef& ref) {
    const std::vector<SourceView>& views = follower.views();
    if (ref.source >= views.size()) return nullptr;
    for (const MidiPort& port : views[ref.source].ports) {
        if (port.id == ref.id) return &port;
    }
    return nullptr;
}

// The ALSA address is cut off because its numbers can differ at the next start: "Munt
// MT-32:Standard 128:0" becomes "alsa:Munt MT-32:Standard".
std::string settingFor(const SourceInfo& source, const MidiPort& port) {
    const std::string name = matchableName(port.name);
    switch (source.kind) {
        case SourceInfo::Kind::kAlsa: return "alsa:" + name;
        case SourceInfo::Kind::kJack: return "jack:" + name;
        default: return name;
    }
}

// The choice as the settings file gives it.
std::string settingOf(const MidiChoice& choice) {
    switch (choice.api) {
        case MidiChoice::Api::kAlsa: return "alsa:" + choice.value;
        case MidiChoice::Api::kJack: return "jack:" + choice.value;
        case MidiChoice::Api::kAny: break;
    }
    return choice.value;
}

// The tone is written only for playing and for trouble. On the other paths the caller's value
// stands, which is kWaiting by OutputMenu's default.
std::string lineOf(const MidiFollower& follower, OutputMenu::Tone& tone) {
    using Stage = MidiFollower::Stage;
    const std::vector<SourceInfo>& sources = follower.sources();
    const std::optional<MidiFollower::PortRef> ref = follower.port();
    const MidiPort* port = ref ? portOf(follower, *ref) : nullptr;
    // Short, for a line of the screen's width: "JACK 'fluid:midi_in'".
    const std::string described =
        port ? std::string(sourceName(sources[ref->source].kind)) + " " + quotedName(port->name)
             : std::string("its port");
    switch (follower.stage()) {
        case Stage::kAttached:
            tone = OutputMenu::Tone::kPlaying;
            return "MIDI: playing to " + described;
        case Stage::kOpening: return "MIDI: opening " + described;
        case Stage::kStalled:
            tone = OutputMenu::Tone::kTrouble;
            return "MIDI: " + described + " is not answering";
        case Stage::kRefusing:
            tone = OutputMenu::Tone::kTrouble;
            return "MIDI: " + described + " refused a message; trying again";
        case Stage::kWaiting: break;
    }
    const std::vector<SourceView>& views = follower.views();
    // Only the first source is asked whether it waits for a path, and its view is read at once, so
    // there must be a view whenever there is a source.
    if (!sources.empty() && sources.front().waiting == SourceInfo::Waiting::kForItsPath) {
        tone = OutputMenu::Tone::kTrouble;
        const std::string why =
            views.front().answered ? views.front().problem : std::string(kNotAnsweringWords);
        return "MIDI: cannot write " + quotedName(follower.choice().value) + ": " + why +
               "; waiting for it";
    }
    // One source that has not answered holds the line here, since it may yet list the port that is
    // wanted. With no views at all the test passes and the lines below apply.
    if (!std::all_of(views.begin(), views.end(),
                     [](const SourceView& view) { return view.answered; })) {
        return "MIDI: asking for output ports";
    }
    if (follower.picked()) {
        return "MIDI: waiting for the port picked to come back";
    }
    if (follower.choice().kind == MidiChoice::Kind::kName) {
        tone = OutputMenu::Tone::kTrouble;
        return "MIDI: " + missingLine(follower.choice()) + "; waiting for one";
    }
    return "MIDI: waiting for a MIDI output";
}

}  // namespace

OutputMenu outputMenu(const MidiFollower& follower) {
    OutputMenu menu;
    menu.line = lineOf(follower, menu.tone);
    if (!follower.mapHint().empty()) menu.hint = "MIDI: for a General MIDI synth, switch GM on";
    // A refusing port is still attached, so it counts as playing; a stalled one does not.
    menu.playing = follower.stage() == MidiFollower::Stage::kAttached ||
                   follower.stage() == MidiFollower::Stage::kRefusing;
    const std::vector<SourceInfo>& sources = follower.sources();
    // One such source is enough to leave out the picker. The line, tone, hint and playing flag are
    // already set by now.
    if (std::any_of(sources.begin(), sources.end(),
                    [](const SourceInfo& source) { return source.takesItsOnePort; })) {
        return menu;
    }
    const std::optional<MidiFollower::PortRef> inUse = follower.port();
    // This entry's inUse says that nothing is picked, so it can be true together with that of the
    // port the automatic choice attached.
    menu.entries.push_back({std::nullopt, "", automaticEntry(follower.choice()),
                            settingOf(follower.choice()), !follower.picked()});
    const ListedPorts listed = listedPorts(follower.views());
    // automaticOrder leaves out "through" ports, and the loop puts them at the end so that they
    // can still be picked. If port 0 is a "through" port, 1 a synth and 2 a device, the order
    // begins as 2, 1 and ends as 2, 1, 0.
    std::vector<std::size_t> order = automaticOrder(listed.ports);
    for (std::size_t i = 0; i < listed.ports.size(); ++i) {
        if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }
    for (const std::size_t i : order) {
        const MidiPort& port = listed.ports[i];
        const SourceInfo& source = sources[listed.sources[i]];
        MenuEntry entry;
        entry.port = MidiFollower::PortRef{listed.sources[i], port.id};
        entry.where = std::string(sourceName(source.kind)) + ", " + portKindWords(port.kind);
        // Only the shown name is escaped and cut. The id and the setting keep the port's own
        // characters, because they are matched against it later.
        entry.name = machine::text::printable(port.name, kShownNameLimit);
        entry.setting = settingFor(source, port);
        entry.inUse = inUse && inUse->source == listed.sources[i] && inUse->id == port.id;
        menu.entries.push_back(std::move(entry));
    }
    return menu;
}

OutputMenu noOutputMenu() {
    OutputMenu menu;
    menu.line = "MIDI: none (no MIDI interface: midi = none)";
    return menu;
}

}  // namespace host
