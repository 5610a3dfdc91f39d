#include "host/midi/midi_loop.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "host/system/resource_failure.h"
#include "host/system/signals.h"

namespace host {

namespace {

// How long the start waits for the MIDI thread to have said what the start found: a thread that
// is not stuck in a source takes a few microseconds.
constexpr int kSayStartBoundMs = 200;
// How often the start's wait looks whether a close was asked for.
constexpr std::chrono::milliseconds kSignalLookMs{10};

}  // namespace

MidiLoop::MidiLoop(const MidiChoice& choice, std::vector<std::unique_ptr<PolledSource>> sources,
                   machine::Reporter report, std::function<void()> changed)
    : report_(std::move(report)),
      changed_(std::move(changed)),
      sources_(std::move(sources)),
      follower_(choice, sources_.infos(), *this),
      state_(follower_.state()) {
    if (!wake_.valid()) throw ResourceFailure("start MIDI", wake_.error());
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        throw ResourceFailure("start the MIDI thread", error.code().value());
    }
}

MidiLoop::~MidiLoop() {
    finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishBoundMs));
    // A program that never started still hears what was said.
    for (const std::string& line : heldLines_) {
        if (report_) report_(line);
    }
}

void MidiLoop::finish(std::chrono::steady_clock::time_point deadline) {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(handoverMutex_);
        stopping_ = true;
        finishBy_ = deadline;
    }
    wake_.wake();
    thread_.join();
}

void MidiLoop::hand(Request request) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(handoverMutex_);
        wasEmpty = requests_.empty();
        requests_.push_back(std::move(request));
        ++handed_;
    }
    // One wake for a burst: the MIDI thread takes every request there is at once.
    if (wasEmpty) wake_.wake();
}

// Each wait is on every source's descriptors, the wake pipe and the earliest time any source,
// or the follower, has something to do; after it, the program's requests come first, then what
// the sources saw.
void MidiLoop::run() {
    std::vector<Request> taken;
    std::chrono::steady_clock::time_point finishBy{};
    for (bool stopping = false; !stopping;) {
        sources_.wait(wake_.fd(), follower_.dueMs());
        wake_.drain();
        {
            const std::lock_guard lock(handoverMutex_);
            stopping = stopping_;
            finishBy = finishBy_;
            taken.swap(requests_);
        }
        const std::uint64_t now = steadyNowMs();
        follower_.tick(now);
        // What the program handed over before it let the output go still goes out.
        for (const Request& request : taken) carryOut(request);
        const std::size_t carried = taken.size();
        taken.clear();
        if (stopping) break;
        for (const auto& [source, event] : sources_.look(now)) tell(source, event);
        publish(carried);
    }
    follower_.quit();
    sources_.finish(std::min(kFinishBoundMs, msUntil(finishBy)));
}

void MidiLoop::carryOut(const Request& request) {
    switch (request.kind) {
        case Request::Kind::kSend: follower_.send(request.message); break;
        case Request::Kind::kResend: follower_.resend(); break;
        case Request::Kind::kStart: follower_.start(); break;
        case Request::Kind::kQuit: follower_.quit(); break;
        case Request::Kind::kHint: follower_.setWaitingHint(request.hint); break;
        case Request::Kind::kPick: follower_.pick(request.port); break;
        case Request::Kind::kAudition: follower_.setAudition(request.on); break;
        case Request::Kind::kMapSuggested: follower_.setMapSuggested(request.on); break;
    }
}

void MidiLoop::tell(std::size_t source, const SourceEvent& event) {
    using Kind = SourceEvent::Kind;
    switch (event.kind) {
        case Kind::kListed: follower_.listed(source, event.view); break;
        case Kind::kOpened: follower_.opened(source, event.port); break;
        case Kind::kOpenFailed: follower_.openFailed(source, event.port, event.why); break;
        case Kind::kLost: follower_.lost(source, event.port, event.why); break;
        case Kind::kRefused: follower_.refused(source); break;
        case Kind::kPeerConnected: follower_.peerConnected(source, event.port); break;
        case Kind::kNotAnswering: follower_.notAnswering(source, event.why); break;
        case Kind::kAnsweringAgain: follower_.answeringAgain(source); break;
        case Kind::kMadeRaw: follower_.madeRaw(source, event.port); break;
        case Kind::kXrun: follower_.xrun(source); break;
    }
}

