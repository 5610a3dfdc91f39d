// The channels kept from one run to the next: their file's text, where it is, and reading and
// writing it.
#include "host/setup/channel_setup.h"
#include "host/setup/setup_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using host::kNoPrograms;
using host::Programs;

// To the parser this line is a comment, as it starts with '#', so a file that holds nothing else
// reads back as no channel set. The tests below compare whole texts with it, character by
// character, line end included.
constexpr const char* kFirstLine =
    "# KORVATUN's channels when it last closed: channel = MT-32 program (1-128)\n";

// Programs with the MIDI channels (0-15) of `set` given their programs (0-127), the others none.
Programs programsOf(std::initializer_list<std::pair<int, int>> set) {
    // Starting from kNoPrograms leaves -1 in the channels that `set` does not name. The loop
    // checks no range: the channel must be a valid index, while a program may lie outside 0-127,
    // which one case below relies on.
    Programs programs = kNoPrograms;
    for (const auto& [channel, program] : set)
        programs[static_cast<std::size_t>(channel)] = program;
    return programs;
}

// Turns programs into text so that a failed comparison prints the channels that differ. Both
// numbers stay as stored, counted from 0: {1, 56} gives "MIDI 1: 56; ". Only -1 counts as no
// program, so a stray value such as 128 or -2 would show up here instead of passing as "none".
std::string described(const Programs& programs) {
    std::string text;
    for (std::size_t channel = 0; channel < programs.size(); ++channel) {
        if (programs[channel] == -1) continue;
        text += "MIDI " + std::to_string(channel) + ": " + std::to_string(programs[channel]) + "; ";
    }
    return text.empty() ? "none" : text;
}

