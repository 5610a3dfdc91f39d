#include "host/process/process_machine.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "host/midi/port_follower.h"
#include "host/process/close_gesture.h"
#include "host/process/close_signals.h"
#include "host/process/error_lines.h"
#include "host/process/png_writer.h"
#include "host/process/resource_failure.h"
#include "host/process/script_file.h"
#include "host/process/settings.h"
#include "host/window/sdl_display.h"
#include "machine/input/script.h"
#include "machine/text/printable.h"

namespace host {

namespace {

constexpr int kBadSettingStatus = 2;

[[noreturn]] void stop(const std::string& line) {
    reportLine(line);
    finishErrorLines();
    // Nothing has been built that needs taking down, and the program's own objects may be
    // half-made: leave without running them.
    std::_Exit(kBadSettingStatus);
}

std::vector<machine::input::ScriptCommand> loadScript(const std::string& path) {
    const ScriptFile file = readScriptFile(path);
    if (file.errorNumber == EMFILE || file.errorNumber == ENFILE || file.errorNumber == ENOMEM) {
        stopForWant("open the script '" + machine::text::printable(path) + "'", file.errorNumber);
    }
    if (file.error)
        stop("KORVATUN_SCRIPT='" + machine::text::printable(path) + "': " + *file.error);
    auto parsed = machine::input::parseScript(file.text);
    if (parsed.error) {
        stop(machine::text::printable(path) + ":" + std::to_string(parsed.error->line) + ": " +
             parsed.error->message);
    }
    return std::move(parsed.commands);
}

// A shot the script asked for that could not be written ends the run: it must not pass as one
// that went well.
[[noreturn]] void shotFailed(const std::string& line) {
    reportLine(line);
    finishErrorLines();
    std::fflush(nullptr);
    std::_Exit(kBadSettingStatus);
}

// How long the start waits for the MIDI output to be there before the program goes on without
// it (a service that does not answer, say); the output follows whenever it comes.
constexpr int kMidiStartBoundMs = 1500;

// The MIDI output the settings ask for, or none for no MIDI interface.
std::unique_ptr<machine::midi::MidiOutput> openMidi(const MidiChoice& choice,
                                                    const machine::Reporter& report,
                                                    machine::Display* display) {
    if (choice.kind == MidiChoice::Kind::kNone) return nullptr;
    auto output = std::make_unique<PortFollower>(choice, report, [display] {
        if (display) display->wake();
    });
    output->awaitStart(kMidiStartBoundMs);
    return output;
}

}  // namespace

std::unique_ptr<ProcessMachine> buildProcessMachine() {
    const SettingsResult read = readSettings([](const char* name) { return std::getenv(name); });
    if (read.error) stop(*read.error);
    for (const auto& warning : read.warnings) reportLine(warning);
    const Settings& settings = read.settings;

    machine::MachineConfig config;
    if (!settings.scriptPath.empty()) {
        config.script = loadScript(settings.scriptPath);
        config.scriptName = machine::text::printable(settings.scriptPath);
    } else if (settings.display == DisplayKind::kHeadless) {
        // Without a window nothing can ever arrive: the empty script, closed at the first poll.
        config.script = machine::input::parseScript("").commands;
    }
    config.writeImage = &writePng;
    config.shotFailed = &shotFailed;
    config.report = [](const std::string& line) { reportLine(line); };
    if (settings.trace) config.trace = [](const std::string& line) { writeErrorLine(line); };
    config.closeGesture = kProgramCloseGesture;
    config.closeSignalled = &closeSignalled;
    watchCloseSignals();
    machine::Display* display = nullptr;
    if (settings.display == DisplayKind::kWindow) {
        try {
            config.display =
                std::make_unique<SdlDisplay>(WindowOptions{settings.scale, settings.fullscreen});
            display = config.display.get();
        } catch (const ResourceFailure& failure) {
            stopForWant(failure.what(), failure.error());
        } catch (const std::runtime_error& error) {
            stop(error.what());
        }
    }
    // After the window, so that it is up while a MIDI service takes its time to answer.
    config.midiOutput = openMidi(settings.midi, config.report, display);

    auto process = std::make_unique<ProcessMachine>();
    process->machine = std::make_unique<machine::Machine>(std::move(config));
    process->watcher = std::make_unique<CloseSignalWatcher>([display] {
        if (display) display->wake();
    });
    return process;
}

}  // namespace host
