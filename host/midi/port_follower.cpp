/*
 * Drives the attachment to one port through three states, idle, connecting and attached, with at
 * most one of the two service pointers set. Service threads report through serviceChanged(), where
 * reconsider() drops what has vanished and asks a service for the chosen port; serviceConnected()
 * turns connecting into attached, and refused() turns it back. mutex_ guards this state. It may be
 * held while calling view(), want() or linkRefused(), which take only the service's own mutex, but
 * not while calling stop(), which waits for listener calls that need mutex_.
 */
#include "host/midi/port_follower.h"

#include <algorithm>
#include <chrono>

#include "host/midi/alsa_service.h"
#include "host/midi/file_service.h"
#include "host/midi/jack_service.h"
#include "host/midi/output_lines.h"
#include "host/midi/port_choice.h"

namespace host {

namespace {

// How long a service's thread has to end; one stuck in a service that does not answer is left.
constexpr int kStopBoundMs = 1000;

// A file choice gets the file service alone. Otherwise a service is left out only when the choice
// names the other api, so with neither named both are made. ALSA comes first, and its ports then
// come first in the list that reconsider() chooses from.
std::vector<std::unique_ptr<MidiService>> servicesFor(const MidiChoice& choice,
                                                      const machine::Reporter& report) {
    std::vector<std::unique_ptr<MidiService>> services;
    if (choice.kind == MidiChoice::Kind::kFile) {
        services.push_back(
            std::make_unique<FileService>(choice.value, [report](const std::string& line) {
                if (report) report("MIDI: " + line);
            }));
        return services;
    }
    const bool isVirtual = choice.kind == MidiChoice::Kind::kVirtual;
    if (choice.api != MidiChoice::Api::kJack) {
        services.push_back(std::make_unique<AlsaService>(isVirtual));
    }
    if (choice.api != MidiChoice::Api::kAlsa) {
        services.push_back(std::make_unique<JackService>(JackService::thisProgram(), isVirtual));
    }
    return services;
}

}  // namespace

PortFollower::PortFollower(const MidiChoice& choice, machine::Reporter report,
                           std::function<void()> changed)
    : PortFollower(choice, servicesFor(choice, report), report, std::move(changed)) {}

PortFollower::PortFollower(const MidiChoice& choice,
                           std::vector<std::unique_ptr<MidiService>> services,
                           machine::Reporter report, std::function<void()> changed)
    : FollowingOutput([this](const std::string& port) { refused(port); }),
      choice_(choice),
      services_(std::move(services)),
      report_(std::move(report)),
      changed_(std::move(changed)) {
    // Last in the constructor: a service may call back from its thread at once, and the members it
    // reaches must be in place.
    for (auto& service : services_) service->start(*this);
}

PortFollower::~PortFollower() {
    for (auto& service : services_) {
        // A stuck thread still uses its service, so the object is released and left alive rather
        // than destroyed under it.
        if (!service->stop(kStopBoundMs)) static_cast<void>(service.release());
    }
}

void PortFollower::report(const std::string& line) const {
    if (report_) report_("MIDI: " + line);
}

void PortFollower::awaitStart(int boundMs) {
    std::unique_lock lock(mutex_);
    const auto settled = [&] {
        // A service's view may have changed since its listener last ran (it runs after the view
        // is in place): decide on what is there now.
        reconsider();
        if (attachedService_) return true;
        // A connection under way keeps the wait going, up to the bound.
        if (connectingService_) return false;
        return std::all_of(services_.begin(), services_.end(),
                           [](const auto& s) { return s->view().answered; });
    };
    settled_.wait_for(lock, std::chrono::milliseconds(boundMs), settled);
    // Set only after the wait: until then reconsider() keeps quiet about finding no port, so the
    // start gives one waiting line, said here.
    started_ = true;
    if (!attachedService_ && !saidWaiting_) {
        saidWaiting_ = true;
        report(waitingLine());
    }
}

std::string PortFollower::waitingLine() const {
    if (choice_.kind == MidiChoice::Kind::kFile) {
        const auto view = services_.front()->view();
        return "cannot write '" + choice_.value +
               "': " + (view.answered ? view.problem : std::string("not answering")) +
               "; waiting for it";
    }
    // Names what each service offers, for example "no output port matches 'x'; ALSA: 'a', 'b';
    // JACK: not answering; waiting for one".
    std::string list;
    for (const auto& service : services_) {
        const auto view = service->view();
        if (!list.empty()) list += "; ";
        list += service->name() + ": ";
        if (!view.answered) {
            list += "not answering";
        } else if (view.ports.empty()) {
            list += "no output ports";
            if (!view.problem.empty()) list += " (" + view.problem + ")";
        }
        for (std::size_t i = 0; i < view.ports.size(); ++i) {
            list += (i ? ", '" : "'") + view.ports[i] + "'";
        }
    }
    return missingLine(choice_) + "; " + list + "; waiting for one";
}

void PortFollower::serviceChanged(MidiService&) {
    {
        const std::lock_guard lock(mutex_);
        reconsider();
    }
    settled_.notify_all();
}

// Works in three steps: lets go of the attached port if its service no longer lists it, gives up a
// connection to a port no longer listed, then, with neither left, chooses among all ports and asks
// for one. Calling it again with nothing changed does nothing, which lets awaitStart() use it
// inside its wait condition.
void PortFollower::reconsider() {
    const auto has = [](MidiService* service, const std::string& port) {
        const auto ports = service->view().ports;
        return std::find(ports.begin(), ports.end(), port) != ports.end();
    };
    if (attachedService_ && !has(attachedService_, attachedPort_)) {
        // A service that is still up has lost just this port; one that is down gives its own
        // reason, when it has one.
        const auto view = attachedService_->view();
        report(goneLine(attachedService_->describe(attachedPort_),
                        view.up || view.problem.empty() ? "its port went away" : view.problem));
        attachedService_->want("");
        attachedService_ = nullptr;
        attachedPort_.clear();
        detach();
        // The line just said already tells of the waiting, so no second one follows when no other
        // port fits.
        saidWaiting_ = true;
        // Called with mutex_ held here, so the callback must not come back into a method that
        // locks it.
        if (changed_) changed_();
    }
    if (connectingService_ && !has(connectingService_, connectingPort_)) {
        connectingService_->want("");
        connectingService_ = nullptr;
        connectingPort_.clear();
    }
    if (attachedService_ || connectingService_) return;

    // Parallel lists: names[i] is a port of owners[i]. With ALSA ports a and b and JACK port c,
    // choosing index 2 asks JACK for c.
    std::vector<std::string> names;
    std::vector<MidiService*> owners;
    for (const auto& service : services_) {
        for (const auto& port : service->view().ports) {
            names.push_back(port);
            owners.push_back(service.get());
        }
    }
    std::optional<std::size_t> chosen;
    if (choice_.kind == MidiChoice::Kind::kFile || choice_.kind == MidiChoice::Kind::kVirtual) {
        // These kinds are not matched by name; the first port listed is taken.
        if (!names.empty()) chosen = 0;
    } else {
        chosen = choosePort(names, choice_);
    }
    if (!chosen) {
        const bool allAnswered = std::all_of(services_.begin(), services_.end(),
                                             [](const auto& s) { return s->view().answered; });
        if (started_ && allAnswered && !saidWaiting_) {
            saidWaiting_ = true;
            report(waitingLine());
        }
        return;
    }
    connectingService_ = owners[*chosen];
    connectingPort_ = names[*chosen];
    connectingService_->want(connectingPort_);
}

void PortFollower::serviceConnected(MidiService& service, const std::string& port,
                                    std::shared_ptr<machine::midi::MidiLink> link) {
    {
        const std::lock_guard lock(mutex_);
        // An answer for a port that was given up or replaced meanwhile is dropped, and the link is
        // not attached.
        if (&service != connectingService_ || port != connectingPort_) return;
        connectingService_ = nullptr;
        connectingPort_.clear();
        const auto resent = attach(std::move(link), service.shortName(port));
        // A count of zero is still an attachment; only an empty result leaves the port connecting,
        // to be tried again.
        if (!resent) {
            // Refused at once: the service looks at the port again.
            service.linkRefused();
            connectingService_ = &service;
            connectingPort_ = port;
            return;
        }
        attachedService_ = &service;
        attachedPort_ = port;
        report(attachedLine(everAttached_, service.describe(port), *resent));
        everAttached_ = true;
        // Reset so that a later wait gets a line of its own.
        saidWaiting_ = false;
    }
    settled_.notify_all();
    if (changed_) changed_();
}

// From the program's thread: a message did not get through.
void PortFollower::refused(const std::string&) {
    {
        const std::lock_guard lock(mutex_);
        if (!attachedService_) return;
        report(stoppedLine(attachedService_->describe(attachedPort_)));
        attachedService_->linkRefused();
        // Back to connecting on the same port, so that serviceConnected() accepts its new link. If
        // the port vanishes first, reconsider() gives it up and looks for another.
        connectingService_ = attachedService_;
        connectingPort_ = attachedPort_;
        attachedService_ = nullptr;
        attachedPort_.clear();
    }
    if (changed_) changed_();
}

}  // namespace host
