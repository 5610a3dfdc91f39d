// KORVATUN's process: the host's main reads the settings, plugs the window and the MIDI output
// into the machine the program's static objects powered on, and runs the program on it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "host/desktop/desktop_machine.h"
#include "host/follow/general_midi.h"
#include "host/midi/port_listing.h"
#include "host/settings/settings_file.h"
#include "host/settings/settings_sources.h"
#include "host/setup/setup_files.h"
#include "host/system/error_lines.h"
#include "host/system/exit_status.h"
#include "host/system/line_prefix.h"
#include "host/system/locale_charset.h"
#include "host/system/resource_failure.h"
#include "host/system/signals.h"
#include "host/system/stdout_pump.h"
#include "host/window/message_box.h"
#include "machine/machine.h"
#include "platform/binding/machine_binding.h"
#include "platform/binding/program_entry.h"

namespace {

// How long before the way out's deadline the waits for MIDI and for standard output end, so that
// what is said after them (the lines of standard output that were dropped) still reaches stderr.
constexpr int kMidiEndsBeforeMs = 400;
constexpr int kStdoutEndsBeforeMs = 200;

// Whether standard output was closed when the process started: an answer written to the
// /dev/null in its place would be lost without a word.
bool standardOutputWasClosed = false;

// A standard descriptor that is closed is opened on /dev/null before anything else, so that no
// file the process opens (the signals' pipe, say) takes its place and is written to as if it
// were standard output or error. That standard output was closed is remembered.
void openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) standardOutputWasClosed = true;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// The settings of the command line, the KORVATUN_* variables and the settings file. One that
// cannot be read for want of descriptors or memory is no bad setting.
host::ProcessSettings readSettings(int argc, char** argv) {
    const auto readFile = [](const std::string& path) {
        host::SettingsFileText file = host::readSettingsFile(path);
        const int error = file.errorNumber;
        if (error == EMFILE || error == ENFILE || error == ENOMEM) {
            host::stopForWant("read the settings file", error);
        }
        return file;
    };
    return host::readProcessSettings({std::vector<std::string>(argv + (argc > 0), argv + argc),
                                      [](const char* name) { return std::getenv(name); },
                                      readFile});
}

// What --help, --version or --list-midi answers, on standard output; the program does not run.
// A listing that a terminal's Ctrl+C cut short starts on a line of its own. An answer that
// cannot be written, to a full disk or to a standard output that was closed, is an error.
int answer(const std::string& text) {
    if (standardOutputWasClosed) {
        host::reportLine("cannot write to standard output: it was closed");
        return host::exit_status::kBadSetting;
    }
    host::startLineAfterInterrupt();
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        host::reportLine(std::string("cannot write to standard output: ") + std::strerror(errno));
        return host::exit_status::kBadSetting;
    }
    return host::exit_status::kDone;
}

// A bad option, setting, line of the settings file or script: one line, and the program does
// not run. A user who started it from a launcher, where nobody reads stderr, and wanted a window
// sees the line in a message box too, and the process ends once the box is closed.
int refuse(const std::string& line, const host::Settings& settings) {
    host::reportLine(line);
    if (!host::stderrIsTerminal() && settings.display == host::DisplayKind::kWindow) {
        host::flushErrorLines(host::kErrorLinesEndBoundMs);
        host::endAtCloseSignal(host::exit_status::kBadSetting);
        host::showErrorBox(std::string(host::kLinePrefix) + line);
    }
    return host::exit_status::kBadSetting;
}

