// The page's process: its main plugs the canvas into the machine the program's static objects
// powered on, as its display, and, unless the address says ?midi=none, an MPU-401 playing to the
// Web MIDI outputs, there from the start, before the browser has answered the page's question
// for MIDI; then it runs the program.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "host/system/exit_status.h"
#include "host/system/line_prefix.h"
#include "host/web/page_bridge.h"
#include "host/web/page_choice.h"
#include "host/web/page_string.h"
#include "host/web/web_display.h"
#include "host/web/web_midi.h"
#include "platform/binding/close_gesture.h"
#include "platform/binding/machine_binding.h"
#include "platform/binding/program_entry.h"

namespace {

// The page shows what the program writes on stderr, and the console keeps it.
void writeToConsole(const std::string& line) {
    std::fprintf(stderr, "%s%s\n", std::string(host::kLinePrefix).c_str(), line.c_str());
}

enum PageChoiceKind { kNoInterface = 0, kAutomatic = 1, kNamed = 2 };

// The address's ?midi=, or the line that says why the page cannot take it, which ends the
// program before anything else, as a bad setting does on the desktop.
std::optional<host::MidiChoice> midiChoice() {
    const host::PageMidiChoice page = host::pageMidiChoice(host::wholePageString(
        [](char* value, int size) { return korvatun_page_setting("midi", value, size); }));
    if (page.error) {
        writeToConsole(*page.error);
        return std::nullopt;
    }
    const host::MidiChoice& choice = page.choice;
    const int kind = choice.kind == host::MidiChoice::Kind::kNone   ? kNoInterface
                     : choice.kind == host::MidiChoice::Kind::kName ? kNamed
                                                                    : kAutomatic;
    korvatun_page_midi_choice(kind);
    if (kind == kNoInterface) host::showOnPage(host::noInterfaceStatus());
    return choice;
}

}  // namespace

// The program's static objects power the machine on as they are made, before main: its first
// phase, a machine with defaults, is all their calls need.
machine::Machine& platform::bootMachine() {
    static machine::Machine poweredOn;
    return poweredOn;
}

int main() {
    const std::optional<host::MidiChoice> choice = midiChoice();
    if (!choice) return host::exit_status::kBadSetting;
    machine::MachineConfig config;
    host::WebMidiOutput* output = nullptr;
    if (choice->kind != host::MidiChoice::Kind::kNone) {
        auto following = std::make_unique<host::WebMidiOutput>(*choice, &writeToConsole);
        output = following.get();
        config.midiOutput = std::move(following);
    }
    config.display = std::make_unique<host::WebDisplay>([output]() -> std::optional<std::uint64_t> {
        if (!output) return std::nullopt;
        return output->follow();
    });
    config.report = &writeToConsole;
    config.closeGesture = platform::kProgramCloseGesture;
    machine::Machine& machine = platform::bootMachine();
    machine.plugIn(std::move(config));
    if (output) output->follow();
    return korvatunProgramMain();
}
