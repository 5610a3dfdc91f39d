// Builds the page's machine the first time the program touches it, which is while the program's
// static objects are being made: the canvas as its display and, when the browser has Web MIDI,
// an MPU-401 playing to the Web MIDI outputs.
#include <cstdio>
#include <memory>
#include <string>

#include "host/process/close_gesture.h"
#include "host/process/settings.h"
#include "host/web/page_bridge.h"
#include "host/web/web_display.h"
#include "host/web/web_midi.h"
#include "platform/binding/machine_binding.h"

namespace {

void reportLine(const std::string& line) { std::fprintf(stderr, "korvatun: %s\n", line.c_str()); }

// The page's ?midi=NAME: a port name, "none" for no MIDI interface, or nothing (or empty) for an
// output named like an MT-32, else the first.
host::MidiChoice midiChoice() {
    host::MidiChoice choice;
    char value[1024] = {};
    if (korvatun_page_setting("midi", value, sizeof value) < 0 || value[0] == '\0') return choice;
    const std::string name(value);
    choice.kind = name == "none" ? host::MidiChoice::Kind::kNone : host::MidiChoice::Kind::kName;
    if (choice.kind == host::MidiChoice::Kind::kName) choice.value = name;
    return choice;
}

std::unique_ptr<machine::Machine> buildPageMachine() {
    machine::MachineConfig config;
    const host::MidiChoice choice = midiChoice();
    host::WebMidiOutput* output = nullptr;
    // Without Web MIDI, or with the user's no to it, there is no interface, as with "none".
    if (choice.kind != host::MidiChoice::Kind::kNone && korvatun_page_has_midi()) {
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