// --export-setup FILE: the remembered channels as a Standard MIDI File, through the map.
int exportSetup(const host::Settings& settings) {
    const std::string from = host::rememberedChannelsFile();
    const host::ChannelsRead read = host::readChannelsFile(from);
    if (read.missing || from.empty()) {
        return refuse("nothing to export: no channels remembered yet" +
                          (from.empty() ? std::string() : " in " + host::shownPath(from)) +
                          " (korvatun --remember keeps them)",
                      settings);
    }
    if (read.error) return refuse("cannot export the channels: " + *read.error, settings);
    const std::size_t count = static_cast<std::size_t>(
        std::count_if(read.programs.begin(), read.programs.end(), [](int p) { return p >= 0; }));
    const host::Programs programs = settings.map == host::ProgramMapKind::kGeneralMidi
                                        ? host::throughMap(read.programs, host::generalMidiMap())
                                        : read.programs;
    if (const auto error = host::writeSetupMidiFile(settings.exportSetup, programs)) {
        return refuse(*error, settings);
    }
    return answer("wrote " + std::to_string(count) + (count == 1 ? " channel" : " channels") +
                  " to " + host::shownPath(settings.exportSetup) + "\n");
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Before main, the libraries' initializers and the program's static objects run: the signals
// wait from before them, the process's first instant that runs code of its own (some 1 ms
// sooner than main). Only the dynamic loader's mapping of the libraries comes before it. A
// build with AddressSanitizer, whose runtime starts in the same place, holds them in main.
namespace {
void holdSignalsAtStart(int, char**, char**) { host::holdSignals(); }
using PreInit = void (*)(int, char**, char**);
}  // namespace
[[gnu::used, gnu::section(".preinit_array")]] const PreInit heldAtStart = &holdSignalsAtStart;
#endif

// The program's static objects power the machine on as they are made, before main: its first
// phase, a machine with defaults, is all their calls need.
machine::Machine& platform::bootMachine() {
    static machine::Machine poweredOn;
    return poweredOn;
}

int main(int argc, char** argv) {
    // A close signal from here on ends the program through its own exit, never by the signal:
    // the signals wait (from before main where they can), and are caught once no file can take
    // a closed standard descriptor's place and a line can be said.
    host::holdSignals();
    openClosedStandardDescriptors();
    host::sayUncaughtExceptions();
    // The stderr writer is made first of all, so that even a want of memory right after can be
    // said; it starts no thread yet.
    host::startErrorLines();
    host::catchSignals();
    // Read once, before any line and any second thread: names are themselves on stderr where
    // its reader's locale is UTF-8.
    machine::text::setOutputCharset(host::localeCharset());

    const host::ProcessSettings read = readSettings(argc, argv);
    if (read.answer) return answer(*read.answer);
    if (read.error) return refuse(*read.error, read.settings);
    if (!read.settings.exportSetup.empty()) return exportSetup(read.settings);
    if (read.settings.listMidi) {
        return answer(host::listMidiPorts(read.settings.midi, read.settings.midiNamedBy,
                                          host::kMidiStartBoundMs));
    }
    for (const std::string& warning : read.warnings) host::reportLine(warning);

    auto built = host::desktopMachine(read.settings);
    if (const auto* line = std::get_if<std::string>(&built)) return refuse(*line, read.settings);
    host::DesktopMachine& desktop = std::get<host::DesktopMachine>(built);
    host::MidiLoop* const midi = desktop.midi;
    // Its thread is started once the window is up: before it, a second thread would make the
    // window's start slower (glibc then locks each file at every character it reads). A close
    // signal before it is seen at the program's first poll. Made after the machine, so gone
    // before it, however the process ends.
    static host::SignalWatcher signals;
    signals.serve(desktop.wake, [midi] {
        if (midi) midi->resend();
    });
    machine::Machine& machine = platform::bootMachine();
    machine.plugIn(std::move(desktop.config));
    // From the start banner to the exit banner, standard output holds nothing up. Static, so
    // that a program that ends by exit() (the note that the MPU-401 does not answer) still has
    // what it printed written out.
    static host::StdoutPump pump;

    const int status = korvatunProgramMain();
    // The way out is bounded as a whole, from the close request: MIDI's last messages, standard
    // output and stderr all drain at once, each wait keeps its own bound, and none goes past the
    // time the ones after it need to say what is said last. The watcher still ends a process
    // that is stuck on it.
    const auto endBy = host::wayOutDeadline();
    if (desktop.finish) desktop.finish();

    signals.serve({}, {});
    if (midi) midi->finish(endBy - std::chrono::milliseconds(kMidiEndsBeforeMs));
    machine.unplug();
    const auto within = [](std::chrono::steady_clock::time_point time) {
        return std::min(host::kErrorLinesEndBoundMs, host::msUntil(time));
    };
    pump.finish(within(endBy - std::chrono::milliseconds(kStdoutEndsBeforeMs)));
    host::finishErrorLines(within(endBy));
    if (status == host::exit_status::kDone && host::liveScriptFailed()) {
        return host::exit_status::kBadSetting;
    }
    return status;
}
