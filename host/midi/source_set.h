#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/follow/midi_choice.h"
#include "host/midi/polled_source.h"

namespace host {

// The sources a choice may find its port on: a file's for file:PATH; otherwise the ALSA
// sequencer's and JACK's, or the one its API names.
std::vector<std::unique_ptr<PolledSource>> sourcesFor(const MidiChoice& choice);

// Milliseconds of the steady clock, as the sources and the follower count them.
std::uint64_t steadyNowMs();

// Every source, waited on at once on one thread.
class SourceSet {
public:
    explicit SourceSet(std::vector<std::unique_ptr<PolledSource>> sources);

    std::vector<SourceInfo> infos() const;
    std::size_t size() const { return sources_.size(); }
    PolledSource& operator[](std::size_t source) { return *sources_[source]; }

    // Waits until a source's descriptor or `wakeFd` (when not negative) is ready, or until
    // `dueMs`, or until a source must be looked at, whichever comes first.
    void wait(int wakeFd, std::optional<std::uint64_t> dueMs);
    // After a wait: what each source saw, as (source, event), in order.
    std::vector<std::pair<std::size_t, SourceEvent>> look(std::uint64_t nowMs);
    // Gives what was written up to `boundMs` to go out, source by source.
    void finish(int boundMs);

private:
    std::vector<std::unique_ptr<PolledSource>> sources_;
    std::vector<pollfd> fds_;
    std::vector<std::size_t> starts_;  // where each source's descriptors begin in fds_
};

}  // namespace host
