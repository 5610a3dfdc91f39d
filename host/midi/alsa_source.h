#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/midi/polled_source.h"

typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;

namespace host {

// The ALSA sequencer's writable ports, through a client of our own named "KORVATUN" with one
// output port. The sequencer's announce port says when a client or port comes or goes, and when a
// subscription to our port is made or removed; while there is no sequencer it is asked again once
// a second. The client is non-blocking, so a port that takes no more events refuses a message
// instead of holding the program up.
class AlsaSource : public PolledSource {
public:
    // With `virtualPort`, our own port is the one place to go: others connect to it.
    explicit AlsaSource(bool virtualPort);
    ~AlsaSource() override;
    AlsaSource(const AlsaSource&) = delete;
    AlsaSource& operator=(const AlsaSource&) = delete;

    SourceInfo info() const override { return SourceInfo::alsa(virtualPort_); }
    void watch(std::vector<pollfd>& fds, std::optional<std::uint64_t>& dueMs) override;
    void look(std::span<const pollfd> ready, std::uint64_t nowMs, Events& events) override;
    MidiFollower::Actions::OpenResult open(const MidiPort& port) override;
    void close(const MidiPort& port) override;
    bool write(std::span<const std::uint8_t> message) override;
    void finish(int boundMs) override;

private:
    bool openSequencer();
    void closeSequencer();
    SourceView scan() const;
    std::string nameOf(int client, int port) const;

    const bool virtualPort_;
    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* encoder_ = nullptr;
    int client_ = -1;
    int port_ = -1;
    std::uint64_t nextTryMs_ = 0;
};

}  // namespace host
