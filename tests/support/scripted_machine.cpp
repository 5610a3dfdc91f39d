/*
 * Builds a headless machine from a script and a setup, and keeps the shots and report lines it
 * produces in memory. The machine gets callbacks that write into this object, so the object must
 * stay where it is and outlive the machine.
 */
#include "support/scripted_machine.h"

#include <stdexcept>

#include "machine/input/script.h"
#include "platform/binding/close_gesture.h"
#include "support/png_file.h"

namespace test {

ScriptedMachine::ScriptedMachine(MachineSetup setup) { start(std::nullopt, setup); }

ScriptedMachine::ScriptedMachine(const std::string& script, MachineSetup setup) {
    start(script, setup);
}

void ScriptedMachine::start(const std::optional<std::string>& script, const MachineSetup& setup) {
    machine::MachineConfig config;
    config.closeGesture = platform::kProgramCloseGesture;
    config.mousePresent = setup.mousePresent;
    if (script) {
        auto parsed = machine::input::parseScript(*script);
        // Thrown before the machine is made, so a faulty script never starts to play.
        if (parsed.error) throw std::invalid_argument("the script: " + parsed.error->message);
        config.script = std::move(parsed.commands);
    }
    config.scriptName = setup.scriptName;
    // The failure text is copied into the callback, since `setup` is gone by the time a shot is
    // taken. A failing shot is not recorded; nullopt reports success.
    config.writeImage = [this, failure = setup.shotFailure](
                            const std::string& path, const std::vector<std::uint8_t>& rgb, int,
                            int) -> std::optional<std::string> {
        if (failure) return failure;
        shots_.push_back({path, toColorIndices(rgb)});
        return std::nullopt;
    };
    config.report = [this](const std::string& line) { reports_.push_back(line); };
    machine_ = std::make_unique<machine::Machine>(std::move(config));
    if (setup.bound) {
        binding_ = std::make_unique<platform::MachineBinding>(*machine_);
        machine_->initGraphics();
    }
}

ScriptedMachine::~ScriptedMachine() { end(); }

void ScriptedMachine::end() {
    // The binding was made from a reference to the machine, so it goes first. A second call finds
    // both pointers empty and does nothing, which lets the destructor follow an explicit end().
    binding_.reset();
    machine_.reset();
}

}  // namespace test
