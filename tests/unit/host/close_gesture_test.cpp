// The keys the machine is told close the program do close the program's own loops: a change to
// the main loop or the dialogs that would leave closing stuck shows here.
#include <gtest/gtest.h>

#include <cstdint>

#include "program/app/dialogs.h"
#include "program/app/main_screen.h"
#include "program/ui/button.h"
#include "program/ui/mouse.h"
#include "support/scripted_machine.h"

namespace {

TEST(CloseGesture, EndsTheMainLoopWithoutAChoiceMade) {
    for (const bool mousePresent : {true, false}) {
        SCOPED_TRACE(mousePresent ? "with a mouse" : "without a mouse");
        test::ScriptedMachine s("close\n", {.mousePresent = mousePresent, .bound = true});
        mouse.reset();  // as the program's start does: it finds the driver there or not
        Button exitButton, infoButton;
        drawMainScreen(exitButton, infoButton, 0, 639, 479);
        std::int16_t selected = 3;
        runMainScreen(exitButton, infoButton, selected);
        EXPECT_TRUE(s.machine().closing());
        EXPECT_EQ(selected, 3);
    }
}

TEST(CloseGesture, DismissesTheInformationWindowAndThenEndsTheMainLoop) {
    // The information window is open when the close comes.
    test::ScriptedMachine s("click 520 465\nwait 400\nclose\n", {.bound = true});
    mouse.reset();
    Button exitButton, infoButton;
    drawMainScreen(exitButton, infoButton, 0, 639, 479);
    std::int16_t selected = 0;
    runMainScreen(exitButton, infoButton, selected);
    EXPECT_TRUE(s.machine().closing());
}

TEST(CloseGesture, DismissesTheNote) {
    test::ScriptedMachine s("close\n", {.bound = true});
    showNote("MPU-401 not responding!");
    EXPECT_TRUE(s.machine().closing());
}

}  // namespace
