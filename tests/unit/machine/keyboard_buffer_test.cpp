/*
 * Checks that a keyboard buffer returns keys oldest first, gives 0 when empty and drops keys typed
 * once it is full.
 */
#include <gtest/gtest.h>

#include "machine/input/keyboard_buffer.h"

namespace {

TEST(KeyboardBuffer, KeysComeOutInTheOrderTypedAndAFullBufferDropsNewOnes) {
    machine::input::KeyboardBuffer keyboard;
    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 0);
    // Overfills the buffer only while kCapacity is below 20.
    for (int code = 1; code <= 20; ++code) keyboard.press(code);
    for (int code = 1; code <= static_cast<int>(machine::input::KeyboardBuffer::kCapacity);
         ++code) {
        ASSERT_TRUE(keyboard.keyWaiting());
        EXPECT_EQ(keyboard.readKey(), code);
    }
    EXPECT_FALSE(keyboard.keyWaiting());
}

}  // namespace