void MidiLoop::publish(std::size_t carried) {
    bool changed = false;
    {
        const std::lock_guard lock(handoverMutex_);
        carried_ += carried;
        settled_ = follower_.settled();
        // The menu is made again only when the follower has changed: not for each message.
        if (follower_.stateVersion() != stateVersion_) {
            stateVersion_ = follower_.stateVersion();
            state_ = follower_.state();
            changed = true;
            if (OutputMenu menu = outputMenu(follower_); !(menu == menu_)) {
                menu_ = std::move(menu);
                ++menuVersion_;
            }
        }
        if (written_ != messagesSent_) {
            messagesSent_ = written_;
            changed = true;
        }
    }
    published_.notify_all();
    if (changed && changed_) changed_();
}

void MidiLoop::awaitStart(int boundMs, const std::function<bool()>& closeAsked) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    // A close asked for meanwhile ends the wait: the program then starts and closes at once,
    // rather than after a service that does not answer, and the output, closing already, says
    // nothing of a start it did not wait for. The close is asked for without the lock, which the
    // MIDI thread takes to publish.
    const auto asked = [&] { return closeAsked && closeAsked(); };
    bool closing = asked();
    while (!closing) {
        {
            std::unique_lock lock(handoverMutex_);
            const auto now = std::chrono::steady_clock::now();
            if (settled_ || now >= deadline) break;
            if (published_.wait_until(lock, std::min(deadline, now + kSignalLookMs),
                                      [this] { return settled_; })) {
                break;
            }
        }
        closing = asked();
    }
    if (closing) hand({Request::Kind::kQuit, {}, {}, {}, false});
    hand({Request::Kind::kStart, {}, {}, {}, false});
    awaitCarriedOut(std::chrono::steady_clock::now() + std::chrono::milliseconds(kSayStartBoundMs));
}

void MidiLoop::awaitCarriedOut() { awaitCarriedOut(std::nullopt); }

void MidiLoop::awaitCarriedOut(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(handoverMutex_);
    const std::uint64_t handed = handed_;
    const auto done = [&] { return carried_ >= handed || stopping_; };
    if (deadline) {
        published_.wait_until(lock, *deadline, done);
    } else {
        published_.wait(lock, done);
    }
}

void MidiLoop::setWaitingHint(std::string hint) {
    hand({Request::Kind::kHint, {}, std::move(hint), {}, false});
}

void MidiLoop::holdLinesUntilStarted() {
    const std::lock_guard lock(handoverMutex_);
    programStarted_ = false;
}

void MidiLoop::started() {
    const std::lock_guard lock(handoverMutex_);
    programStarted_ = true;
    for (const std::string& line : heldLines_) {
        if (report_) report_(line);
    }
    heldLines_.clear();
}

void MidiLoop::resend() { hand({Request::Kind::kResend, {}, {}, {}, false}); }

void MidiLoop::setAudition(bool on) { hand({Request::Kind::kAudition, {}, {}, {}, on}); }

void MidiLoop::setMapSuggested(bool on) { hand({Request::Kind::kMapSuggested, {}, {}, {}, on}); }

void MidiLoop::pick(std::optional<MidiFollower::PortRef> port) {
    hand({Request::Kind::kPick, {}, {}, std::move(port), false});
}

OutputMenu MidiLoop::menu() const {
    const std::lock_guard lock(handoverMutex_);
    return menu_;
}

std::uint64_t MidiLoop::menuVersion() const {
    const std::lock_guard lock(handoverMutex_);
    return menuVersion_;
}

std::uint64_t MidiLoop::messagesSent() const {
    const std::lock_guard lock(handoverMutex_);
    return messagesSent_;
}

bool MidiLoop::send(std::span<const std::uint8_t> message) {
    hand({Request::Kind::kSend, {message.begin(), message.end()}, {}, {}, false});
    return true;
}

std::uint64_t MidiLoop::stateVersion() const {
    const std::lock_guard lock(handoverMutex_);
    return stateVersion_;
}

machine::midi::OutputState MidiLoop::state() const {
    const std::lock_guard lock(handoverMutex_);
    return state_;
}

void MidiLoop::closing() { hand({Request::Kind::kQuit, {}, {}, {}, false}); }

MidiFollower::Actions::OpenResult MidiLoop::open(std::size_t source, const MidiPort& port) {
    return sources_[source].open(port);
}

void MidiLoop::close(std::size_t source, const MidiPort& port) { sources_[source].close(port); }

bool MidiLoop::write(std::size_t source, const MidiPort&, std::span<const std::uint8_t> message) {
    if (!sources_[source].write(message)) return false;
    ++written_;
    return true;
}

void MidiLoop::say(const std::string& line) {
    const std::lock_guard lock(handoverMutex_);
    if (!programStarted_) {
        heldLines_.push_back(line);
    } else if (report_) {
        report_(line);
    }
}

}  // namespace host
