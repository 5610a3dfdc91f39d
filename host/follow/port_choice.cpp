/*
 * Works out which output port a choice means. A choice by name looks for an exact match among all
 * the ports and then for a substring; other choices take the best port by rank, which comes from
 * the port's name and kind. Text is case-folded before it is compared, and matchableName takes a
 * trailing numeric address off a name. The results are indices into the list passed in, so they
 * mean nothing for a later list.
 */
#include "host/follow/port_choice.h"

#include <algorithm>

#include "machine/text/case_folding.h"

namespace host {

namespace {

using machine::text::foldedCase;

// Names are compared without case, in any script.
bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// Empty text does not count as digits, so a tail such as "128:" is no address. The cast is needed
// because isdigit is undefined for negative char values.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// The needle must already be folded. The full name is tried with its address too, which can tell
// apart two ports that share a name. The split is at the first colon, so "fluid:midi_in" equals
// "fluid", "midi_in" or the whole.
bool exactly(const std::string& fullName, const std::string& needle) {
    const std::string full = foldedCase(fullName);
    const std::string name = foldedCase(matchableName(fullName));
    if (full == needle || name == needle) return true;
    const auto colon = name.find(':');
    if (colon == std::string::npos) return false;
    return name.substr(0, colon) == needle || name.substr(colon + 1) == needle;
}

bool likeAnMt32(const std::string& portName) {
    const std::string name = foldedCase(matchableName(portName));
    return contains(name, "mt-32") || contains(name, "mt32");
}

bool through(const std::string& portName) { return contains(foldedCase(portName), "through"); }

}  // namespace

// Looks at what follows the last space: "128:0" has digits on both sides of its colon and is cut
// off with the space. "Synth 1" has no colon there and stays whole, as does "Synth 1:2:3", since
// "2:3" is not all digits.
std::string matchableName(std::string_view portName) {
    const auto space = portName.rfind(' ');
    if (space == std::string_view::npos) return std::string(portName);
    const std::string_view numbers = portName.substr(space + 1);
    const auto colon = numbers.find(':');
    if (colon == std::string_view::npos || !isDigits(numbers.substr(0, colon)) ||
        !isDigits(numbers.substr(colon + 1))) {
        return std::string(portName);
    }
    return std::string(portName.substr(0, space));
}

std::optional<std::size_t> choosePort(const std::vector<std::string>& names,
                                      const MidiChoice& choice) {
    const auto first = [&](auto&& fits) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (fits(names[i])) return i;
        }
        return std::nullopt;
    };
    if (choice.kind == MidiChoice::Kind::kName) {
        const std::string needle = foldedCase(choice.value);
        if (const auto exact = first([&](const std::string& n) { return exactly(n, needle); })) {
            return exact;
        }
        return first(
            [&](const std::string& n) { return contains(foldedCase(matchableName(n)), needle); });
    }
    if (const auto mt32 = first(likeAnMt32)) return mt32;
    return first([](const std::string& n) { return !through(n); });
}

// The "through" test comes first, so such a port gets no rank even if it is also named like an
// MT-32. A port of unknown kind ranks 3, ahead of a known application at 4.
std::optional<int> automaticRank(const MidiPort& port) {
    if (through(port.name)) return std::nullopt;
    if (likeAnMt32(port.name)) return 0;
    switch (port.kind) {
        case PortKind::kHardware: return 1;
        case PortKind::kSynth: return 2;
        case PortKind::kUnknown: return 3;
        case PortKind::kApplication: break;
    }
    return 4;
}

std::vector<std::size_t> automaticOrder(const std::vector<MidiPort>& ports) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (automaticRank(ports[i])) order.push_back(i);
    }
    // The sort is stable so that ports of equal rank keep their listed order. Unranked ports were
    // left out above, so both optionals hold a value.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return *automaticRank(ports[a]) < *automaticRank(ports[b]);
    });
    return order;
}

std::optional<std::size_t> choosePort(const std::vector<MidiPort>& ports,
                                      const MidiChoice& choice) {
    if (choice.kind != MidiChoice::Kind::kName) {
        const auto order = automaticOrder(ports);
        if (order.empty()) return std::nullopt;
        return order.front();
    }
    // The names keep the order of the ports, so the index found among them is also right for
    // `ports`.
    std::vector<std::string> names;
    for (const MidiPort& port : ports) names.push_back(port.name);
    return choosePort(names, choice);
}

// The two vectors run in step. A view without ports adds nothing but still counts as an index:
// views with 2, 0 and 1 ports give the sources 0, 0, 2.
ListedPorts listedPorts(const std::vector<SourceView>& views) {
    ListedPorts listed;
    for (std::size_t source = 0; source < views.size(); ++source) {
        for (const MidiPort& port : views[source].ports) {
            listed.ports.push_back(port);
            listed.sources.push_back(source);
        }
    }
    return listed;
}

}  // namespace host
