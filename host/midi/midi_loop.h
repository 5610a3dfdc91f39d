#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "host/follow/midi_choice.h"
#include "host/follow/midi_follower.h"
#include "host/midi/polled_source.h"
#include "machine/machine.h"
#include "machine/midi/midi_output.h"

namespace host {

// The desktop's MIDI output: the follower over its sources, driven by one MIDI thread that waits
// on every source's descriptors and the follower's timer at once. The program's sends and the
// MIDI thread meet at one lock, which guards the follower and the sources; no call made under it
// blocks. The thread is ended and joined when the output goes.
class MidiLoop : public machine::midi::MidiOutput, private MidiFollower::Actions {
public:
    // `changed` is called, from either thread, after each change of state() (to wake the
    // display). Throws ResourceFailure when the thread or its wake-up pipe cannot be had.
    MidiLoop(const MidiChoice& choice, std::vector<std::unique_ptr<PolledSource>> sources,
             machine::Reporter report, std::function<void()> changed);
    ~MidiLoop() override;
    MidiLoop(const MidiLoop&) = delete;
    MidiLoop& operator=(const MidiLoop&) = delete;

    // The sources a choice may find its port on.
    static std::vector<std::unique_ptr<PolledSource>> sourcesFor(const MidiChoice& choice);

    // Waits up to `boundMs` until the output is attached or every source has answered with
    // nothing to attach to; the start is over then.
    void awaitStart(int boundMs);
    // Waits up to `boundMs` until every source has answered, and gives what each has said; for
    // a loop whose choice is none, which attaches to nothing.
    std::vector<SourceView> awaitViews(int boundMs);
    // Every channel's program again, as the user asks.
    void resend();
    // Added to the line that says no port fits the choice.
    void setWaitingHint(std::string hint);

    bool send(std::span<const std::uint8_t> message) override;
    std::uint64_t stateVersion() const override;
    machine::midi::OutputState state() const override;
    void closing() override;
    // From now on, lines said before the program starts wait for it, so that the program's
    // start banner comes first.
    void holdLinesUntilStarted();
    void started() override;

private:
    static std::vector<SourceInfo> infos(const std::vector<std::unique_ptr<PolledSource>>& sources);

    OpenResult open(std::size_t source, const MidiPort& port) override;
    void close(std::size_t source, const MidiPort& port) override;
    bool write(std::size_t source, const MidiPort& port,
               std::span<const std::uint8_t> message) override;
    void say(const std::string& line) override;

    void run();
    void wake();
    // After the follower was told something, with the lock held.
    void told();

    std::vector<std::unique_ptr<PolledSource>> sources_;
    machine::Reporter report_;
    std::function<void()> changed_;

    // The follower and the sources, between the program's sends and the MIDI thread.
    mutable std::mutex followerMutex_;
    std::condition_variable settled_;
    MidiFollower follower_;
    std::uint64_t toldVersion_ = 0;
    bool programStarted_ = true;
    std::vector<std::string> heldLines_;
    std::optional<std::uint64_t> toldDueMs_;
    bool stopping_ = false;

    int wakes_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace host
