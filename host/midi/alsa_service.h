#pragma once

#include <mutex>
#include <string>

#include "host/midi/midi_service.h"

typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;

namespace host {

// The ALSA sequencer's writable ports, through a client of our own named "KORVATUN" with one
// output port. The sequencer's announce port says when a client or port comes or goes; while
// there is no sequencer the thread asks again once a second. The client is non-blocking, so a
// port that takes no more events refuses a message instead of holding the program up.
class AlsaService : public MidiService {
public:
    // With `virtualPort`, the output port itself is the one place to go: others connect to it.
    explicit AlsaService(bool virtualPort = false);
    ~AlsaService() override;

    std::string describe(const std::string& port) const override;
    std::string shortName(const std::string& port) const override;

private:
    class Link;

    void run() override;
    bool open();
    void close();
    void scan();
    void follow();
    void watch();

    const bool virtualPort_;
    // The sequencer handle is used by the thread and by the link, one at a time.
    std::mutex seqMutex_;
    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* encoder_ = nullptr;
    int client_ = -1;
    int port_ = -1;
    std::string connectedTo_;
};

}  // namespace host
