/*
 * Reads milliseconds either from a counter moved by advanceMs() or from steady_clock measured
 * since construction, so both kinds of clock start at zero.
 */
#include "machine/clock/clock.h"

namespace machine::clock {

Clock::Clock(Kind kind) : kind_(kind), start_(std::chrono::steady_clock::now()) {}

std::uint64_t Clock::nowMs() const {
    if (isVirtual()) return virtualMs_;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Clock::advanceMs(std::uint64_t ms) {
    if (isVirtual()) virtualMs_ += ms;
}

}  // namespace machine::clock
