#include "host/desktop/desktop_machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "host/midi/midi_loop.h"
#include "host/midi/port_listing.h"
#include "host/settings/close_gesture.h"
#include "host/settings/settings.h"
#include "host/settings/settings_file.h"
#include "host/settings/settings_sources.h"
#include "host/system/close_signals.h"
#include "host/system/error_lines.h"
#include "host/system/png_writer.h"
#include "host/system/resource_failure.h"
#include "host/system/script_file.h"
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

// What --help or --version answers, on standard output; the program does not run.
[[noreturn]] void answer(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        stop(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    finishErrorLines();
    std::_Exit(0);
}

// Set when a live script's malformed line has closed the program.
bool liveScriptFailed = false;

// A run that a live script's malformed line closed must not pass as one that went well. Run at
// exit after the process's machine, its window and its MIDI output have been taken down, since
// it is registered while that machine is being built.
void endWithLiveScriptStatus() {
    if (!liveScriptFailed) return;
    // Registered after the stderr writer's own end, so run before it: the line that says why
    // goes out first.
    finishErrorLines();
    std::fflush(nullptr);
    std::_Exit(kBadSettingStatus);
}

// A regular file's script is parsed whole here; a pipe's is played as it arrives, and a
// malformed line there closes the program when it arrives, with the same message and status.
void loadScript(const std::string& path, const std::string& namedBy,
                machine::MachineConfig& config) {
    ScriptFile file = openScriptFile(path);
    if (file.errorNumber == EMFILE || file.errorNumber == ENFILE || file.errorNumber == ENOMEM) {
        stopForWant("open the script '" + machine::text::printable(path) + "'", file.errorNumber);
    }
    if (file.error) stop(namedBy + "='" + machine::text::printable(path) + "': " + *file.error);
    if (file.live) {
        config.liveScript = std::move(file.live);
        config.scriptFailed = [](const std::string& line) {
            reportLine(line);
            liveScriptFailed = true;
        };
        std::atexit(&endWithLiveScriptStatus);
        return;
    }
    auto parsed = machine::input::parseScript(file.text);
    if (parsed.error) {
        stop(machine::text::printable(path) + ":" + std::to_string(parsed.error->line) + ": " +
             parsed.error->message);
    }
    config.script = std::move(parsed.commands);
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

// Where a user who starts the program from a menu names the MIDI port once.
std::string settingsFileHint() {
    std::string path = defaultSettingsFile([](const char* name) { return std::getenv(name); });
    const char* home = std::getenv("HOME");
    if (home && *home && path.rfind(std::string(home) + "/", 0) == 0) {
        path = "~" + path.substr(std::string(home).size());
    }
    if (path.empty()) return {};
    return " (to choose one, set midi = NAME in " + shownPath(path) + ")";
}

// The MIDI output the settings ask for, or none for no MIDI interface. Ctrl+R in the window
// (through `resend`) and SIGUSR1 send every channel's program again.
std::unique_ptr<machine::midi::MidiOutput> openMidi(const MidiChoice& choice,
                                                    const machine::Reporter& report,
                                                    machine::Display* display,
                                                    std::function<void()>& resend) {
    if (choice.kind == MidiChoice::Kind::kNone) return nullptr;
    std::unique_ptr<MidiLoop> output;
    try {
        output =
            std::make_unique<MidiLoop>(choice, MidiLoop::sourcesFor(choice), report, [display] {
                if (display) display->wake();
            });
    } catch (const ResourceFailure& failure) {
        stopForWant(failure.what(), failure.error());
    }
    output->holdLinesUntilStarted();
    if (choice.kind == MidiChoice::Kind::kDefault || choice.kind == MidiChoice::Kind::kName) {
        output->setWaitingHint(settingsFileHint());
    }
    output->resendOnSignal();
    resend = [loop = output.get()] { loop->resend(); };
    output->awaitStart(kMidiStartBoundMs);
    return output;
}

}  // namespace

std::unique_ptr<ProcessMachine> buildProcessMachine(const std::vector<std::string>& arguments) {
    // A settings file that cannot be opened for want of descriptors or memory is no bad setting.
    const auto readFile = [](const std::string& path) {
        SettingsFileText file = readSettingsFile(path);
        const int error = file.errorNumber;
        if (error == EMFILE || error == ENFILE || error == ENOMEM) {
            stopForWant("read the settings file", error);
        }
        return file;
    };
    const ProcessSettings read = readProcessSettings(
        {arguments, [](const char* name) { return std::getenv(name); }, readFile});
    if (read.answer) answer(*read.answer);
    if (read.error) stop(*read.error);
    if (read.settings.listMidi) answer(listMidiPorts(read.settings.midi, kMidiStartBoundMs));
    for (const auto& warning : read.warnings) reportLine(warning);
    const Settings& settings = read.settings;

    machine::MachineConfig config;
    if (!settings.scriptPath.empty()) {
        loadScript(settings.scriptPath, settings.scriptNamedBy, config);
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
    // Set once the MIDI output is there.
    const auto resend = std::make_shared<std::function<void()>>();
    if (settings.display == DisplayKind::kWindow) {
        try {
            config.display = std::make_unique<SdlDisplay>(
                WindowOptions{settings.scale, settings.fullscreen, [resend] {
                                  if (*resend) (*resend)();
                              }});
            display = config.display.get();
        } catch (const ResourceFailure& failure) {
            stopForWant(failure.what(), failure.error());
        } catch (const std::runtime_error& error) {
            stop(error.what());
        }
    }
    // After the window, so that it is up while a MIDI service takes its time to answer.
    config.midiOutput = openMidi(settings.midi, config.report, display, *resend);

    auto process = std::make_unique<ProcessMachine>();
    process->machine = std::make_unique<machine::Machine>(std::move(config));
    process->watcher = std::make_unique<CloseSignalWatcher>([display] {
        if (display) display->wake();
    });
    return process;
}

}  // namespace host
