#include "host/desktop/desktop_machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

#include "host/follow/general_midi.h"
#include "host/settings/settings_edit.h"
#include "host/settings/settings_file.h"
#include "host/setup/setup_files.h"
#include "host/system/error_lines.h"
#include "host/system/exit_status.h"
#include "host/system/png_writer.h"
#include "host/system/resource_failure.h"
#include "host/system/script_file.h"
#include "host/system/signals.h"
#include "host/window/close_asked.h"
#include "host/window/sdl_display.h"
#include "machine/input/script.h"
#include "machine/text/printable.h"
#include "platform/binding/close_gesture.h"
#include "platform/binding/machine_binding.h"

namespace host {

namespace {

// Set when a live script's malformed line has closed the program.
bool liveScriptBroke = false;

// A regular file's script is parsed whole here; a pipe's is played as it arrives, and a
// malformed line there closes the program when it arrives, with the same message, and the
// process ends with the same status. Nothing: it could be loaded; else why not.
std::optional<std::string> loadScript(const std::string& path, const std::string& namedBy,
                                      DesktopMachine& desktop) {
    machine::MachineConfig& config = desktop.config;
    ScriptFile file = openScriptFile(path);
    if (file.errorNumber == EMFILE || file.errorNumber == ENFILE || file.errorNumber == ENOMEM) {
        stopForWant("open the script '" + machine::text::printable(path) + "'", file.errorNumber);
    }
    if (file.error) return namedBy + "='" + machine::text::printable(path) + "': " + *file.error;
    if (file.live) {
        // Headless, the program waits for the script's next line: a close ends the wait.
        LiveScriptReader* const reader = file.live.get();
        desktop.wake = [reader] { reader->stopWaiting(); };
        config.liveScript = std::move(file.live);
        config.scriptFailed = [](const std::string& line) {
            reportLine(line);
            liveScriptBroke = true;
        };
        return std::nullopt;
    }
    auto parsed = machine::input::parseScript(file.text);
    if (parsed.error) {
        return machine::text::printable(path) + ":" + std::to_string(parsed.error->line) + ": " +
               parsed.error->message;
    }
    config.script = std::move(parsed.commands);
    return std::nullopt;
}

// A shot the script asked for that could not be written ends the run at once: it must not pass
// as one that went well.
[[noreturn]] void shotFailed(const std::string& line) {
    reportLine(line);
    finishErrorLines();
    std::fflush(nullptr);
    std::_Exit(exit_status::kBadSetting);
}

// A path as the user reads it, their home as "~".
std::string homeShown(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (home && *home && path.rfind(std::string(home) + "/", 0) == 0) {
        return shownPath("~" + path.substr(std::string(home).size()));
    }
    return shownPath(path);
}

// Where a user who starts the program from a menu names the MIDI port once: the settings file
// this run reads.
std::string settingsFileHint(const std::string& path) {
    if (path.empty()) return {};
    return " (to choose one, set midi = NAME in " + homeShown(path) + ")";
}

// The MIDI output the settings ask for, or none for no MIDI interface.
std::unique_ptr<MidiLoop> openMidi(const Settings& settings, const machine::Reporter& report,
                                   machine::Display* window) {
    const MidiChoice& choice = settings.midi;
    if (choice.kind == MidiChoice::Kind::kNone) return nullptr;
    std::unique_ptr<MidiLoop> output;
    try {
        output = std::make_unique<MidiLoop>(choice, sourcesFor(choice), report, [window] {
            if (window) window->wake();
        });
    } catch (const ResourceFailure& failure) {
        stopForWant(failure.what(), failure.error());
    }
    output->holdLinesUntilStarted();
    // A user who gave the choice on the command line knows where it came from; one whose
    // launcher, variable or file chose is shown where to choose for good.
    if ((choice.kind == MidiChoice::Kind::kDefault || choice.kind == MidiChoice::Kind::kName) &&
        settings.midiFrom != SettingFrom::kCommandLine) {
        output->setWaitingHint(settingsFileHint(settings.settingsFile));
    }
    // A close asked for meanwhile ends the wait: by a signal, or at the window, which hands the
    // request to the program once it runs.
    output->awaitStart(kMidiStartBoundMs,
                       [window] { return closeSignalled() || (window && windowCloseAsked()); });
    return output;
}

// The channels kept from the last run, shown and sent at the start, and those the program keeps
// now, written down at its end when it kept any: a file that cannot be read is one line, and a
// start with no channels set.
void rememberChannels(DesktopMachine& desktop) {
    const std::string path = rememberedChannelsFile();
    const auto kept = std::make_shared<std::optional<Programs>>();
    desktop.config.recallChannels = [path] {
        if (path.empty()) {
            reportLine("no place to remember the channels in: HOME is not set");
            return kNoPrograms;
        }
        const ChannelsRead read = readChannelsFile(path);
        if (read.missing) {
            reportLine("no channels remembered yet: the channels chosen now are kept in " +
                       homeShown(path) + " at the end");
        } else if (read.error) {
            reportLine("remembered channels not read: " + *read.error + "; starting with none");
        }
        return read.programs;
    };
    desktop.config.keepChannels = [kept](const Programs& programs) { *kept = programs; };
    desktop.finish = [path, kept] {
        if (!*kept || path.empty()) return;
        if (const auto error = writeChannelsFile(path, **kept)) {
            reportLine("cannot keep the channels: " + *error);
        }
    };
}

// What the window's line shows of the MIDI output, once there is one, and what a choice in its
// list does: the output moves there, and the settings file remembers it for the next start.
LineFeed lineFeed(const std::shared_ptr<MidiLoop*>& midi, const std::string& settingsFile) {
    LineFeed feed;
    feed.menuVersion = [midi] { return *midi ? (*midi)->menuVersion() : 0; };
    feed.menu = [midi] {
        if (*midi) return (*midi)->menu();
        OutputMenu starting;
        starting.line = "MIDI: asking for output ports";
        return starting;
    };
    feed.messagesSent = [midi] { return *midi ? (*midi)->messagesSent() : 0; };
    feed.choose = [midi, settingsFile](const MenuEntry& entry) -> std::string {
        if (!*midi) return {};
        (*midi)->pick(entry.port);
        if (settingsFile.empty()) return "MIDI: no settings file to remember the choice in";
        if (const auto error = rememberMidiSetting(settingsFile, entry.setting)) {
            reportLine("MIDI: " + *error);
            return "MIDI: " + *error;
        }
        reportLine("MIDI: remembered for the next start in " + homeShown(settingsFile) +
                   ": midi = " + machine::text::printable(entry.setting));
        return "MIDI: kept in the settings file for the next start";
    };
    return feed;
}

}  // namespace

bool liveScriptFailed() { return liveScriptBroke; }

std::string rememberedChannelsFile() {
    return channelsFile([](const char* name) { return std::getenv(name); });
}

std::variant<DesktopMachine, std::string> desktopMachine(const Settings& settings) {
    DesktopMachine desktop;
    machine::MachineConfig& config = desktop.config;
    if (!settings.scriptPath.empty()) {
        if (auto error = loadScript(settings.scriptPath, settings.scriptNamedBy, desktop)) {
            return *error;
        }
        config.scriptName = machine::text::printable(settings.scriptPath);
    } else if (settings.display == DisplayKind::kHeadless) {
        // Without a window nothing can ever arrive: the empty script, closed at the first poll.
        config.script = machine::input::parseScript("").commands;
    }
    if (settings.map == ProgramMapKind::kGeneralMidi) config.programMap = generalMidiMap();
    if (settings.remember) rememberChannels(desktop);
    config.writeImage = &writeRgbPng;
    config.shotFailed = &shotFailed;
    config.report = [](const std::string& line) { reportLine(line); };
    if (settings.trace) config.trace = [](const std::string& line) { writeErrorLine(line); };
    config.closeGesture = platform::kProgramCloseGesture;
    config.closeSignalled = [] {
        if (!closeSignalled()) return false;
        // Before the program's way out prints its banner after a terminal's "^C".
        startLineAfterInterrupt();
        return true;
    };
    // Ctrl+R in the window sends every channel's program again, once there is an output.
    const auto midiForWindow = std::make_shared<MidiLoop*>(nullptr);
    if (settings.display == DisplayKind::kWindow) {
        try {
            WindowOptions options;
            options.scale = settings.scale;
            options.fullscreen = settings.fullscreen;
            options.resend = [midiForWindow] {
                if (*midiForWindow) (*midiForWindow)->resend();
            };
            options.line = settings.line;
            if (settings.midi.kind != MidiChoice::Kind::kNone) {
                options.feed = lineFeed(midiForWindow, settings.settingsFile);
                options.feed.mapped = settings.map == ProgramMapKind::kGeneralMidi;
                options.feed.map = [midiForWindow, audition = settings.audition](bool on) {
                    MidiLoop* midi = *midiForWindow;
                    // Every channel goes again through the new map, unheard: it is no choice.
                    if (midi) midi->setAudition(false);
                    platform::currentMachine().setProgramMap(on ? std::optional(generalMidiMap())
                                                                : std::nullopt);
                    if (midi) {
                        midi->setAudition(audition);
                        midi->setMapSuggested(!on);
                    }
                };
            }
            config.display = std::make_unique<SdlDisplay>(options);
            machine::Display* const window = desktop.window = config.display.get();
            desktop.wake = [window] { window->wake(); };
        } catch (const ResourceFailure& failure) {
            stopForWant(failure.what(), failure.error());
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
    }
    // After the window, so that it is up while a MIDI service takes its time to answer.
    auto midi = openMidi(settings, config.report, desktop.window);
    if (midi) {
        midi->setAudition(settings.audition);
        midi->setMapSuggested(settings.map == ProgramMapKind::kMt32);
    }
    desktop.midi = *midiForWindow = midi.get();
    config.midiOutput = std::move(midi);
    return desktop;
}

}  // namespace host
