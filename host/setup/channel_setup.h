#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A program for each MIDI channel, 0-15 as MIDI counts them: the program, 0-127 as MIDI counts
// it, or -1 where none was chosen.
using Programs = std::array<int, 16>;

// No channel with a program.
inline constexpr Programs kNoPrograms = [] {
    Programs programs{};
    programs.fill(-1);
    return programs;
}();

// The channels file's text: a first comment line saying what it is, then one line for each
// channel with a program, in channel order, as "CHANNEL = PROGRAM" with both counted from 1 as
// a musician counts them (MIDI channel 1, counted from 0, is channel 2) and as the MT-32's own
// panel numbers its programs (MIDI's program 0 is 1). A program outside 0-127 counts as none.
std::string channelsText(const Programs& programs);

// What reading the channels back gave.
struct ChannelsRead {
    Programs programs = kNoPrograms;   // all -1 with an error
    std::optional<std::string> error;  // one line: "FILE:LINE: why", or why the file is unread
    bool missing = false;              // there is no such file yet, which is no error
};

// The channels of a channels file's text, named `fileName` in what it says: "CHANNEL = PROGRAM"
// lines as channelsText writes them, '#' starting a comment to the end of its line, blank lines
// and the spaces around the numbers not counting. The first bad line (no '=', a number that is
// not one, a channel outside 1-16, a program outside 1-128, a channel given again) is the error,
// and no channel keeps a program: a file that is partly wrong sets none.
ChannelsRead parseChannels(std::string_view text, std::string_view fileName);

}  // namespace host
