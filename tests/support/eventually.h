#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test {

// Waits up to `seconds` for `done`, looking every 5 ms; whether it came.
inline bool eventually(const std::function<bool()>& done, double seconds = 2) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace test
