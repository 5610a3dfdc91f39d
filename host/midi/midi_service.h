#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/midi/following_output.h"

namespace host {

// One place MIDI can go to, as its ports come and go: the ALSA sequencer, a JACK server, a raw
// file or device. Each service runs on a thread of its own, so that a service that does not
// answer (a stopped JACK server) never holds up the program: it keeps a view of the output
// ports there are, tells its listener when that view changes, and connects to the port it is
// asked for.
class MidiService {
public:
    struct View {
        bool answered = false;           // the service has been asked once, either way
        bool up = false;                 // the service is there (a port may still be missing)
        std::vector<std::string> ports;  // in the service's order
        std::string problem;             // why there are none, when there are none
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        // The view changed, or a connection ended.
        virtual void serviceChanged(MidiService& service) = 0;
        virtual void serviceConnected(MidiService& service, const std::string& port,
                                      std::shared_ptr<machine::midi::MidiLink> link) = 0;
    };

    explicit MidiService(std::string name);
    virtual ~MidiService();
    MidiService(const MidiService&) = delete;
    MidiService& operator=(const MidiService&) = delete;

    // "ALSA", "JACK", "file".
    const std::string& name() const { return name_; }
    View view() const;
    // The port as the user knows it: "JACK output port 'synth:in'".
    virtual std::string describe(const std::string& port) const;
    // The port without the service's own numbering, for matching and for the window's title.
    virtual std::string shortName(const std::string& port) const { return port; }

    // Starts the thread; the listener must outlive stop().
    void start(Listener& listener);
    // Ends the thread, waiting for it at most `boundMs`. False when it is stuck in a call of a
    // service that does not answer: it is then left to end with the process, and the service,
    // which it still uses, must be left alive.
    bool stop(int boundMs);

    // Asks for a connection to `port` (empty for none); the thread makes it and tells the
    // listener. Asking again for the port already connected does nothing.
    void want(const std::string& port);
    // The link to the connected port refused a message: the thread looks at the port again.
    void linkRefused();

protected:
    // What the thread does, until stopping() is true. In between it waits in poll(), with
    // wakeFd() among what it waits for.
    virtual void run() = 0;

    bool stopping() const;
    // Wakes the thread from any thread, also from a service's own callbacks; a want, a refusal
    // and stop() wake it too.
    void wake();
    // Becomes readable when the thread is woken; drainWakes() empties it again.
    int wakeFd() const;
    void drainWakes();

    // The thread's view of things; each change is told to the listener.
    void publish(View view);
    void connected(const std::string& port, std::shared_ptr<machine::midi::MidiLink> link);
    void tellChanged();

    // What the thread has been asked for, and takes to be done.
    std::string wanted() const;
    bool takeLinkRefused();

private:
    struct Shared;

    std::string name_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace host
