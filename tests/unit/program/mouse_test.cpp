// The mouse driver as the program calls it through the four registers, and the program's own
// Mouse wrapper over it.
#include <gtest/gtest.h>

#include "machine/input/mouse_driver.h"
#include "machine/machine.h"
#include "pc/mouse_calls.h"
#include "platform/binding/machine_binding.h"
#include "program/ui/mouse.h"

namespace {

using machine::input::MouseDriver;
namespace function = pc::mouse::function;

// Makes one driver call with bx at zero and hands back the registers as the driver left them, so a
// test reads its answers from the returned copy.
pc::mouse::Registers call(MouseDriver& driver, std::uint16_t ax, std::uint16_t cx = 0,
                          std::uint16_t dx = 0) {
    pc::mouse::Registers r{ax, 0, cx, dx};
    driver.call(r);
    return r;
}

// The pointer is shown first so that the reset has something to undo. At a counter of -1, one show
// is enough to make it visible again.
TEST(MouseDriver, ResetAnswersPresentAndHidesThePointer) {
    MouseDriver driver;
    call(driver, function::kShow);
    ASSERT_TRUE(driver.pointerVisible());
    const auto r = call(driver, function::kReset);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_FALSE(driver.pointerVisible());
    EXPECT_EQ(driver.counter(), -1);
}

TEST(MouseDriver, ShowUndoesOneHideAndNeverCountsAboveVisible) {
    // Each step: the function called and whether the pointer is then visible.
    using function::kHide;
    using function::kShow;
    // The counter behind these steps starts at -1. The first show brings it to 0 and the second
    // leaves it there, so one hide is enough to hide the pointer. Later, three hides in a row take
    // it from 0 to -3, and the shows that follow pass through -2 and -1, still hidden, before
    // reaching 0.
    const struct {
        std::uint16_t function;
        bool visible;
    } steps[] = {
        {kShow, true},  {kShow, true},  {kHide, false}, {kShow, true},
        {kHide, false}, {kHide, false}, {kHide, false}, {kShow, false},
        {kShow, false}, {kShow, true},  {kShow, true},
    };
    MouseDriver driver;  // reset: hidden
    int i = 0;
    for (const auto& step : steps) {
        call(driver, step.function);
        EXPECT_EQ(driver.pointerVisible(), step.visible) << "after step " << i;
        ++i;
    }
}

TEST(MouseDriver, StatusReportsPositionAndButtonsClampedToTheRange) {
    const struct {
        int deviceX, deviceY;
        int minX, maxX, minY, maxY;  // set as the two ranges, given in either order
        int buttons;
        int expectX, expectY, expectButtons;
    } cases[] = {
        {100, 200, 0, 639, 0, 479, 1, 100, 200, 1},
        {700, -5, 0, 639, 0, 479, 2, 639, 0, 2},
        {5, 5, 100, 200, 50, 60, 4, 100, 50, 4},
        {500, 500, 200, 100, 60, 50, 7, 200, 60, 7},    // reversed limits
        {300, 100, 0, 639, 0, 479, 0xFF, 300, 100, 7},  // only three buttons
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "device (" << c.deviceX << ", " << c.deviceY << ")");
        MouseDriver driver;
        // The device is placed before the ranges are set, so a position already outside a new
        // range must still be reported inside it: x 700 comes back as 639. With the limits given
        // as 200 and 100, x 500 comes back as 200.
        driver.moveTo(c.deviceX, c.deviceY);
        driver.setButtons(c.buttons);
        call(driver, function::kSetHorizontalRange, static_cast<std::uint16_t>(c.minX),
             static_cast<std::uint16_t>(c.maxX));
        call(driver, function::kSetVerticalRange, static_cast<std::uint16_t>(c.minY),
             static_cast<std::uint16_t>(c.maxY));
        const auto r = call(driver, function::kStatus);
        EXPECT_EQ(r.cx, c.expectX);
        EXPECT_EQ(r.dx, c.expectY);
        EXPECT_EQ(r.bx, c.expectButtons);
    }
}

