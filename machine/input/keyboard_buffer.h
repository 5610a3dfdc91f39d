#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace machine::input {

namespace key {
inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;
}  // namespace key

// The keyboard's type-ahead buffer of key codes. Like the PC's, it holds a limited number of
// keys; one typed while it is full is lost.
class KeyboardBuffer {
public:
    static constexpr std::size_t kCapacity = 15;

    void press(int code);
    bool keyWaiting() const { return !keys_.empty(); }
    // The oldest key, or 0 when none is waiting.
    int readKey();
    void clear() { keys_.clear(); }

private:
    std::deque<std::uint8_t> keys_;
};

}  // namespace machine::input