TEST(ChannelsText, EachChannelWithAProgramIsALineCountedFromOne) {
    // Both numbers go up by one on the way to the text: {15, 127} becomes "16 = 128". Lines follow
    // the channel number, not the order of the pairs here. In the last case 128, -2 and 1000 yield
    // no line at all, and channel 6 after them is still written.
    const struct {
        const char* name;
        Programs programs;
        std::string text;
    } cases[] = {
        {"none", kNoPrograms, kFirstLine},
        // The program's channel 2 is MIDI's 1 counted from 0; MT-32 program 57 is MIDI's 56.
        {"one", programsOf({{1, 56}}), std::string(kFirstLine) + "2 = 57\n"},
        {"the ends of both counts", programsOf({{15, 127}, {0, 0}}),
         std::string(kFirstLine) + "1 = 1\n16 = 128\n"},
        {"in channel order", programsOf({{8, 63}, {1, 0}, {4, 48}}),
         std::string(kFirstLine) + "2 = 1\n5 = 49\n9 = 64\n"},
        {"no program outside 0-127", programsOf({{2, 128}, {3, -2}, {5, 1000}, {6, 5}}),
         std::string(kFirstLine) + "7 = 6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::channelsText(c.programs), c.text);
    }
}

// Whatever the channels, their text reads back as the same channels.
TEST(ChannelsText, ReadsBackAsTheSameChannels) {
    // Gives each of the 16 channels a program of its own, from 7 for channel 0 to 15 * 8 + 7 = 127
    // for channel 15, so a mix-up of two channels cannot go unnoticed and the highest program is
    // covered.
    Programs every{};
    for (std::size_t channel = 0; channel < every.size(); ++channel) {
        every[channel] = static_cast<int>(channel * 8 + 7);
    }
    const Programs cases[] = {
        kNoPrograms,
        every,
        programsOf({{0, 0}}),
        programsOf({{15, 127}}),
        programsOf({{1, 0}, {2, 127}, {3, 63}, {4, 64}, {5, 1}, {6, 126}, {7, 9}, {8, 99}}),
    };
    for (const Programs& programs : cases) {
        SCOPED_TRACE(described(programs));
        // The text is parsed straight from memory, with no file between. "c" is just the name an
        // error would begin with.
        const host::ChannelsRead read = host::parseChannels(host::channelsText(programs), "c");
        // An absent error is compared as "", so that a failure prints the message itself.
        EXPECT_EQ(read.error.value_or(""), "");
        EXPECT_EQ(described(read.programs), described(programs));
    }
}

TEST(ParseChannels, TakesCommentsBlankLinesAndSpaces) {
    // A '#' ends what counts on a line, even after a program, so "#2 = 5" sets nothing and "2 = 89
    // # Trumpet1" sets 89. Blanks around either number and the carriage return of a DOS line end
    // are dropped, the last line needs no line end, and "02 = 007" is channel 2 with program 7,
    // stored as index 1 and value 6.
    const struct {
        const char* name;
        std::string text;
        Programs programs;
    } cases[] = {
        {"empty", "", kNoPrograms},
        {"comments and blank lines", "# mine\n\n  \t\n#2 = 5\n", kNoPrograms},
        {"spaces and tabs around", " \t2\t=  57 \t\n", programsOf({{1, 56}})},
        {"no spaces", "2=57", programsOf({{1, 56}})},
        {"a comment after", "2 = 89 # Trumpet1\n", programsOf({{1, 88}})},
        {"line ends of DOS", "# mine\r\n2 = 57\r\n\r\n9 = 1\r\n", programsOf({{1, 56}, {8, 0}})},
        {"out of order", "9 = 128\n1 = 1\n2 = 2\n", programsOf({{8, 127}, {0, 0}, {1, 1}})},
        {"leading zeros", "02 = 007\n", programsOf({{1, 6}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const host::ChannelsRead read = host::parseChannels(c.text, "channels");
        EXPECT_EQ(read.error.value_or(""), "");
        EXPECT_FALSE(read.missing);
        EXPECT_EQ(described(read.programs), described(c.programs));
    }
}

// The first bad line is named, and no channel keeps a program: not even those read before it.
TEST(ParseChannels, ABadLineIsNamedAndSetsNoChannel) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"2 = 57\n2 57\n", "f:2: '2 57' is not a channel's program: use CHANNEL = PROGRAM"},
        {"trumpet\n", "f:1: 'trumpet' is not a channel's program: use CHANNEL = PROGRAM"},
        {"0 = 1\n", "f:1: channel '0' is not one of 1-16"},
        {"17 = 1\n", "f:1: channel '17' is not one of 1-16"},
        {"-1 = 1\n", "f:1: channel '-1' is not one of 1-16"},
        {"+2 = 1\n", "f:1: channel '+2' is not one of 1-16"},
        {"two = 1\n", "f:1: channel 'two' is not one of 1-16"},
        {"= 1\n", "f:1: channel '' is not one of 1-16"},
        {"99999999999999999999 = 1\n", "f:1: channel '99999999999999999999' is not one of 1-16"},
        {"2 = 0\n", "f:1: program '0' is not one of 1-128"},
        {"2 = 129\n", "f:1: program '129' is not one of 1-128"},
        {"2 =\n", "f:1: program '' is not one of 1-128"},
        {"2 = 5 7\n", "f:1: program '5 7' is not one of 1-128"},
        {"2 = 5 = 7\n", "f:1: program '5 = 7' is not one of 1-128"},
        {"2 = 5.0\n", "f:1: program '5.0' is not one of 1-128"},
        {"2 = \x1B[2J\n", "f:1: program '\\x1B[2J' is not one of 1-128"},
        {"# mine\n2 = 57\n\n5 = 1\n2 = 58\n", "f:5: channel 2 is given again (first on line 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const host::ChannelsRead read = host::parseChannels(c.text, "f");
        EXPECT_EQ(read.error.value_or(""), c.error);
        // In the first and last cases "2 = 57" was read without trouble before the bad line;
        // "none" shows that it was given up too.
        EXPECT_EQ(described(read.programs), "none");
    }
}

TEST(ChannelsFile, IsInTheStateFolder) {
    // XDG_STATE_HOME counts only when it is an absolute path; unset, empty or relative, it gives
    // way to .local/state under HOME. HOME has to be absolute as well, and when neither will do
    // the result is an empty path, which reading and writing answer with "no path names it".
    const struct {
        std::map<std::string, std::string> variables;
        const char* path;
    } cases[] = {
        {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/home/m"}}, "/s/korvatun/channels"},
        {{{"XDG_STATE_HOME", "/s"}}, "/s/korvatun/channels"},
        {{{"HOME", "/home/m"}}, "/home/m/.local/state/korvatun/channels"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/home/m"}}, "/home/m/.local/state/korvatun/channels"},
        {{{"XDG_STATE_HOME", "state"}, {"HOME", "/home/m"}},
         "/home/m/.local/state/korvatun/channels"},
        {{{"XDG_STATE_HOME", "state"}, {"HOME", "home"}}, ""},
        {{{"HOME", ""}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.variables));
        // Stands in for the process's environment, so the real one neither matters nor changes. A
        // null pointer means unset, which differs from set but empty. The pointer returned belongs
        // to the case's map, which outlives the call.
        const host::Environment environment = [&](const char* name) -> const char* {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(host::channelsFile(environment), c.path);
    }
}

TEST(ChannelsFile, WrittenInNewFoldersAndReadBack) {
    const test::TempDir folder;
    const std::string state = folder.path() + "/state";
    const std::string path = state + "/korvatun/channels";
    // The modes expected below depend on the umask the tests run under: with 022 the file gets
    // 0644, with 077 it gets 0600.
    const mode_t mask = test::currentUmask();

    // No file yet, as on a first run, is not a failure: `missing` is set and the error stays
    // empty.
    const host::ChannelsRead none = host::readChannelsFile(path);
    EXPECT_TRUE(none.missing);
    EXPECT_EQ(none.error.value_or(""), "");
    EXPECT_EQ(described(none.programs), "none");
    // Reading must not create the folders; that is left to the write below, which has to make both
    // levels.
    EXPECT_FALSE(fs::exists(state));

    const Programs programs = programsOf({{1, 56}, {4, 0}, {8, 127}});
    EXPECT_EQ(host::writeChannelsFile(path, programs).value_or(""), "");
    EXPECT_EQ(test::readFile(path), host::channelsText(programs));
    EXPECT_EQ(test::modeOf(path), 0644 & ~mask);
    EXPECT_EQ(test::modeOf(state + "/korvatun"), 0700 & ~mask);

    const host::ChannelsRead read = host::readChannelsFile(path);
    EXPECT_FALSE(read.missing);
    EXPECT_EQ(read.error.value_or(""), "");
    EXPECT_EQ(described(read.programs), described(programs));

    // The next close keeps the channels as they are then, in the same file.
    EXPECT_EQ(host::writeChannelsFile(path, kNoPrograms).value_or(""), "");
    // The whole text is compared, so lines left over from the longer first write would show.
    EXPECT_EQ(test::readFile(path), kFirstLine);
    // The folder holds the one file and nothing else, so a write must leave no temporary file
    // behind.
    EXPECT_EQ(test::namesIn(state + "/korvatun"), std::set<std::string>{"channels"});
}

// A file that cannot be read is one line naming it, and sets no channel; what is there stays.
TEST(ChannelsFile, WhatCannotBeReadIsNamedAndSetsNoChannel) {
    const test::TempDir folder;
    const std::string dir = folder.path();
    test::writeFile(dir + "/bad", "# mine\n2 = 57\n5 = 0\n");
    test::writeFile(dir + "/plain", "2 = 57\n");
    ASSERT_TRUE(fs::create_directory(dir + "/folder"));
    // A FIFO no program writes to: the reading must not wait for one.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    // With its line end each filler line is 32 bytes long.
    const std::string line(31, '#');
    std::string full;
    while (full.size() < host::kMaxChannelsFileBytes) full += line + "\n";
    // Leaves room for the 8 bytes of "\n2 = 57\n", which bring the file to exactly the limit. At
    // 4096 bytes the cut falls at 4088, after 127 whole lines and 24 '#', and the leading line end
    // closes that partial comment. The channel comes last, so a reader that stopped early would
    // lose it.
    full.resize(host::kMaxChannelsFileBytes - 8);
    full += "\n2 = 57\n";
    test::writeFile(dir + "/full", full);
    // One byte above the limit, and still valid text, so its size is the sole reason to refuse it.
    test::writeFile(dir + "/large", full + "\n");
    // A bad line is reported as path:line, whereas a file that cannot be read at all gets the
    // "cannot read" sentence. In "/plain/channels" a regular file stands where a folder should be,
    // which is an error and not a missing file.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir + "/bad", dir + "/bad:3: program '0' is not one of 1-128"},
        {dir + "/large",
         "cannot read the channels file " + dir + "/large: it is larger than 4 KiB"},
        {dir + "/folder", "cannot read the channels file " + dir + "/folder: it is a directory"},
        {dir + "/fifo", "cannot read the channels file " + dir + "/fifo: it is not a regular file"},
        {"/dev/null", "cannot read the channels file /dev/null: it is not a regular file"},
        {dir + "/plain/channels",
         "cannot read the channels file " + dir + "/plain/channels: Not a directory"},
        {"", "cannot read the channels file: no path names it"},
    };
    // Taken before the reads and compared after them: reading adds, removes and renames nothing in
    // the folder.
    const std::set<std::string> names = test::namesIn(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const host::ChannelsRead read = host::readChannelsFile(c.path);
        EXPECT_EQ(read.error.value_or(""), c.error);
        EXPECT_FALSE(read.missing);
        EXPECT_EQ(described(read.programs), "none");
    }
    EXPECT_EQ(test::namesIn(dir), names);
    EXPECT_EQ(test::readFile(dir + "/bad"), "# mine\n2 = 57\n5 = 0\n");

    // Exactly as large as allowed is read.
    ASSERT_EQ(full.size(), host::kMaxChannelsFileBytes);
    const host::ChannelsRead read = host::readChannelsFile(dir + "/full");
    EXPECT_EQ(read.error.value_or(""), "");
    EXPECT_EQ(described(read.programs), described(programsOf({{1, 56}})));
}

TEST(ChannelsFile, AFileWithoutReadPermissionIsNamed) {
    // Permission bits do not hold the superuser back, so the read would succeed there and the test
    // would fail.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
    const test::TempDir folder;
    const std::string path = folder.path() + "/channels";
    test::writeFile(path, "2 = 57\n");
    // Leaves the owner write permission alone, so opening the file for reading is refused although
    // it exists.
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);

    const host::ChannelsRead read = host::readChannelsFile(path);
    EXPECT_EQ(read.error.value_or(""),
              "cannot read the channels file " + path + ": Permission denied");
    EXPECT_EQ(described(read.programs), "none");
}

TEST(ChannelsFile, WhatCannotBeWrittenIsNamedAndLeftAsItWas) {
    const test::TempDir folder;
    const std::string dir = folder.path();
    ASSERT_TRUE(fs::create_directory(dir + "/folder"));
    test::writeFile(dir + "/plain", "kept\n");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir + "/folder",
         "cannot write the channels file " + dir + "/folder: it is not a regular file"},
        {dir + "/plain/channels",
         "cannot write the channels file " + dir + "/plain/channels: Not a directory"},
        {"", "cannot write the channels file: no path names it"},
    };
    // Compared again after each case, so a failed write that left a temporary file or a new folder
    // would be caught at the path that caused it.
    const std::set<std::string> names = test::namesIn(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The programs are valid, so the error can come only from the path.
        EXPECT_EQ(host::writeChannelsFile(c.path, programsOf({{1, 56}})).value_or(""), c.error);
        EXPECT_EQ(test::namesIn(dir), names);
    }
    EXPECT_EQ(test::readFile(dir + "/plain"), "kept\n");
}

}  // namespace