TEST(MouseDriver, SetPositionIsKeptInsideTheRange) {
    MouseDriver driver;
    call(driver, function::kSetHorizontalRange, 10, 20);
    call(driver, function::kSetVerticalRange, 30, 40);
    call(driver, function::kSetPosition, 15, 35);
    EXPECT_EQ(driver.x(), 15);
    EXPECT_EQ(driver.y(), 35);
    // The registers are unsigned but positions are taken as signed: 0xFFFF stops at the low limit
    // 10, where 65535 would have stopped at 20.
    call(driver, function::kSetPosition, 0xFFFF, 1000);  // -1 and 1000
    EXPECT_EQ(driver.x(), 10);
    EXPECT_EQ(driver.y(), 40);
}

TEST(MouseDriver, WithoutADeviceResetAnswersAbsentAndNothingElseHappens) {
    MouseDriver driver(false);
    EXPECT_EQ(call(driver, function::kReset).ax, 0);
    call(driver, function::kShow);
    EXPECT_FALSE(driver.pointerVisible());
    // The 7 and 9 are markers that a status answer would overwrite. Finding them unchanged, with
    // ax still holding the function number, shows that nothing was written.
    const auto r = call(driver, function::kStatus, 7, 9);
    EXPECT_EQ(r.ax, 3);
    EXPECT_EQ(r.cx, 7);
    EXPECT_EQ(r.dx, 9);
}

TEST(MouseDriver, UnknownFunctionLeavesTheRegisters) {
    MouseDriver driver;
    // Four different values, so that a register overwritten or swapped with another would show.
    pc::mouse::Registers r{0x24, 1, 2, 3};
    driver.call(r);
    EXPECT_EQ(r.ax, 0x24);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 2);
    EXPECT_EQ(r.dx, 3);
}

TEST(Mouse, ResetFindsTheDriverAndSetsTheWholeScreenAsRange) {
    machine::Machine m;
    platform::MachineBinding bind(m);
    m.mouseDriver().moveTo(5000, 5000);
    // Construction alone resets the driver and sets the range, so the machine must be bound before
    // this line. The device waiting at (5000, 5000) is then reported at the far corner, (639,
    // 479).
    Mouse mouse;
    EXPECT_EQ(mouse.isPresent(), 1);
    EXPECT_FALSE(m.mouseDriver().pointerVisible());
    std::int16_t x = 0, y = 0, buttons = 0;
    m.mouseDriver().setButtons(1);
    mouse.status(x, y, buttons);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    EXPECT_EQ(buttons, 1);
    mouse.show();
    EXPECT_TRUE(m.mouseDriver().pointerVisible());
    mouse.hide();
    EXPECT_FALSE(m.mouseDriver().pointerVisible());
    // The arguments run left, top, right, bottom: x is held to 10-30 and y to 20-40, so (0, 0)
    // ends at (10, 20).
    mouse.setRange(10, 20, 30, 40);
    mouse.setPosition(0, 0);
    mouse.status(x, y, buttons);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST(Mouse, WithoutADriverEverythingIsHarmlessAndStatusIsMinusOne) {
    machine::MachineConfig config;
    config.mousePresent = false;
    machine::Machine m(std::move(config));
    platform::MachineBinding bind(m);
    Mouse mouse;
    EXPECT_EQ(mouse.isPresent(), 0);
    mouse.show();
    mouse.hide();
    mouse.setPosition(3, 4);
    mouse.setRange(0, 0, 10, 10);
    // Starting from 0 proves that status() itself writes the -1 values.
    std::int16_t x = 0, y = 0, buttons = 0;
    mouse.status(x, y, buttons);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(buttons, -1);
    EXPECT_FALSE(m.mouseDriver().pointerVisible());
}

}  // namespace
