// Builds the page's machine the first time the program touches it, which is while the program's
// static objects are being made: the canvas as its display and, unless the address says
// ?midi=none, an MPU-401 playing to the Web MIDI outputs, there from the start, before the
// browser has answered the page's question for MIDI.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/settings/close_gesture.h"
#include "host/web/page_bridge.h"
#include "host/web/page_choice.h"
#include "host/web/page_string.h"
#include "host/web/web_display.h"
#include "host/web/web_midi.h"
#include "platform/binding/machine_binding.h"

namespace {

void reportLine(const std::string& line) { std::fprintf(stderr, "korvatun: %s\n", line.c_str()); }

enum PageChoiceKind { kNoInterface = 0, kAutomatic = 1, kNamed = 2 };

// The address's ?midi=, or the line that says why the page cannot take it, which ends the
// program before anything else, as a bad setting does on the desktop.
host::MidiChoice midiChoice() {
    const host::PageMidiChoice page = host::pageMidiChoice(host::wholePageString(
        [](char* value, int size) { return korvatun_page_setting("midi", value, size); }));
    if (page.error) {
        reportLine(*page.error);
        std::exit(2);
    }
    const host::MidiChoice& choice = page.choice;
    const int kind = choice.kind == host::MidiChoice::Kind::kNone   ? kNoInterface
                     : choice.kind == host::MidiChoice::Kind::kName ? kNamed
                                                                    : kAutomatic;
    korvatun_page_midi_choice(kind, choice.value.c_str());
    return choice;
}

std::unique_ptr<machine::Machine> buildPageMachine() {
    machine::MachineConfig config;
    const host::MidiChoice choice = midiChoice();
    host::WebMidiOutput* output = nullptr;
    if (choice.kind != host::MidiChoice::Kind::kNone) {
        auto following = std::make_unique<host::WebMidiOutput>(choice, &reportLine);
        output = following.get();
        config.midiOutput = std::move(following);
    }
    config.display = std::make_unique<host::WebDisplay>([output] {
        if (output) output->follow();
    });
    config.report = &reportLine;
    config.closeGesture = host::kProgramCloseGesture;
    auto machine = std::make_unique<machine::Machine>(std::move(config));
    if (output) output->follow();
    return machine;
}

}  // namespace

machine::Machine& platform::bootMachine() {
    static const std::unique_ptr<machine::Machine> machine = buildPageMachine();
    return *machine;
}
