// The note window and the main screen's loop on a machine of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/screen.h"
#include "platform/keyboard.h"
#include "program/app/dialogs.h"
#include "program/app/main_screen.h"
#include "program/ui/button.h"
#include "program/ui/mouse.h"
#include "support/frame_difference.h"
#include "support/reference_screen.h"
#include "support/scripted_machine.h"

namespace {

TEST(Dialogs, ANoteShowsItsTextAsItStands) {
    test::ScriptedMachine s("shot note.png\nkey 27\nkey 13\n", {.bound = true});
    mouse.reset();
    showNote("50% off %d");
    ASSERT_EQ(s.shots().size(), 1u);
    test::ReferenceScreen expected;
    expected.note("50% off %d");
    EXPECT_EQ(test::differences(s.shots()[0].pixels, expected.pixels()), "");
    // Escape did nothing; Enter closed it, and the screen is as it was.
    EXPECT_FALSE(s.machine().keyboard().keyWaiting());
    EXPECT_EQ(test::differences(s.machine().frame(), test::ReferenceScreen().pixels()), "");
}

TEST(Dialogs, WithoutAMouseEscapeStillQuitsTheMainScreen) {
    test::ScriptedMachine s("key 65\nkey 13\nkey 27\nkey 66\n",
                            {.mousePresent = false, .bound = true});
    mouse.reset();
    Button exitButton, infoButton;
    drawMainScreen(exitButton, infoButton, 0, pc::screen::kMaxX, pc::screen::kMaxY);
    std::int16_t selected = 0;
    runMainScreen(exitButton, infoButton, selected);
    // The keys before Escape were read and dropped: the next to come is the one after it.
    EXPECT_EQ(readKey(), 66);
    EXPECT_EQ(selected, 0);
}

}  // namespace
