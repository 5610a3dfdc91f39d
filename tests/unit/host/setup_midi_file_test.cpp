// The channels' programs as a Standard MIDI File, read back by a reader of the format's own.
#include "host/setup/setup_midi_file.h"
#include "host/setup/setup_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using host::kNoPrograms;
using host::Programs;

// A MIDI file as a plain reader of the format sees it; what it could not read is `error`.
struct MidiFile {
    std::string headerType;
    std::uint32_t headerLength = 0;
    int format = -1;
    int tracks = -1;
    int division = -1;
    std::string trackType;
    std::uint32_t trackLength = 0;
    struct Event {
        std::uint32_t delta = 0;
        Bytes bytes;  // status byte and data, or FF, type, length and data of a meta event
    };
    std::vector<Event> events;
    std::string error;
};

class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ == bytes_.size(); }
    std::size_t at() const { return at_; }
    bool has(std::size_t count) const { return bytes_.size() - at_ >= count; }
    std::uint8_t byte() { return bytes_.at(at_++); }
    std::uint32_t bigEndian(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | byte();
        return value;
    }
    std::string type() {
        std::string text;
        for (int i = 0; i < 4; ++i) text += static_cast<char>(byte());
        return text;
    }
    // A variable-length number: 7 bits a byte, the high bit set on all but the last.
    std::uint32_t variable() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return value;
        }
        throw std::runtime_error("a variable-length number longer than 4 bytes");
    }

private:
    const Bytes& bytes_;
    std::size_t at_ = 0;
};

// Reads a file of one header chunk and one track chunk, each event as it stands (no running
// status is needed to read what a writer that never uses it wrote; one that did fails here).
MidiFile read(const Bytes& bytes) {
    MidiFile file;
    Reader in(bytes);
    try {
        file.headerType = in.type();
        file.headerLength = in.bigEndian(4);
        file.format = static_cast<int>(in.bigEndian(2));
        file.tracks = static_cast<int>(in.bigEndian(2));
        file.division = static_cast<int>(in.bigEndian(2));
        file.trackType = in.type();
        file.trackLength = in.bigEndian(4);
        const std::size_t trackStart = in.at();
        if (!in.has(file.trackLength)) throw std::runtime_error("the track is cut short");
        while (in.at() - trackStart < file.trackLength) {
            MidiFile::Event event;
            event.delta = in.variable();
            const std::uint8_t status = in.byte();
            event.bytes.push_back(status);
            if (status == 0xFF) {
                event.bytes.push_back(in.byte());
                const std::uint32_t length = in.variable();
                event.bytes.push_back(static_cast<std::uint8_t>(length));
                for (std::uint32_t i = 0; i < length; ++i) event.bytes.push_back(in.byte());
            } else if (status >= 0xC0 && status <= 0xDF) {
                event.bytes.push_back(in.byte());
            } else if (status >= 0x80 && status < 0xF0) {
                event.bytes.push_back(in.byte());
                event.bytes.push_back(in.byte());
            } else {
                throw std::runtime_error("status byte " + std::to_string(status));
            }
            file.events.push_back(event);
        }
        if (in.at() - trackStart != file.trackLength) {
            throw std::runtime_error("the last event runs past the track");
        }
        if (!in.atEnd()) throw std::runtime_error("bytes after the track");
    } catch (const std::exception& e) {
        file.error = e.what();
    }
    return file;
}

