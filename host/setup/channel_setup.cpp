/*
 * Turns the channels' programs into the text of the channels file and back, without touching a
 * file itself. Memory counts channels and programs from 0 with -1 for none, while the text counts
 * both from 1, so channelsText adds one to each and parseChannels takes it off again. What
 * channelsText writes parses back to the same programs, with out-of-range ones becoming -1.
 */
#include "host/setup/channel_setup.h"

#include <charconv>

#include "machine/text/printable.h"
#include "machine/text/spaces.h"

namespace host {

using machine::text::printable;
using machine::text::withoutSurroundingSpaces;

namespace {

// Has to equal the size of Programs, which is indexed by channel below.
constexpr int kChannels = 16;
constexpr int kPrograms = 128;

// The leading '#' makes parseChannels skip this line; without it the '=' inside would make it a
// bad setting.
constexpr std::string_view kFirstLine =
    "# KORVATUN's channels when it last closed: channel = MT-32 program (1-128)\n";

// `text` as a number from 1 to `highest`, written in decimal digits alone; nothing when it is not
// one.
std::optional<int> countFromOne(std::string_view text, int highest) {
    if (text.empty()) return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end test refuses trailing characters, as in "12x", and the error covers a number too
    // large for int. A minus sign does parse, so "-3" is left to the range test below.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (number < 1 || number > highest) return std::nullopt;
    return number;
}

}  // namespace

std::string channelsText(const Programs& programs) {
    std::string text(kFirstLine);
    for (int channel = 0; channel < kChannels; ++channel) {
        const int program = programs[static_cast<std::size_t>(channel)];
        if (program < 0 || program >= kPrograms) continue;
        // Program 0 on channel index 1 is written as "2 = 1".
        text += std::to_string(channel + 1) + " = " + std::to_string(program + 1) + "\n";
    }
    return text;
}

ChannelsRead parseChannels(std::string_view text, std::string_view fileName) {
    ChannelsRead read;
    std::array<int, kChannels> givenOnLine{};  // 0: not given yet
    const auto fail = [&](int line, const std::string& why) {
        // Programs taken from earlier lines are dropped, so an error never comes with half a
        // setup.
        read.programs = kNoPrograms;
        read.error = std::string(fileName) + ":" + std::to_string(line) + ": " + why;
        return read;
    };
    std::size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        const std::string_view setting = withoutSurroundingSpaces(line.substr(0, line.find('#')));
        if (setting.empty()) continue;
        const auto equals = setting.find('=');
        if (equals == std::string_view::npos) {
            return fail(number, "'" + printable(setting) +
                                    "' is not a channel's program: use CHANNEL = PROGRAM");
        }
        const std::string_view channelText = withoutSurroundingSpaces(setting.substr(0, equals));
        const std::string_view programText = withoutSurroundingSpaces(setting.substr(equals + 1));
        const std::optional<int> channel = countFromOne(channelText, kChannels);
        if (!channel) {
            return fail(number, "channel '" + printable(channelText) + "' is not one of 1-16");
        }
        const std::optional<int> program = countFromOne(programText, kPrograms);
        if (!program) {
            return fail(number, "program '" + printable(programText) + "' is not one of 1-128");
        }
        int& given = givenOnLine[static_cast<std::size_t>(*channel - 1)];
        if (given != 0) {
            return fail(number, "channel " + std::to_string(*channel) +
                                    " is given again (first on line " + std::to_string(given) +
                                    ")");
        }
        given = number;
        read.programs[static_cast<std::size_t>(*channel - 1)] = *program - 1;
    }
    return read;
}

}  // namespace host
