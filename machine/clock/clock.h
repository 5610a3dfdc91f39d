#pragma once

#include <chrono>
#include <cstdint>

namespace machine::clock {

// The program's milliseconds. A virtual clock moves only when told to: a delay advances it at
// once and each input poll by 1 ms, so runs without a window are fast and repeatable. A real
// clock follows the wall clock and its delays are actually waited.
class Clock {
public:
    enum class Kind { kVirtual, kReal };

    explicit Clock(Kind kind);

    bool isVirtual() const { return kind_ == Kind::kVirtual; }
    std::uint64_t nowMs() const;
    // Moves a virtual clock forward; a real one ignores it.
    void advanceMs(std::uint64_t ms);

private:
    Kind kind_;
    std::uint64_t virtualMs_ = 0;
    std::chrono::steady_clock::time_point start_;
};

inline constexpr std::uint64_t kPollMs = 1;

}  // namespace machine::clock
