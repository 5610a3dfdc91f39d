// The note window and the main screen's loop on a machine of the test's own.
#include <gtest/gtest.h>

#include "host/process/close_gesture.h"

#include <string>
#include <vector>

#include "program/app/dialogs.h"
#include "program/app/main_screen.h"
#include "machine/input/script.h"
#include "machine/machine.h"
#include "machine/video/palette.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/binding/machine_binding.h"
#include "support/reference_screen.h"
#include "program/ui/button.h"
#include "program/ui/mouse.h"

namespace {

// The colour index of each pixel of a picture in the default palette.
std::vector<int> indicesOf(const std::vector<std::uint8_t>& rgb) {
    std::vector<int> pixels(rgb.size() / 3, -1);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (int c = 0; c < 16; ++c) {
            const auto& p = machine::video::kDefaultPalette[static_cast<std::size_t>(c)];
            if (rgb[3 * i] == p.r && rgb[3 * i + 1] == p.g && rgb[3 * i + 2] == p.b) pixels[i] = c;
        }
    }
    return pixels;
}

// A headless machine playing `script`, whose shots are kept in memory.
struct ScriptedMachine {
    explicit ScriptedMachine(const std::string& script, bool mousePresent = true) {
        machine::MachineConfig config;
        config.closeGesture = host::kProgramCloseGesture;
        config.mousePresent = mousePresent;
        config.script = machine::input::parseScript(script).commands;
        config.writeImage = [this](const std::string&, const std::vector<std::uint8_t>& rgb, int,
                                   int) -> std::optional<std::string> {
            shots.push_back(indicesOf(rgb));
            return std::nullopt;
        };
        m = std::make_unique<machine::Machine>(std::move(config));
        binding = std::make_unique<platform::MachineBinding>(*m);
        int driver = 9, mode = 2;
        initgraph(&driver, &mode, "");
        mouse.reset();
    }
    std::vector<std::vector<int>> shots;
    std::unique_ptr<machine::Machine> m;
    std::unique_ptr<platform::MachineBinding> binding;
};

TEST(Dialogs, ANoteShowsItsTextAsItStands) {
    ScriptedMachine s("shot note.png\nkey 27\nkey 13\n");
    showNote("50% off %d");
    ASSERT_EQ(s.shots.size(), 1u);
    test::ReferenceScreen expected;
    expected.titledWindow(194, 199, 250, 80, "Note");
    expected.text(199 + (240 - 80) / 2, 213 + 17, "50% off %d", 1);
    expected.pushButton(199 + 190, 213 + 40, 40, 17, "OK", test::ReferenceScreen::ButtonLook{});
    EXPECT_EQ(test::differences(s.shots[0], expected.pixels()), "");
    // Escape did nothing; Enter closed it, and the screen is as it was.
    EXPECT_FALSE(s.m->keyboard().keyWaiting());
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) ASSERT_EQ(s.m->frame().at(x, y), 0) << x << ", " << y;
    }
}

TEST(Dialogs, WithoutAMouseEscapeStillQuitsTheMainScreen) {
    ScriptedMachine s("key 65\nkey 13\nkey 27\nkey 66\n", false);
    Button exitButton, infoButton;
    drawMainScreen(exitButton, infoButton, 0, 639, 479);
    std::int16_t selected = 0;
    runMainScreen(exitButton, infoButton, selected);
    // The keys before Escape were read and dropped: the next to come is the one after it.
    EXPECT_EQ(readKey(), 66);
    EXPECT_EQ(selected, 0);
}

}  // namespace
