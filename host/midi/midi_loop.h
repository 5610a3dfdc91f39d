#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/follow/midi_choice.h"
#include "host/follow/midi_follower.h"
#include "host/follow/output_menu.h"
#include "host/midi/polled_source.h"
#include "host/midi/source_set.h"
#include "host/system/wake_pipe.h"
#include "machine/machine.h"
#include "machine/midi/midi_output.h"

namespace host {

// The desktop's MIDI output: the follower over its sources, both owned by one MIDI thread that
// waits on every source's descriptors and the follower's timer at once. The program's thread
// hands each message and request over (a queue and a wake) and reads back what the MIDI thread
// published of the follower's state; it never waits on anything a source does. The thread is
// ended and joined when the output goes.
class MidiLoop : public machine::midi::MidiOutput, private MidiFollower::Actions {
public:
    // How long, when the output goes, what was sent last is given to leave at most (a JACK
    // server that has stopped answering does not hold the program's end up for longer).
    static constexpr int kFinishBoundMs = 700;

    // `changed` is called, from the MIDI thread, after each change of state() (to wake the
    // display). Throws ResourceFailure when the thread or its wake-up pipe cannot be had.
    MidiLoop(const MidiChoice& choice, std::vector<std::unique_ptr<PolledSource>> sources,
             machine::Reporter report, std::function<void()> changed);
    ~MidiLoop() override;
    MidiLoop(const MidiLoop&) = delete;
    MidiLoop& operator=(const MidiLoop&) = delete;

    // Waits up to `boundMs` until the output is attached or every source has answered with
    // nothing to attach to; the start is over then, and what the follower says of it is said
    // (waited for a moment more: the MIDI thread, not a source, says it). When `closeAsked`
    // (looked at every few milliseconds) says the program is to close, the wait ends then, and
    // the output, closing already, says nothing of the start.
    void awaitStart(int boundMs, const std::function<bool()>& closeAsked = {});
    // Waits until the MIDI thread has carried out everything handed over so far.
    void awaitCarriedOut();
    // The output goes: the MIDI thread carries out what was handed over, gives what was sent
    // last until `deadline` (kFinishBoundMs at most) to leave, and ends. Destroying the output
    // does this with the longest wait, when it was not done before.
    void finish(std::chrono::steady_clock::time_point deadline);
    // Every channel's program again, as the user asks.
    void resend();
    // Added to the line that says no port fits the choice.
    void setWaitingHint(std::string hint);
    // Each Program Change from the program heard as a short note (see MidiFollower).
    void setAudition(bool on);
    // Whether a port that makes sound is told of the General MIDI map (see MidiFollower).
    void setMapSuggested(bool on);
    // The port the user picked over the choice; none: the choice again.
    void pick(std::optional<MidiFollower::PortRef> port);
    // What a window's line shows of the output, changing with menuVersion(); and how many
    // messages have gone out to a port so far.
    OutputMenu menu() const;
    std::uint64_t menuVersion() const;
    std::uint64_t messagesSent() const;

    // Taken: the MIDI thread sends it, after everything handed over before it.
    bool send(std::span<const std::uint8_t> message) override;
    std::uint64_t stateVersion() const override;
    machine::midi::OutputState state() const override;
    void closing() override;
    // From now on, lines said before the program starts wait for it, so that the program's
    // start banner comes first.
    void holdLinesUntilStarted();
    void started() override;

private:
    // What the program's thread hands over, in order.
    struct Request {
        enum class Kind { kSend, kResend, kStart, kQuit, kHint, kPick, kAudition, kMapSuggested };
        Kind kind;
        std::vector<std::uint8_t> message;          // kSend
        std::string hint;                           // kHint
        std::optional<MidiFollower::PortRef> port;  // kPick
        bool on = false;                            // kAudition, kMapSuggested
    };

    OpenResult open(std::size_t source, const MidiPort& port) override;
    void close(std::size_t source, const MidiPort& port) override;
    bool write(std::size_t source, const MidiPort& port,
               std::span<const std::uint8_t> message) override;
    void say(const std::string& line) override;

    void hand(Request request);
    void awaitCarriedOut(std::optional<std::chrono::steady_clock::time_point> deadline);
    void run();
    void carryOut(const Request& request);
    void tell(std::size_t source, const SourceEvent& event);
    // What the program's thread may read of the follower, after each wake that carried out
    // `carried` requests.
    void publish(std::size_t carried);

    machine::Reporter report_;
    std::function<void()> changed_;
    // The MIDI thread's own: nothing else touches them.
    SourceSet sources_;
    MidiFollower follower_;
    std::uint64_t written_ = 0;

    // Between the program's thread and the MIDI thread: the requests not yet carried out, what
    // was published of the follower, and the lines that wait for the program's start.
    mutable std::mutex handoverMutex_;
    std::condition_variable published_;
    std::vector<Request> requests_;
    std::uint64_t handed_ = 0;   // requests handed over so far
    std::uint64_t carried_ = 0;  // of them, carried out
    bool stopping_ = false;
    std::chrono::steady_clock::time_point finishBy_{};
    bool settled_ = false;
    std::uint64_t stateVersion_ = 0;
    machine::midi::OutputState state_;
    OutputMenu menu_;
    std::uint64_t menuVersion_ = 0;
    std::uint64_t messagesSent_ = 0;
    bool programStarted_ = true;
    std::vector<std::string> heldLines_;

    WakePipe wake_;
    std::thread thread_;
};

}  // namespace host
