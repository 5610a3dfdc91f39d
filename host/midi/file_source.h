#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/midi/polled_source.h"

namespace host {

// Raw MIDI bytes to a file, a FIFO or a raw MIDI device (/dev/snd/midiC1D0): the path is the one
// port, listed while it can be written. A FIFO without a reader, or a device that is not plugged
// in, is looked at again once a second; a reader that goes away, or a device pulled out, is
// noticed at once. Writes never block: a message that cannot be written within a few
// milliseconds (a reader that has stopped reading) is refused.
//
// A terminal (a serial MIDI adapter's device, a pty a serial bridge reads) is put in raw mode
// before the first byte, so that no byte is changed on its way out, and given its own settings
// back when the source goes.
class FileSource : public PolledSource {
public:
    explicit FileSource(std::string path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    SourceInfo info() const override { return SourceInfo::file(); }
    void watch(std::vector<pollfd>& fds, std::optional<std::uint64_t>& dueMs) override;
    void look(std::span<const pollfd> ready, std::uint64_t nowMs, Events& events) override;
    MidiFollower::Actions::OpenResult open(const MidiPort& port) override;
    void close(const MidiPort&) override {}
    bool write(std::span<const std::uint8_t> message) override;

private:
    void tryOpen(std::uint64_t nowMs, Events& events);
    bool makeRaw();
    void closeFile();

    const std::string path_;
    int fd_ = -1;
    bool opened_ = false;  // the first open, which creates and empties a regular file, is done
    bool saidRaw_ = false;
    std::optional<termios> terminal_;  // a terminal's own settings, given back at the end
    std::uint64_t nextTryMs_ = 0;
    std::string problem_;
};

}  // namespace host
