#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/midi/midi_service.h"
#include "host/process/settings.h"
#include "machine/machine.h"
#include "machine/midi/following_output.h"

namespace host {

// The MIDI output the settings name, following its port as it comes and goes: it watches the
// services the choice may find a port on, attaches to the port the choice names as soon as
// there is one (with the same rule as at start), notices when it goes, and attaches again when
// one is back, the card's memory of each channel's program going first. Each change of state is
// one line for the user.
class PortFollower : public machine::midi::FollowingOutput, private MidiService::Listener {
public:
    // `changed` is called, from any thread, after each change of state() (to wake the display).
    PortFollower(const MidiChoice& choice, machine::Reporter report, std::function<void()> changed);
    // Built on services of the caller's, for tests.
    PortFollower(const MidiChoice& choice, std::vector<std::unique_ptr<MidiService>> services,
                 machine::Reporter report, std::function<void()> changed);
    ~PortFollower() override;

    // Waits up to `boundMs` until the output is attached or every service has answered with
    // nothing to attach to; says on the report line that it waits when it is not attached then.
    void awaitStart(int boundMs);

private:
    void serviceChanged(MidiService& service) override;
    void serviceConnected(MidiService& service, const std::string& port,
                          std::shared_ptr<machine::midi::MidiLink> link) override;
    void refused(const std::string& port);

    // Decides, with mutex_ held, what to do after a change.
    void reconsider();
    // The waiting line: why nothing is attached, and what there is.
    std::string waitingLine() const;
    void report(const std::string& line) const;

    const MidiChoice choice_;
    std::vector<std::unique_ptr<MidiService>> services_;
    machine::Reporter report_;
    std::function<void()> changed_;

    std::mutex mutex_;
    std::condition_variable settled_;
    MidiService* attachedService_ = nullptr;
    std::string attachedPort_;
    MidiService* connectingService_ = nullptr;
    std::string connectingPort_;
    bool everAttached_ = false;
    bool started_ = false;
    bool saidWaiting_ = false;
};

}  // namespace host
