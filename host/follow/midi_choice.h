#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Which MIDI output the user asks for.
struct MidiChoice {
    enum class Kind {
        kDefault,  // the automatic choice: the best-ranked port there is (see automaticOrder())
        kName,     // the port whose name matches `value`
        kVirtual,  // a virtual output port other programs connect to
        kFile,     // raw bytes to the file, FIFO or device at `value`
        kNone,     // no MIDI interface at all
    };
    enum class Api { kAny, kAlsa, kJack };

    Kind kind = Kind::kDefault;
    Api api = Api::kAny;
    std::string value;
};

// Which MIDI output `value` names. Spaces around it, and around the name after "alsa:", "jack:"
// or "file:", do not count. Nothing when it names none ("file:" alone).
std::optional<MidiChoice> midiChoiceOf(std::string_view value);

}  // namespace host
