#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/binding/machine_binding.h"

namespace test {

// What a scripted machine is set up with besides its script.
struct MachineSetup {
    bool mousePresent = true;
    // The program's calls go to this machine, which is in graphics mode, as the program's start
    // leaves it.
    bool bound = false;
    // What the machine's reports call the script.
    std::string scriptName = "test.txt";
    // When set, every shot fails with this message.
    std::optional<std::string> shotFailure = std::nullopt;
};

// A headless machine as a script run of the program has it: it plays the script and then
// closes the program through the program's own quit keys. Its shots and reports are kept here.
class ScriptedMachine {
public:
    struct Shot {
        std::string path;
        std::vector<int> pixels;  // colour indices, row by row
    };

    // Without a script: no input comes at all, and nothing closes the program.
    explicit ScriptedMachine(MachineSetup setup = {});
    // Throws std::invalid_argument, with the parser's message, when the script has an error.
    explicit ScriptedMachine(const std::string& script, MachineSetup setup = {});
    ~ScriptedMachine();
    ScriptedMachine(const ScriptedMachine&) = delete;
    ScriptedMachine& operator=(const ScriptedMachine&) = delete;

    machine::Machine& machine() { return *machine_; }
    const std::vector<Shot>& shots() const { return shots_; }
    const std::vector<std::string>& reports() const { return reports_; }
    // Ends the machine, as the end of the program does; what it then says about the script's
    // unfinished lines is in reports().
    void end();

private:
    void start(const std::optional<std::string>& script, const MachineSetup& setup);

    std::vector<Shot> shots_;
    std::vector<std::string> reports_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<platform::MachineBinding> binding_;
};

}  // namespace test
