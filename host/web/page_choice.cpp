/*
 * Decides what the page's midi value means by a chain of checks, each of which either returns a
 * choice or refuses with one line that quotes the value in printable form. The checks on the raw
 * text come first, then "none", and only then is the text parsed as a desktop setting and the
 * kinds a page cannot serve turned away.
 */
#include "host/web/page_choice.h"

#include "host/follow/midi_choice.h"
#include "machine/text/case_folding.h"
#include "machine/text/printable.h"
#include "machine/text/spaces.h"

namespace host {

using machine::text::withoutSurroundingSpaces;

namespace {

constexpr std::string_view kAllowed = ": use the name of a MIDI output, or none";

// UTF-8 characters: every byte but those that continue one.
std::size_t characters(std::string_view text) {
    // Continuation bytes have 10 as their top bits, so "é" (C3 A9) adds 1 for C3 and 0 for A9.
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

PageMidiChoice pageMidiChoice(std::optional<std::string_view> value) {
    PageMidiChoice page;
    if (!value) return page;
    const std::string shown = "midi='" + machine::text::printable(*value) + "'";
    // Leaves a default choice beside the error, so a caller must look at error before it uses
    // choice.
    const auto refuse = [&](const std::string& why) {
        page.error = shown + " " + why + std::string(kAllowed);
        page.choice = {};
        return page;
    };
    if (value->find('\0') != std::string_view::npos) return refuse("has a NUL (%00) in it");
    const std::string_view trimmed = withoutSurroundingSpaces(*value);
    // Measured after trimming, so surrounding spaces do not use up the limit: 1024 characters
    // pass, 1025 are refused.
    if (const std::size_t length = characters(trimmed); length > kPageMidiNameLimit) {
        return refuse("is " + std::to_string(length) + " characters long, more than the " +
                      std::to_string(kPageMidiNameLimit) + " a name may have");
    }
    if (machine::text::foldedCase(trimmed) == "none") {
        page.choice.kind = MidiChoice::Kind::kNone;
        return page;
    }
    const std::optional<MidiChoice> choice = midiChoiceOf(trimmed);
    if (!choice || choice->kind == MidiChoice::Kind::kFile) {
        return refuse("names a file, which a page cannot write");
    }
    if (choice->kind == MidiChoice::Kind::kVirtual) {
        return refuse("asks for a port of its own, which a page cannot make");
    }
    // Virtual ports and files have returned by now, so this concerns a choice that is tied to one
    // desktop MIDI system.
    if (choice->api != MidiChoice::Api::kAny) {
        return refuse("names an ALSA or JACK port; a page plays to Web MIDI outputs");
    }
    page.choice = *choice;
    return page;
}

}  // namespace host
