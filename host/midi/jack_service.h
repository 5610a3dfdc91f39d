#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>

#include "host/midi/midi_service.h"

namespace host {

// A JACK server's MIDI inputs, through a client named "KORVATUN" with one MIDI output port that
// runs in a bridge process of its own (host/midi/jack_bridge.h), started from `bridgeProgram`
// (this program's own executable). The server's own notices say when a port comes or goes; when
// the server shuts down the bridge ends and a new one waits for the next server. Sending writes
// one packet to the bridge's socket and never waits for it.
class JackService : public MidiService {
public:
    // With `virtualPort`, the output port itself is the one place to go: others connect to it.
    JackService(std::string bridgeProgram, bool virtualPort);
    ~JackService() override;

    std::string describe(const std::string& port) const override;

    // The executable that runs the bridge when started with bridge::kEnvironment set: this one.
    static std::string thisProgram();

private:
    class Link;

    void run() override;
    bool spawn();
    void endBridge(int boundMs);
    void handle(const std::string& frame);
    void watch();

    const std::string bridgeProgram_;
    const bool virtualPort_;
    pid_t bridge_ = -1;
    int socket_ = -1;
    bool up_ = false;
    bool everUp_ = false;
    std::string sentWant_;
    std::string connectedTo_;
    std::shared_ptr<Link> link_;
};

}  // namespace host
