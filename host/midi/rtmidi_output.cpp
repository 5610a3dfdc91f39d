/*
 * Opens one MIDI output port and sends messages through it. The constructor first opens a client
 * on the candidate services, gathering their ports and complaints in Service records, then either
 * makes a virtual port on the first service that manages it or picks one port from all the lists
 * joined together. The chosen client moves into out_ and the rest are dropped. While a port is
 * being opened, errors land in a Service; afterwards they go to the reporter and set failed_,
 * which send() checks.
 */
#include "host/midi/rtmidi_output.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/midi/port_choice.h"

namespace host {

namespace {

void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void dropJackMessage(const char*) {}

// While it lives, what RtMidi writes to std::cerr is kept, and what the ALSA and JACK libraries
// print is dropped: RtMidi's own error texts say what went wrong, once.
class QuietLibraries {
public:
    // The handlers set in the body stay installed afterwards; the destructor puts back only the
    // buffer of std::cerr.
    QuietLibraries() : saved_(std::cerr.rdbuf(kept_.rdbuf())) {
        snd_lib_error_set_handler(&dropAlsaMessage);
        jack_set_error_function(&dropJackMessage);
        jack_set_info_function(&dropJackMessage);
    }
    ~QuietLibraries() { std::cerr.rdbuf(saved_); }
    QuietLibraries(const QuietLibraries&) = delete;
    QuietLibraries& operator=(const QuietLibraries&) = delete;

