// The page's process: its main plugs the canvas into the machine the program's static objects
// powered on, as its display, and, unless the address says ?midi=none, an MPU-401 playing to the
// Web MIDI outputs, there from the start, before the browser has answered the page's question
// for MIDI; then it runs the program.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/follow/general_midi.h"
#include "host/setup/channel_setup.h"
#include "host/setup/setup_midi_file.h"
#include "host/system/exit_status.h"
#include "host/system/line_prefix.h"
#include "host/web/page_bridge.h"
#include "host/web/page_choice.h"
#include "host/web/page_string.h"
#include "host/web/web_display.h"
#include "host/web/web_midi.h"
#include "machine/text/printable.h"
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

// The General MIDI map, for the MPU-401, when the page's switch is on.
std::optional<machine::midi::ProgramMap> mapWhen(bool on) {
    if (!on) return std::nullopt;
    return host::generalMidiMap();
}

// The channels go to the page as the desktop's channels file has them, and as a MIDI file to
// download, through the map while it is on.
void keepOnPage(const host::Programs& programs) {
    const auto map = mapWhen(korvatun_page_midi_mapped() != 0);
    const host::Programs sent = map ? host::throughMap(programs, *map) : programs;
    const std::string text = host::channelsText(programs);
    const std::vector<std::uint8_t> setup = host::setupMidiFile(sent);
    korvatun_page_keep_channels(text.c_str(), setup.data(), static_cast<int>(setup.size()));
}

// The channels kept on an earlier visit; a kept text the page cannot read is said, and none
// are set.
host::Programs recalledFromPage() {
    const std::optional<std::string> text = host::wholePageString(korvatun_page_channels);
    if (!text) return host::kNoPrograms;
    const host::ChannelsRead read = host::parseChannels(*text, "the channels kept by the page");
    if (read.error) {
        writeToConsole("remembered channels not read: " + *read.error + "; starting with none");
        return host::kNoPrograms;
    }
    if (read.programs != host::kNoPrograms) keepOnPage(read.programs);
    return read.programs;
}

}  // namespace

// The program's static objects power the machine on as they are made, before main: its first
// phase, a machine with defaults, is all their calls need.
machine::Machine& platform::bootMachine() {
    static machine::Machine poweredOn;
    return poweredOn;
}

int main() {
    // The console and the page's line are UTF-8: names are themselves there.
    machine::text::setOutputCharset(machine::text::Charset::kUtf8);
    const std::optional<host::MidiChoice> choice = midiChoice();
    if (!choice) return host::exit_status::kBadSetting;
    machine::MachineConfig config;
    host::WebMidiOutput* output = nullptr;
    if (choice->kind != host::MidiChoice::Kind::kNone) {
        auto following = std::make_unique<host::WebMidiOutput>(*choice, &writeToConsole);
        output = following.get();
        config.midiOutput = std::move(following);
    }
    // The page's switches as they were when last looked at; -1 before the first look.
    auto switches = std::make_shared<std::pair<int, int>>(-1, -1);
    config.display =
        std::make_unique<host::WebDisplay>([output, switches]() -> std::optional<std::uint64_t> {
            if (!output) return std::nullopt;
            const int mapped = korvatun_page_midi_mapped();
            if (mapped != switches->first) {
                // The first look is the map the machine starts with; a change sends every
                // channel again through the new one.
                if (switches->first >= 0) {
                    // Every channel goes again through the new map, unheard: it is no choice.
                    output->setAudition(false);
                    platform::currentMachine().setProgramMap(mapWhen(mapped != 0));
                    output->setAudition(switches->second > 0);
                }
                switches->first = mapped;
                output->setMapSuggested(mapped == 0);
            }
            if (const int auditioned = korvatun_page_midi_auditioned();
                auditioned != switches->second) {
                switches->second = auditioned;
                output->setAudition(auditioned != 0);
            }
            return output->follow();
        });
    if (output) config.programMap = mapWhen(korvatun_page_midi_mapped() != 0);
    config.recallChannels = &recalledFromPage;
    config.keepChannels = &keepOnPage;
    config.report = &writeToConsole;
    config.closeGesture = platform::kProgramCloseGesture;
    machine::Machine& machine = platform::bootMachine();
    machine.plugIn(std::move(config));
    if (output) output->follow();
    return korvatunProgramMain();
}
