#include "host/midi/port_listing.h"

#include <algorithm>

#include "host/follow/port_choice.h"
#include "host/midi/midi_loop.h"
#include "machine/text/printable.h"

namespace host {

namespace {

const char* kindWords(PortKind kind) {
    switch (kind) {
        case PortKind::kHardware: return "a device";
        case PortKind::kSynth: return "makes sound";
        case PortKind::kApplication: return "another program";
        case PortKind::kUnknown: break;
    }
    return "kind not known";
}

}  // namespace

std::string portListing(const MidiChoice& choice, const std::vector<SourceInfo>& sources,
                        const std::vector<SourceView>& views) {
    std::vector<MidiPort> ports;
    std::vector<std::size_t> owners;
    for (std::size_t source = 0; source < views.size(); ++source) {
        for (const MidiPort& port : views[source].ports) {
            ports.push_back(port);
            owners.push_back(source);
        }
    }
    const std::vector<std::size_t> ranked = automaticOrder(ports);
    std::vector<std::size_t> order = ranked;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }
    const auto automatic = choosePort(ports, MidiChoice{});
    const auto named = choice.kind == MidiChoice::Kind::kName ? choosePort(ports, choice)
                                                              : std::optional<std::size_t>();
    std::string text;
    for (const std::size_t i : order) {
        text += std::string(sourceName(sources[owners[i]].kind)) + " '" +
                machine::text::printable(ports[i].name, 256) + "' (" + kindWords(ports[i].kind) +
                ")";
        if (automatic == i) text += ": the automatic choice";
        if (named == i) text += automatic == i ? ", and --midi's" : ": --midi's choice";
        if (std::find(ranked.begin(), ranked.end(), i) == ranked.end()) {
            text += ": a through port, never the automatic choice";
        }
        text += "\n";
    }
    for (std::size_t source = 0; source < views.size(); ++source) {
        const SourceView& view = views[source];
        if (!view.ports.empty()) continue;
        text += std::string(sourceName(sources[source].kind)) + ": ";
        text += !view.answered         ? "not answering"
                : view.problem.empty() ? "no output ports"
                                       : view.problem;
        text += "\n";
    }
    if (ports.empty()) text += "No MIDI output ports.\n";
    return text;
}

std::string listMidiPorts(const MidiChoice& choice, int boundMs) {
    MidiChoice lookOn = choice;
    lookOn.kind = MidiChoice::Kind::kDefault;
    auto sources = MidiLoop::sourcesFor(lookOn);
    std::vector<SourceInfo> infos;
    for (const auto& source : sources) infos.push_back(source->info());
    MidiChoice none;
    none.kind = MidiChoice::Kind::kNone;
    MidiLoop loop(none, std::move(sources), nullptr, nullptr);
    return portListing(choice, infos, loop.awaitViews(boundMs));
}

}  // namespace host
