#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/midi/polled_source.h"

namespace host {

// A JACK server's MIDI inputs, through the korvatun-jack-bridge executable: a JACK client named
// "KORVATUN" with one MIDI output port, in a process of its own and a process group of its own (a
// terminal's Ctrl+C is the program's to handle), which dies with the program. The bridge says what
// JACK's graph shows; when the server shuts down the bridge ends, and a new one waits for the next
// server. Writing sends one packet to the bridge's socket and never waits.
class JackSource : public PolledSource {
public:
    // With `virtualPort`, our own port is the one place to go: others connect to it.
    JackSource(std::string bridgeProgram, bool virtualPort);
    ~JackSource() override;
    JackSource(const JackSource&) = delete;
    JackSource& operator=(const JackSource&) = delete;

    // Where the bridge is: beside the program in the build tree, else where it is installed.
    static std::string installedBridge();

    SourceInfo info() const override { return SourceInfo::jack(virtualPort_); }
    void watch(std::vector<pollfd>& fds, std::optional<std::uint64_t>& dueMs) override;
    void look(std::span<const pollfd> ready, std::uint64_t nowMs, Events& events) override;
    MidiFollower::Actions::OpenResult open(const MidiPort& port) override;
    void close(const MidiPort& port) override;
    bool write(std::span<const std::uint8_t> message) override;
    void finish(int boundMs) override;

private:
    bool spawn(std::string& problem);
    // Ends the bridge: closing its socket tells it to; one that has not within `boundMs` is
    // killed. Says how it ended.
    std::string endBridge(int boundMs);
    // Waits up to `boundMs` for the bridge to have ended; whether it has, and its status.
    bool reaped(int boundMs, int& status) const;
    void handle(const std::string& frame, Events& events);
    bool tell(const std::string& frame);

    const std::string bridgeProgram_;
    const bool virtualPort_;
    pid_t bridge_ = -1;
    int socket_ = -1;
    std::uint64_t startedMs_ = 0;
    // Whether the bridge has been given messages, which it may still be passing on: one that
    // has not (still starting, or making its first connection) has nothing to finish.
    bool given_ = false;
    std::uint64_t spawnAtMs_ = 0;
    std::string cause_;        // why the bridge said the server is not there
    std::vector<char> frame_;  // room for the largest frame, kept between reads
};

}  // namespace host
