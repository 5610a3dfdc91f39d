// The page's ?midi= as the desktop's KORVATUN_MIDI takes it, and what a page cannot take refused
// with one line that names it.
#include "host/web/page_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using host::MidiChoice;
using Kind = MidiChoice::Kind;

// Each value is either taken, giving a kind and a name, or refused with an error. A refused one
// leaves the choice at its default with no name, so a caller who goes on after the error does not
// get half a choice.
TEST(PageChoice, TakesTheAddressesMidiValue) {
    const std::string longest(host::kPageMidiNameLimit, 'x');
    // Half of it in two-byte letters: characters are counted, not bytes.
    std::string longestCyrillic;
    // With the limit of 1024 this gives 512 letters in 1024 bytes. The case that adds 512 times
    // "x" has 1024 characters in 1536 bytes and is taken; a count of bytes would refuse it.
    for (std::size_t i = 0; i < host::kPageMidiNameLimit / 2; ++i) longestCyrillic += "ж";
    // Blanks at the ends go before the length is checked, so the longest name with a space on each
    // side still fits. "none" counts in any case, but only lower-case "virtual" is refused:
    // "Virtual" is a name. The strings with a NUL are given their length, or they would end at it.
    const struct {
        std::optional<std::string> value;
        Kind kind;
        std::string name;
        std::string error;  // empty: taken
    } cases[] = {
        {std::nullopt, Kind::kDefault, "", ""},
        {"", Kind::kDefault, "", ""},
        {"  \t", Kind::kDefault, "", ""},
        {"MT-32", Kind::kName, "MT-32", ""},
        {"  UM-ONE MIDI 1 ", Kind::kName, "UM-ONE MIDI 1", ""},
        {"none", Kind::kNone, "", ""},
        {"NONE", Kind::kNone, "", ""},
        {" None ", Kind::kNone, "", ""},
        {"nones", Kind::kName, "nones", ""},
        {"Синтез", Kind::kName, "Синтез", ""},
        {"Virtual", Kind::kName, "Virtual", ""},
        {longest, Kind::kName, longest, ""},
        {" " + longest + " ", Kind::kName, longest, ""},
        {longestCyrillic + std::string(host::kPageMidiNameLimit / 2, 'x'), Kind::kName,
         longestCyrillic + std::string(host::kPageMidiNameLimit / 2, 'x'), ""},
        {std::string("MT\0-32", 6), Kind::kDefault, "",
         "midi='MT\\x00-32' has a NUL (%00) in it: use the name of a MIDI output, or none"},
        {std::string("none\0", 5), Kind::kDefault, "",
         "midi='none\\x00' has a NUL (%00) in it: use the name of a MIDI output, or none"},
        {longest + "y", Kind::kDefault, "",
         "midi='" + std::string(64, 'x') +
             "...' is 1025 characters long, more than the 1024 a name may have: use the name of "
             "a MIDI output, or none"},
        {"virtual", Kind::kDefault, "",
         "midi='virtual' asks for a port of its own, which a page cannot make: use the name of "
         "a MIDI output, or none"},
        {"file:/dev/midi", Kind::kDefault, "",
         "midi='file:/dev/midi' names a file, which a page cannot write: use the name of a MIDI "
         "output, or none"},
        {"file:", Kind::kDefault, "",
         "midi='file:' names a file, which a page cannot write: use the name of a MIDI output, "
         "or none"},
        {"alsa:MT-32", Kind::kDefault, "",
         "midi='alsa:MT-32' names an ALSA or JACK port; a page plays to Web MIDI outputs: use "
         "the name of a MIDI output, or none"},
        {"jack:", Kind::kDefault, "",
         "midi='jack:' names an ALSA or JACK port; a page plays to Web MIDI outputs: use the "
         "name of a MIDI output, or none"},
    };
    for (const auto& c : cases) {
        // Cut to 80 bytes so that a failure with the longest names stays readable.
        const std::string shown = c.value ? "'" + c.value->substr(0, 80) + "'" : "not given";
        const host::PageMidiChoice page = host::pageMidiChoice(c.value);
        EXPECT_EQ(page.error.value_or(""), c.error) << shown;
        EXPECT_EQ(page.choice.kind, c.kind) << shown;
        EXPECT_EQ(page.choice.value, c.name) << shown;
        // The api stays kAny in every case, refused ones included: a prefix such as "alsa:" is an
        // error here and does not select a service.
        EXPECT_EQ(page.choice.api, MidiChoice::Api::kAny) << shown;
    }
}

}  // namespace
