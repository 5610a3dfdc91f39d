#include "host/midi/midi_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <system_error>

#include "host/midi/alsa_source.h"
#include "host/midi/file_source.h"
#include "host/midi/jack_source.h"
#include "host/system/resource_failure.h"

namespace host {

namespace {

// How long, when the output goes, what was sent last is given to leave (a JACK server that has
// stopped answering does not hold the program's end up for longer).
constexpr int kFinishBoundMs = 700;

std::uint64_t nowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

std::vector<std::unique_ptr<PolledSource>> MidiLoop::sourcesFor(const MidiChoice& choice) {
    std::vector<std::unique_ptr<PolledSource>> sources;
    if (choice.kind == MidiChoice::Kind::kFile) {
        sources.push_back(std::make_unique<FileSource>(choice.value));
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

std::vector<SourceInfo> MidiLoop::infos(const std::vector<std::unique_ptr<PolledSource>>& sources) {
    std::vector<SourceInfo> result;
    for (const auto& source : sources) result.push_back(source->info());
    return result;
}

MidiLoop::MidiLoop(const MidiChoice& choice, std::vector<std::unique_ptr<PolledSource>> sources,
                   machine::Reporter report, std::function<void()> changed)
    : sources_(std::move(sources)),
      report_(std::move(report)),
      changed_(std::move(changed)),
      follower_(choice, infos(sources_), *this) {
    if (pipe2(wakes_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw ResourceFailure("start MIDI", errno);
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        for (const int fd : wakes_) ::close(fd);
        throw ResourceFailure("start the MIDI thread", error.code().value());
    }
}

MidiLoop::~MidiLoop() {
    {
        const std::lock_guard lock(followerMutex_);
        follower_.quit();
        stopping_ = true;
    }
    wake();
    thread_.join();
    for (const int fd : wakes_) ::close(fd);
    // A program that never started still hears what was said.
    for (const std::string& line : heldLines_) {
        if (report_) report_(line);
    }
}

void MidiLoop::wake() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wakes_[1], &byte, 1);
}

void MidiLoop::told() {
    if (follower_.settled()) settled_.notify_all();
    // A retry set while the MIDI thread waits (a refusal on the program's thread) is a new
    // deadline for its wait.
    if (follower_.dueMs() != toldDueMs_) {
        toldDueMs_ = follower_.dueMs();
        wake();
    }
    if (follower_.stateVersion() != toldVersion_) {
        toldVersion_ = follower_.stateVersion();
        if (changed_) changed_();
    }
}

// Each wait is on every source's descriptors and on the earliest time any of them, or the
// follower, has something to do.
void MidiLoop::run() {
    std::unique_lock lock(followerMutex_);
    std::vector<pollfd> fds;
    std::vector<std::size_t> starts;
    while (!stopping_) {
        fds.assign(1, {wakes_[0], POLLIN, 0});
        starts.clear();
        std::optional<std::uint64_t> dueMs = follower_.dueMs();
        for (const auto& source : sources_) {
            starts.push_back(fds.size());
            source->watch(fds, dueMs);
        }
        starts.push_back(fds.size());
        int timeoutMs = -1;
        if (dueMs) {
            const std::uint64_t now = nowMs();
            timeoutMs = *dueMs <= now ? 0
                                      : static_cast<int>(std::min<std::uint64_t>(
                                            *dueMs - now, static_cast<std::uint64_t>(INT_MAX)));
        }
        lock.unlock();
        ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
        lock.lock();
        char drained[64];
        while (::read(wakes_[0], drained, sizeof drained) > 0) {
        }
        if (stopping_) break;
        const std::uint64_t now = nowMs();
        follower_.tick(now);
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            PolledSource::Events events(follower_, i);
            sources_[i]->look({fds.data() + starts[i], starts[i + 1] - starts[i]}, now, events);
        }
        told();
    }
    for (const auto& source : sources_) source->finish(kFinishBoundMs);
}

void MidiLoop::awaitStart(int boundMs) {
    std::unique_lock lock(followerMutex_);
    settled_.wait_for(lock, std::chrono::milliseconds(boundMs),
                      [this] { return follower_.settled(); });
    follower_.start();
    told();
}

std::vector<SourceView> MidiLoop::awaitViews(int boundMs) {
    std::unique_lock lock(followerMutex_);
    settled_.wait_for(lock, std::chrono::milliseconds(boundMs),
                      [this] { return follower_.settled(); });
    return follower_.views();
}

void MidiLoop::setWaitingHint(std::string hint) {
    const std::lock_guard lock(followerMutex_);
    follower_.setWaitingHint(std::move(hint));
}

void MidiLoop::holdLinesUntilStarted() {
    const std::lock_guard lock(followerMutex_);
    programStarted_ = false;
}

void MidiLoop::started() {
    const std::lock_guard lock(followerMutex_);
    programStarted_ = true;
    for (const std::string& line : heldLines_) {
        if (report_) report_(line);
    }
    heldLines_.clear();
}

void MidiLoop::resend() {
    const std::lock_guard lock(followerMutex_);
    follower_.resend();
    told();
}

bool MidiLoop::send(std::span<const std::uint8_t> message) {
    const std::lock_guard lock(followerMutex_);
    const bool sent = follower_.send(message);
    told();
    return sent;
}

std::uint64_t MidiLoop::stateVersion() const {
    const std::lock_guard lock(followerMutex_);
    return follower_.stateVersion();
}

machine::midi::OutputState MidiLoop::state() const {
    const std::lock_guard lock(followerMutex_);
    return follower_.state();
}

void MidiLoop::closing() {
    const std::lock_guard lock(followerMutex_);
    follower_.quit();
}

MidiFollower::Actions::OpenResult MidiLoop::open(std::size_t source, const MidiPort& port) {
    return sources_[source]->open(port);
}

void MidiLoop::close(std::size_t source, const MidiPort& port) { sources_[source]->close(port); }

bool MidiLoop::write(std::size_t source, const MidiPort&, std::span<const std::uint8_t> message) {
    return sources_[source]->write(message);
}

void MidiLoop::say(const std::string& line) {
    if (!programStarted_) {
        heldLines_.push_back(line);
    } else if (report_) {
        report_(line);
    }
}

}  // namespace host
