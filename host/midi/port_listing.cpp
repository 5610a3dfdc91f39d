/*
 * Asks the MIDI sources once what ports they have and turns the answers into text for the user.
 * listMidiPorts() looks at the sources until each has listed its ports, the time is up or the
 * program is told to close, then finishes them and hands the last view of each to portListing().
 * That function works on plain data, with sources and views matched by index, and gives a line per
 * port, a line per source without ports, and closing lines when there are no ports or the given
 * name fits none.
 */
#include "host/midi/port_listing.h"

#include <algorithm>
#include <cctype>

#include "host/follow/output_lines.h"
#include "host/follow/port_choice.h"
#include "host/midi/source_set.h"
#include "host/system/signals.h"
#include "machine/text/printable.h"

namespace host {

namespace {

// How long the JACK client, told to go, is given to end before it is killed.
constexpr int kListingFinishBoundMs = 200;

}  // namespace

std::string portListing(const MidiChoice& choice, const std::string& namedBy,
                        const std::vector<SourceInfo>& sources,
                        const std::vector<SourceView>& views) {
    const ListedPorts listed = listedPorts(views);
    const std::vector<MidiPort>& ports = listed.ports;
    const std::vector<std::size_t> ranked = automaticOrder(ports);
    // The automatic order comes first, and the ports it leaves out follow in listed order. With
    // four ports and a ranking of 2, 0 the result is 2, 0, 1, 3.
    std::vector<std::size_t> order = ranked;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }
    const auto automatic = choosePort(ports, MidiChoice{});
    // No index at all when the choice names none, or names nothing there.
    std::size_t named = ports.size();
    if (choice.kind == MidiChoice::Kind::kName) named = choosePort(ports, choice).value_or(named);
    std::string text;
    for (const std::size_t i : order) {
        text += std::string(sourceName(sources[listed.sources[i]].kind)) + " '" +
                machine::text::printable(ports[i].name, 256) + "' (" +
                portKindWords(ports[i].kind) + ")";
        // An empty optional equals no index, so without an automatic choice no port is marked as
        // one.
        if (automatic == i) text += ": the automatic choice";
        if (named == i) {
            text +=
                (automatic == i ? ", and the one given by " : ": the choice given by ") + namedBy;
        }
        if (std::find(ranked.begin(), ranked.end(), i) == ranked.end()) {
            text += ": a through port, never the automatic choice";
        }
        text += "\n";
    }
    for (std::size_t source = 0; source < views.size(); ++source) {
        const SourceView& view = views[source];
        if (!view.ports.empty()) continue;
        text += std::string(sourceName(sources[source].kind)) + ": ";
        // The order matters: a source that has not answered is shown as such whatever else its
        // view holds, and a problem of its own replaces the general words.
        text += !view.answered         ? kNotAnsweringWords
                : view.problem.empty() ? kNoOutputPortsWords
                                       : view.problem.c_str();
        text += "\n";
    }
    if (ports.empty()) text += "No MIDI output ports.\n";
    if (choice.kind == MidiChoice::Kind::kName && named == ports.size()) {
        // "No output port matches 'x' (given by --midi)."
        std::string missing = missingLine(choice);
        // std::toupper needs a value in the range of unsigned char, and a plain char may be
        // negative.
        missing[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(missing[0])));
        text += missing + " (given by " + namedBy + ").\n";
    }
    return text;
}

std::string listMidiPorts(const MidiChoice& choice, const std::string& namedBy, int boundMs) {
    MidiChoice lookOn = choice;
    // Only the kind is reset, so that a name, file or virtual port in the choice does not decide
    // which sources are asked; the rest, such as its api, still counts.
    lookOn.kind = MidiChoice::Kind::kDefault;
    SourceSet sources(sourcesFor(lookOn));
    std::vector<SourceView> views(sources.size());
    const std::uint64_t deadline = steadyNowMs() + static_cast<std::uint64_t>(boundMs);
    const auto allAnswered = [&] {
        return std::all_of(views.begin(), views.end(),
                           [](const SourceView& view) { return view.answered; });
    };
    // The first look at every source is at once: that is when each starts to answer.
    for (bool first = true; !allAnswered(); first = false) {
        const std::uint64_t now = steadyNowMs();
        if (now >= deadline || closeSignalled()) break;
        if (!first) sources.wait(-1, deadline);
        for (auto& [source, event] : sources.look(steadyNowMs())) {
            if (event.kind != SourceEvent::Kind::kListed) continue;
            // A later listing replaces an earlier one from the same source.
            views[source] = std::move(event.view);
            // Having listed is an answer, even with no ports. A source still silent when the loop
            // ends keeps false and is shown as not answering.
            views[source].answered = true;
        }
    }
    sources.finish(kListingFinishBoundMs);
    return portListing(choice, namedBy, sources.infos(), views);
}

}  // namespace host