    // The last thing RtMidi said, without the name of the function that said it.
    std::string lastMessage() const {
        // Blank lines are skipped, so a trailing newline or an empty line does not hide the last
        // real message.
        std::istringstream lines(kept_.str());
        std::string line, last;
        while (std::getline(lines, line)) {
            if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
        }
        // The space in the searched text matters: in "A::b: no server" the "::" is passed over and
        // "no server" is left.
        if (const auto colon = last.find(": "); colon != std::string::npos) last.erase(0, colon + 2);
        return last;
    }

private:
    // Declared before saved_, because members are initialised in this order and the initialiser of
    // saved_ already uses this stream's buffer.
    std::ostringstream kept_;
    std::streambuf* saved_;
};

std::string withoutFunctionName(const std::string& text) {
    const auto colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// One MIDI service's view: its output ports, or why it could not be reached.
struct Service {
    RtMidi::Api api;
    std::unique_ptr<RtMidiOut> out;
    std::vector<std::string> ports;
    std::string problem;
};

// Keeps only the first error, since later ones tend to follow from it. `service` must point to a
// Service that outlives the callback's use.
void noteProblem(RtMidiError::Type, const std::string& text, void* service) {
    auto& s = *static_cast<Service*>(service);
    if (s.problem.empty()) s.problem = withoutFunctionName(text);
}

// Never throws for a service that RtMidi cannot reach: the result then has a null `out`, no ports
// and the reason in `problem`, so the other services can still be tried.
Service openService(RtMidi::Api api) {
    Service service{api, nullptr, {}, {}};
    QuietLibraries quiet;
    try {
        service.out = std::make_unique<RtMidiOut>(api, "KORVATUN");
    } catch (const RtMidiError& error) {
        service.problem = withoutFunctionName(error.getMessage());
        return service;
    }
    const unsigned count = service.out->getPortCount();
    for (unsigned i = 0; i < count; ++i) service.ports.push_back(service.out->getPortName(i));
    // Without an error callback RtMidi prints its warnings, so what was caught from std::cerr is
    // the only explanation for an empty list.
    if (count == 0) service.problem = quiet.lastMessage();
    return service;
}

std::vector<RtMidi::Api> servicesFor(MidiChoice::Api api) {
    switch (api) {
        case MidiChoice::Api::kAlsa: return {RtMidi::LINUX_ALSA};
        case MidiChoice::Api::kJack: return {RtMidi::UNIX_JACK};
        case MidiChoice::Api::kAny: break;
    }
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    // The dummy API does nothing, so it must not be offered as a place to find or make a port.
    std::erase(compiled, RtMidi::RTMIDI_DUMMY);
    return compiled;
}

std::string serviceName(RtMidi::Api api) {
    switch (api) {
        case RtMidi::LINUX_ALSA: return "ALSA";
        case RtMidi::UNIX_JACK: return "JACK";
        case RtMidi::MACOSX_CORE: return "CoreMIDI";
        case RtMidi::WINDOWS_MM: return "Windows MM";
        default: return RtMidi::getApiDisplayName(api);
    }
}

// "ALSA: 'a', 'b'; JACK: no ports (JACK server not running?)"
std::string listPorts(const std::vector<Service>& services) {
    std::string list;
    for (const auto& s : services) {
        if (!list.empty()) list += "; ";
        list += serviceName(s.api) + ": ";
        if (s.ports.empty()) {
            list += "no output ports";
            if (!s.problem.empty()) list += " (" + s.problem + ")";
        }
        for (std::size_t i = 0; i < s.ports.size(); ++i) {
            // The first port gets only an opening quote and later ones a comma before it: a and b
            // become 'a', 'b'.
            list += (i ? ", '" : "'") + s.ports[i] + "'";
        }
    }
    return list;
}

}  // namespace

RtMidiOutput::RtMidiOutput(const MidiChoice& choice, machine::Reporter report)
    : report_(std::move(report)) {
    std::vector<Service> services;
    // The vector is filled completely before pointers to its elements are taken below; growing it
    // later would leave those pointers dangling.
    for (const RtMidi::Api api : servicesFor(choice.api)) services.push_back(openService(api));

    if (choice.kind == MidiChoice::Kind::kVirtual) {
        for (auto& s : services) {
            if (!s.out) continue;
            QuietLibraries quiet;
            s.out->setErrorCallback(&noteProblem, &s);
            // Text left from openService must go first: noteProblem keeps an existing problem, and
            // the test below takes any text as a failure.
            s.problem.clear();
            s.out->openVirtualPort("KORVATUN");
            // With a callback set, RtMidi calls it instead of throwing, so an empty problem is the
            // sign of success.
            if (s.problem.empty()) {
                out_ = std::move(s.out);
                opened_ = "virtual " + serviceName(s.api) + " output port 'KORVATUN'";
                break;
            }
        }
        if (!out_) throw std::runtime_error("no virtual output port could be made: " + listPorts(services));
    } else {
        // The services' ports as one list, in order, so that a name is looked for everywhere.
        std::vector<std::string> names;
        // Runs parallel to `names`: the service and the port's index within it. With two ALSA
        // ports followed by one JACK port, names[2] belongs to where[2], which is JACK's port 0.
        std::vector<std::pair<Service*, unsigned>> where;
        for (auto& s : services) {
            for (unsigned i = 0; i < s.ports.size(); ++i) {
                names.push_back(s.ports[i]);
                where.emplace_back(&s, i);
            }
        }
        const auto chosen = choosePort(names, choice);
        if (!chosen) {
            const std::string what = choice.kind == MidiChoice::Kind::kName
                                         ? "no output port matches '" + choice.value + "'"
                                         : "no output port to use";
            throw std::runtime_error(what + "; " + listPorts(services));
        }
        // The choice is an index into the joined list, but RtMidi needs the service's own index.
        auto [service, index] = where[*chosen];
        QuietLibraries quiet;
        service->out->setErrorCallback(&noteProblem, service);
        service->problem.clear();
        service->out->openPort(index, "KORVATUN");
        // Either sign is enough to refuse the port: an error that was noted, or a port that is not
        // open although nothing was said.
        if (!service->problem.empty() || !service->out->isPortOpen()) {
            throw std::runtime_error("cannot open " + serviceName(service->api) + " output port '" +
                                     names[*chosen] + "': " + service->problem);
        }
        out_ = std::move(service->out);
        opened_ = serviceName(service->api) + " output port '" + names[*chosen] + "'";
    }
    // Replaces noteProblem, whose Service is a local that ends with this constructor. From here on
    // the callback holds `this`, so the object must stay at its address.
    out_->setErrorCallback(
        [](RtMidiError::Type, const std::string& text, void* self) {
            auto& output = *static_cast<RtMidiOutput*>(self);
            output.failed_ = true;
            if (output.report_) output.report_("MIDI: " + withoutFunctionName(text));
        },
        this);
}

RtMidiOutput::~RtMidiOutput() {
    if (!out_) return;
    // Closing the client can make the libraries print too, so it is destroyed by hand while they
    // are kept quiet.
    QuietLibraries quiet;
    out_.reset();
}

// A failure is final: after the first error every later call returns false without touching the
// port.
bool RtMidiOutput::send(std::span<const std::uint8_t> message) {
    if (failed_) return false;
    out_->sendMessage(message.data(), message.size());
    // An error during sendMessage has already run the callback by now, so the flag covers this
    // very message.
    return !failed_;
}

}  // namespace host
