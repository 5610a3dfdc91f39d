/*
 * Carries the hand-over between a service's own thread, which executes run(), and the threads that
 * call the service. Requests travel one way: want() and linkRefused() store a value under the
 * mutex and then write to a pipe the thread polls, and the thread picks them up with wanted() and
 * takeLinkRefused(). News travels the other way through publish() and connected(), which call the
 * listener directly on the thread that calls them.
 */
#include "host/midi/midi_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <utility>

namespace host {

// What the thread and the service's callers share. The thread holds it too, so that a thread
// left stuck in a call outlives the service safely: once stopped it tells no one anything.
struct MidiService::Shared {
    Shared() {
        // Non-blocking at both ends: a full pipe must not hold up wake(), and an empty one must
        // end the loop in drainWakes(). Without a pipe both stay -1 and wake() does nothing.
        if (pipe2(wakes, O_CLOEXEC | O_NONBLOCK) != 0) wakes[0] = wakes[1] = -1;
    }
    ~Shared() {
        for (const int fd : wakes) {
            if (fd >= 0) close(fd);
        }
    }
    void wake() const {
        const char byte = 0;
        if (wakes[1] < 0) return;
        [[maybe_unused]] const ssize_t written = write(wakes[1], &byte, 1);
    }

    mutable std::mutex mutex;
    int wakes[2] = {-1, -1};
    bool stopping = false;
    View view;
    std::string wanted;
    bool linkRefused = false;

    // Held while the listener is told something, so that stop() can take it away safely.
    std::mutex listenerMutex;
    Listener* listener = nullptr;
    std::promise<void> finished;
};

MidiService::MidiService(std::string name)
    : name_(std::move(name)), shared_(std::make_shared<Shared>()) {}

MidiService::~MidiService() {
    // Stopped by its owner before its members go; a thread still here is one left stuck.
    if (thread_.joinable()) thread_.detach();
}

std::string MidiService::describe(const std::string& port) const {
    return name_ + " output port '" + port + "'";
}

MidiService::View MidiService::view() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->view;
}

void MidiService::start(Listener& listener) {
    shared_->listener = &listener;
    thread_ = std::thread([this, shared = shared_] {
        run();
        shared->finished.set_value();
    });
}

bool MidiService::stop(int boundMs) {
    // A promise gives its future out once, so a second stop() would throw. The wait is on this
    // future because join() takes no time limit.
    auto finished = shared_->finished.get_future();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake();
    {
        // Taking this mutex waits for a listener call in progress, so the caller must not hold a
        // lock that the listener takes.
        const std::lock_guard lock(shared_->listenerMutex);
        shared_->listener = nullptr;
    }
    if (!thread_.joinable()) return true;
    if (finished.wait_for(std::chrono::milliseconds(boundMs)) != std::future_status::ready) {
        thread_.detach();
        return false;
    }
    thread_.join();
    return true;
}

void MidiService::want(const std::string& port) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->wanted = port;
    }
    shared_->wake();
}

void MidiService::linkRefused() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->linkRefused = true;
    }
    shared_->wake();
}

bool MidiService::stopping() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->stopping;
}

void MidiService::wake() { shared_->wake(); }

int MidiService::wakeFd() const { return shared_->wakes[0]; }

void MidiService::drainWakes() {
    char drained[64];
    while (read(shared_->wakes[0], drained, sizeof drained) > 0) {
    }
}

std::string MidiService::wanted() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->wanted;
}

bool MidiService::takeLinkRefused() {
    const std::lock_guard lock(shared_->mutex);
    // Read and cleared under one lock: refusals that arrive before the take count as one, and a
    // later one is kept for the next take.
    return std::exchange(shared_->linkRefused, false);
}

void MidiService::publish(View view) {
    view.answered = true;
    {
        const std::lock_guard lock(shared_->mutex);
        // The first view gets past this, since the stored one is not yet answered; after that an
        // equal view ends here and the listener hears nothing.
        if (shared_->view.answered && shared_->view.up == view.up &&
            shared_->view.ports == view.ports && shared_->view.problem == view.problem) {
            return;
        }
        shared_->view = std::move(view);
    }
    // Outside the mutex, because the listener may call view(), which locks it again.
    tellChanged();
}

void MidiService::tellChanged() {
    const std::lock_guard lock(shared_->listenerMutex);
    if (shared_->listener) shared_->listener->serviceChanged(*this);
}

void MidiService::connected(const std::string& port,
                            std::shared_ptr<machine::midi::MidiLink> link) {
    const std::lock_guard lock(shared_->listenerMutex);
    if (shared_->listener) shared_->listener->serviceConnected(*this, port, std::move(link));
}

}  // namespace host
