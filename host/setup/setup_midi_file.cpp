/*
 * Builds the bytes of a MIDI file in memory, from the inside out. The contents of the header and
 * of the track are gathered in buffers of their own first, because a chunk's length stands before
 * its data; each is then wrapped with its type and length and added to the result.
 */
#include "host/setup/setup_midi_file.h"

#include <string_view>

namespace host {

namespace {

constexpr std::uint16_t kFormatSingleTrack = 0;
constexpr std::uint16_t kTracks = 1;
constexpr std::uint16_t kTicksPerQuarterNote = 480;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr std::uint8_t kAtOnce = 0x00;  // a delta time of no ticks, as a variable-length number

// `value` in big-endian order, as every number of a MIDI file's chunks is written.
void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int byteCount) {
    // Highest byte first: 480 in two bytes gives 0x01 at shift 8, then 0xE0 at shift 0.
    for (int shift = 8 * (byteCount - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendChunk(std::vector<std::uint8_t>& bytes, std::string_view type,
                 const std::vector<std::uint8_t>& data) {
    bytes.insert(bytes.end(), type.begin(), type.end());
    appendBigEndian(bytes, static_cast<std::uint32_t>(data.size()), 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
}

}  // namespace

std::vector<std::uint8_t> setupMidiFile(const Programs& programs) {
    std::vector<std::uint8_t> header;
    appendBigEndian(header, kFormatSingleTrack, 2);
    appendBigEndian(header, kTracks, 2);
    appendBigEndian(header, kTicksPerQuarterNote, 2);

    std::vector<std::uint8_t> track;
    for (std::size_t channel = 0; channel < programs.size(); ++channel) {
        const int program = programs[channel];
        if (program < 0 || program > 127) continue;
        // The channel fills the low four bits of the status byte, so it must stay below 16:
        // program 5 on channel index 9 gives 00 C9 05.
        track.insert(track.end(), {kAtOnce, static_cast<std::uint8_t>(kProgramChange | channel),
                                   static_cast<std::uint8_t>(program)});
    }
    // The last byte is the event's length, zero. With no program set, these four bytes are the
    // whole track.
    track.insert(track.end(), {kAtOnce, kMetaEvent, kEndOfTrack, 0x00});

    std::vector<std::uint8_t> file;
    appendChunk(file, "MThd", header);
    appendChunk(file, "MTrk", track);
    return file;
}

}  // namespace host