std::string described(const std::vector<MidiFile::Event>& events) {
    std::string text;
    for (const MidiFile::Event& event : events) {
        text += std::to_string(event.delta) + ":";
        for (const std::uint8_t b : event.bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
        text += "; ";
    }
    return text;
}

Programs programsOf(std::initializer_list<std::pair<int, int>> set) {
    Programs programs = kNoPrograms;
    for (const auto& [channel, program] : set)
        programs[static_cast<std::size_t>(channel)] = program;
    return programs;
}

// The program's channels 2 and 5 (MIDI's 1 and 4) with Trumpet1 and AcPiano1, byte for byte.
TEST(SetupMidiFile, IsOneTrackOfProgramChangesByteForByte) {
    const Bytes expected = {
        'M',  'T',  'h',  'd',  0x00, 0x00, 0x00, 0x06,  // the header chunk, 6 bytes long
        0x00, 0x00,                                      // format 0: one track
        0x00, 0x01,                                      // one track
        0x01, 0xE0,                                      // 480 ticks a quarter note
        'M',  'T',  'r',  'k',  0x00, 0x00, 0x00, 0x0A,  // the track chunk, 10 bytes long
        0x00, 0xC1, 0x58,                                // at once, channel 2: program 88
        0x00, 0xC4, 0x00,                                // at once, channel 5: program 0
        0x00, 0xFF, 0x2F, 0x00,                          // at once, the end of the track
    };
    EXPECT_EQ(testing::PrintToString(host::setupMidiFile(programsOf({{4, 0}, {1, 88}}))),
              testing::PrintToString(expected));
}

// Whatever the channels, a reader of the format finds its header, one track, and in the track a
// Program Change at once for each channel with a program, in channel order, then its end.
TEST(SetupMidiFile, ReadsBackAsEachChannelsProgram) {
    Programs every{};
    for (std::size_t channel = 0; channel < every.size(); ++channel) {
        every[channel] = static_cast<int>(127 - channel * 8);
    }
    const struct {
        const char* name;
        Programs programs;
        std::string events;
    } cases[] = {
        {"none", kNoPrograms, "0: FF 2F 00; "},
        {"the program's channels", programsOf({{1, 0}, {2, 127}, {8, 63}}),
         "0: C1 00; 0: C2 7F; 0: C8 3F; 0: FF 2F 00; "},
        {"the drum channel and the last", programsOf({{9, 5}, {15, 1}, {0, 2}}),
         "0: C0 02; 0: C9 05; 0: CF 01; 0: FF 2F 00; "},
        {"no program outside 0-127", programsOf({{1, 128}, {2, -2}, {3, 300}, {4, 4}}),
         "0: C4 04; 0: FF 2F 00; "},
        {"every channel", every,
         "0: C0 7F; 0: C1 77; 0: C2 6F; 0: C3 67; 0: C4 5F; 0: C5 57; 0: C6 4F; 0: C7 47; "
         "0: C8 3F; 0: C9 37; 0: CA 2F; 0: CB 27; 0: CC 1F; 0: CD 17; 0: CE 0F; 0: CF 07; "
         "0: FF 2F 00; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiFile file = read(host::setupMidiFile(c.programs));
        ASSERT_EQ(file.error, "");
        EXPECT_EQ(file.headerType, "MThd");
        EXPECT_EQ(file.headerLength, 6u);
        EXPECT_EQ(file.format, 0);
        EXPECT_EQ(file.tracks, 1);
        EXPECT_EQ(file.division, 480);
        EXPECT_EQ(file.trackType, "MTrk");
        EXPECT_EQ(described(file.events), c.events);
    }
}

TEST(SetupMidiFile, IsWrittenWholeOrTheReasonSaid) {
    const test::TempDir folder;
    const std::string path = folder.path() + "/songs/setup.mid";
    const Programs programs = programsOf({{1, 56}, {4, 0}});

    EXPECT_EQ(host::writeSetupMidiFile(path, programs).value_or(""), "");
    const std::string text = test::readFile(path);
    EXPECT_EQ(testing::PrintToString(Bytes(text.begin(), text.end())),
              testing::PrintToString(host::setupMidiFile(programs)));
    EXPECT_EQ(test::namesIn(folder.path() + "/songs"), std::set<std::string>{"setup.mid"});

    ASSERT_TRUE(fs::create_directory(folder.path() + "/folder.mid"));
    EXPECT_EQ(
        host::writeSetupMidiFile(folder.path() + "/folder.mid", programs).value_or(""),
        "cannot write the MIDI file " + folder.path() + "/folder.mid: it is not a regular file");
    EXPECT_EQ(host::writeSetupMidiFile("", programs).value_or(""),
              "cannot write the MIDI file: no path names it");
}

}  // namespace
