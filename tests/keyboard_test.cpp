/*
 * Overfills a keyboard buffer, then drains it to check that the earliest keys survive in order.
 */
#include <gtest/gtest.h>

#include "machine/input/keyboard.h"

namespace {

TEST(Keyboard, KeysComeOutInTheOrderTypedAndAFullBufferDropsNewOnes) {
    machine::input::Keyboard keyboard;
    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 0);
    // Overfills only while kCapacity is below 20; codes start at 1 because an empty buffer reads
    // as 0.
    for (int code = 1; code <= 20; ++code) keyboard.press(code);
    for (int code = 1; code <= static_cast<int>(machine::input::Keyboard::kCapacity); ++code) {
        ASSERT_TRUE(keyboard.keyWaiting());
        EXPECT_EQ(keyboard.readKey(), code);
    }
    EXPECT_FALSE(keyboard.keyWaiting());
}

}  // namespace
