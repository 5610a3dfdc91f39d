/*
 * Builds the list of places a MIDI port may be found and runs them all from one poll loop. The
 * caller alternates wait() and look(): wait() lets the sources add their descriptors to one shared
 * array and sleeps on it, and look() hands each source its own slice back and gathers the events.
 * A source is known by its index, which stays the same throughout.
 */
#include "host/midi/source_set.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "host/midi/alsa_source.h"
#include "host/midi/file_source.h"
#include "host/midi/jack_source.h"

namespace host {

std::vector<std::unique_ptr<PolledSource>> sourcesFor(const MidiChoice& choice) {
    std::vector<std::unique_ptr<PolledSource>> sources;
    if (choice.kind == MidiChoice::Kind::kFile) {
        sources.push_back(std::make_unique<FileSource>(choice.value));
        // A file needs no MIDI service, so neither ALSA nor JACK is touched.
        return sources;
    }
    const bool isVirtual = choice.kind == MidiChoice::Kind::kVirtual;
    if (choice.api != MidiChoice::Api::kJack) {
        sources.push_back(std::make_unique<AlsaSource>(isVirtual));
    }
    if (choice.api != MidiChoice::Api::kAlsa) {
        sources.push_back(std::make_unique<JackSource>(JackSource::installedBridge(), isVirtual));
    }
    return sources;
}

std::uint64_t steadyNowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

SourceSet::SourceSet(std::vector<std::unique_ptr<PolledSource>> sources)
    : sources_(std::move(sources)) {}

std::vector<SourceInfo> SourceSet::infos() const {
    std::vector<SourceInfo> result;
    for (const auto& source : sources_) result.push_back(source->info());
    return result;
}

// Rebuilds the descriptor list on each call, so a source may watch different descriptors from one
// wait to the next.
void SourceSet::wait(int wakeFd, std::optional<std::uint64_t> dueMs) {
    fds_.clear();
    starts_.clear();
    if (wakeFd >= 0) fds_.push_back({wakeFd, POLLIN, 0});
    for (const auto& source : sources_) {
        starts_.push_back(fds_.size());
        source->watch(fds_, dueMs);
    }
    // One extra entry marks the end of the last slice. With a wake descriptor, two from ALSA and
    // one from JACK, starts_ is 1, 3, 4.
    starts_.push_back(fds_.size());
    int timeoutMs = -1;
    if (dueMs) {
        const std::uint64_t now = steadyNowMs();
        // The times are unsigned, so a due time already past must give 0 rather than a wrapped
        // difference. Due at 1500 with the clock at 1200 gives 300.
        timeoutMs = *dueMs <= now ? 0
                                  : static_cast<int>(std::min<std::uint64_t>(
                                        *dueMs - now, static_cast<std::uint64_t>(INT_MAX)));
    }
    ::poll(fds_.data(), static_cast<nfds_t>(fds_.size()), timeoutMs);
}

std::vector<std::pair<std::size_t, SourceEvent>> SourceSet::look(std::uint64_t nowMs) {
    std::vector<std::pair<std::size_t, SourceEvent>> seen;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        PolledSource::Events events;
        // Before the first wait there are no slices, and the sources are looked at with an empty
        // span.
        const std::span<const pollfd> ready =
            starts_.size() == sources_.size() + 1
                ? std::span<const pollfd>(fds_.data() + starts_[i], starts_[i + 1] - starts_[i])
                : std::span<const pollfd>();
        sources_[i]->look(ready, nowMs, events);
        for (SourceEvent& event : events.seen()) seen.emplace_back(i, std::move(event));
    }
    return seen;
}

void SourceSet::finish(int boundMs) {
    // The bound applies to each source anew, so two sources may take twice as long.
    for (const auto& source : sources_) source->finish(boundMs);
}

}  // namespace host
