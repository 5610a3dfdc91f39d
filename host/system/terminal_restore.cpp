#include "host/system/terminal_restore.h"

#include <array>
#include <mutex>

namespace host {

namespace {

struct Saved {
    int fd = -1;
    termios settings{};
};

// A few terminals at most: one MIDI output today.
std::mutex savedMutex;
std::array<Saved, 4> saved;

}  // namespace

void rememberTerminal(int fd, const termios& settings) {
    const std::lock_guard lock(savedMutex);
    for (Saved& entry : saved) {
        if (entry.fd < 0 || entry.fd == fd) {
            entry = {fd, settings};
            return;
        }
    }
}

void forgetTerminal(int fd) {
    const std::lock_guard lock(savedMutex);
    for (Saved& entry : saved) {
        if (entry.fd == fd) entry.fd = -1;
    }
}

// Without the lock when it is held: the process is ending, and a thread stuck holding it must not
// keep the terminal raw.
void restoreTerminals() {
    const bool locked = savedMutex.try_lock();
    for (const Saved& entry : saved) {
        if (entry.fd >= 0) tcsetattr(entry.fd, TCSANOW, &entry.settings);
    }
    if (locked) savedMutex.unlock();
}

}  // namespace host
