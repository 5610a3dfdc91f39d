/*
 * Queues key codes first in, first out, dropping a key when full and cutting each code to its low
 * eight bits.
 */
#include "machine/input/keyboard_buffer.h"

namespace machine::input {

void KeyboardBuffer::press(int code) {
    if (keys_.size() < kCapacity) keys_.push_back(static_cast<std::uint8_t>(code));
}

int KeyboardBuffer::readKey() {
    if (keys_.empty()) return 0;
    const int code = keys_.front();
    keys_.pop_front();
    return code;
}

}  // namespace machine::input
