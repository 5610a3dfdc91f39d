#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/follow/announcer.h"
#include "host/follow/midi_choice.h"
#include "host/follow/midi_port.h"
#include "machine/midi/midi_output.h"

namespace host {

// Where MIDI goes, decided in one place for every source on the desktop and in the browser: which
// port the choice names (the same rule at start and after), when it has gone, when to attach
// again, what to send again, and every line the user reads about it. It remembers the last Program
// Change of each channel as it passes, and sends them all again, in channel order and before
// anything new, whenever a port is attached or the user asks. What is particular to a source (how
// its ports are named, whether a refusal lets its port go, whether it takes its one port whatever
// the choice names, how it is waited for) is a fact of its SourceInfo, not a branch here.
//
// It is fed events (from the sources, the program and the clock) and answers through its Actions,
// at once, on the caller's thread; it makes no system calls and holds no lock. Its owner calls it
// from one thread at a time.
class MidiFollower {
public:
    // What the follower has done to the sources and said to the user.
    class Actions {
    public:
        enum class Opened {
            kNow,    // the port is attached
            kLater,  // the source tells opened() or openFailed() when it knows
            kNot,    // it could not be: `problem` says why
        };
        struct OpenResult {
            Opened opened = Opened::kNow;
            std::string problem;
        };

        virtual ~Actions() = default;
        virtual OpenResult open(std::size_t source, const MidiPort& port) = 0;
        virtual void close(std::size_t source, const MidiPort& port) = 0;
        // Writes a whole message to the attached port without blocking; false when the port
        // took it not.
        virtual bool write(std::size_t source, const MidiPort& port,
                           std::span<const std::uint8_t> message) = 0;
        virtual void say(const std::string& line) = 0;
    };

    // A port of one source, as the user picked it.
    struct PortRef {
        std::size_t source = 0;
        std::string id;

        bool operator==(const PortRef&) const = default;
    };

    static constexpr int kChannels = 16;
    // How long a port that went is waited for before another is taken: a synth that restarts is
    // back within it, and a keyboard's input beside it is not flooded with Program Changes.
    static constexpr std::uint64_t kComeBackMs = 3000;
    // How long the ports' list must stay still after a burst of changes (an output going and
    // coming many times at once) before the follower acts on it: the first change of a quiet
    // list is acted on at once, and those that follow it closer than this are taken together.
    static constexpr std::uint64_t kSettleMs = 150;
    // The note each Program Change from the program is heard with, when auditioning: middle C,
    // velocity 100, for this long.
    static constexpr std::uint8_t kAuditionNote = 60;
    static constexpr std::uint8_t kAuditionVelocity = 100;
    static constexpr std::uint64_t kAuditionMs = 300;

    // A choice of none only watches: it attaches to nothing.
    MidiFollower(MidiChoice choice, std::vector<SourceInfo> sources, Actions& actions);

    // What a source tells. A port id names a port of that source.
    void listed(std::size_t source, SourceView view);
    void opened(std::size_t source, const std::string& portId);
    void openFailed(std::size_t source, const std::string& portId, const std::string& why);
    // The attached port's connection ended while its port may still be listed.
    void lost(std::size_t source, const std::string& portId, const std::string& why);
    // The source took no more of the messages it was given (its buffer is full).
    void refused(std::size_t source);
    // Someone else connected a port to ours: the programs are sent again for it.
    void peerConnected(std::size_t source, const std::string& peer);
    // The source's service has stopped running (`why`), or runs again.
    void notAnswering(std::size_t source, const std::string& why);
    void answeringAgain(std::size_t source);
    // The port is a terminal the source put in raw mode.
    void madeRaw(std::size_t source, const std::string& path);
    // The source's service lost a cycle (a JACK xrun): what was sent in it may not have gone
    // out, so every channel's program goes again, without a word. Sent twice, a Program Change
    // changes nothing.
    void xrun(std::size_t source);

    // From the program: a whole message. False when it did not go out now. While auditioning, a
    // Program Change that went out is followed by a short note on its channel.
    bool send(std::span<const std::uint8_t> message);
    // Each Program Change from the program is heard: its Note Off always follows, when its time
    // is up, and before the port it sounds on is let go, left or closed.
    void setAudition(bool on) { audition_ = on; }
    // Whether Program Changes go out with the MT-32's own numbers, so that a port that makes
    // sound and is not named like an MT-32 (a General MIDI synth, likely) is told of the map, once.
    void setMapSuggested(bool on);
    // What the line says of the map for the port attached now; "" for nothing.
    std::string mapHint() const;
    // From the user: every channel's program again.
    void resend();
    // The port the user picked, over the choice; none: the choice again.
    void pick(std::optional<PortRef> port);
    // The port the user picked on an earlier visit, by its id and name: picked again as soon as
    // its source lists it, by the id or else by the name, while the choice is the automatic one
    // and until the user picks.
    void pickAgain(PortRef port, std::string name);
    // The start is over: a choice that found no port says so from now on.
    void start();
    // The program is closing: nothing is attached or sent again, and nothing more said.
    void quit();

    // The clock, in milliseconds of any steady clock; call before the events of each wake.
    void tick(std::uint64_t nowMs);
    // When tick() next has something to do.
    std::optional<std::uint64_t> dueMs() const;

    // Attached, or every source has answered and there is nothing to wait for.
    bool settled() const;
    // What the user is shown: the port as the title names it.
    machine::midi::OutputState state() const;
    // Where the follower stands, for a line that shows it: its phase, and the port it asked for or
    // is attached to (none while waiting).
    enum class Stage { kWaiting, kOpening, kAttached, kStalled, kRefusing };
    Stage stage() const;
    std::optional<PortRef> port() const;
    // The port picked over the choice, by the user or again for them; none: the choice's.
    const std::optional<PortRef>& picked() const { return picked_; }
    // Changes each time state() does, and each time what a line shows of the follower does: its
    // phase, the ports listed, the pick, the word on the map.
    std::uint64_t stateVersion() const { return version_; }
    // The last program sent on channel 0-15 (MIDI's own count), or -1 for none yet.
    int program(int channel) const;
    // What each source has said of its ports, in the sources' order.
    const std::vector<SourceView>& views() const { return views_; }
    // The sources, in their order, and the choice it follows.
    const std::vector<SourceInfo>& sources() const { return sources_; }
    const MidiChoice& choice() const { return choice_; }
    // Added to a line that says no port fits the choice: where the user can name one.
    void setWaitingHint(std::string hint) { waitingHint_ = std::move(hint); }

private:
    // A port of a source that the follower has asked for, and the channels whose programs it
    // has not taken.
    struct Held {
        std::size_t source = 0;
        MidiPort port;
        std::bitset<kChannels> owed;
    };
    // The port that went, waited for by its id or name until `untilMs`.
    struct ComeBack {
        std::size_t source = 0;
        MidiPort port;
        std::uint64_t untilMs = 0;
    };
    // The phases, each with what only it has. Nothing is attached and none is asked for; after a
    // port could not be opened or stopped taking messages, nothing is tried before `retryAtMs`;
    // after the port in use went, no other is taken before `comeBack` is over.
    struct Waiting {
        std::optional<std::uint64_t> retryAtMs;
        std::optional<ComeBack> comeBack;
    };
    // The source was asked to open the port and tells when it knows.
    struct Opening {
        Held held;
    };
    struct Attached {
        Held held;
    };
    // Attached, but its service runs no more for now: what is sent waits there for it.
    struct Stalled {
        Held held;
    };
    // Attached, but it refused the last message it was given, and stays (refusalKeepsPort): what
    // it owes goes with the next message, and at `retryAtMs`.
    struct Refusing {
        Held held;
        std::optional<std::uint64_t> retryAtMs;
    };
    using Phase = std::variant<Waiting, Opening, Attached, Stalled, Refusing>;

    // The port asked for or attached, if any.
    Held* held();
    const Held* held() const;
    // The port attached, stalled or refusing as it may be; none while waiting or opening.
    Held* attached();
    const Held* attached() const;
    bool on(std::size_t source, const std::string& portId) const;
    bool attachedTo(std::size_t source) const;

    void reconsider();
    // Asks the source for `chosen`.
    void openPort(Held chosen);
    // The automatic choice's port is left for a better-ranked one that is there now.
    void moveToBetter();
    // The port in use has gone or been let go: it is waited for a while before another.
    void awaitComeBack(const Held& gone);
    bool cameBack(const ComeBack& awaited, const MidiPort& port) const;
    void attach(Held held);
    // Every remembered program is owed to the port.
    void oweAll(Held& held) const;
    // Writes each owed program in channel order; false when the port refused one, which is owed
    // still with those after it.
    bool replay(Held& held, std::size_t& sent);
    // Every channel again to the attached port; false when a write failed, which is dealt with.
    bool sendAllAgain(std::size_t& sent);
    // A write to the attached port failed.
    void writeFailed();
    // Tries a port that refused again: what it owes, then `message` (none: only what it owes).
    bool tryRefused(std::span<const std::uint8_t> message);
    // Lets the port go; nothing is tried before `retryAtMs`, if given.
    void dropPort(bool closeIt, std::optional<std::uint64_t> retryAtMs = std::nullopt);
    void remember(std::span<const std::uint8_t> message);
    // A note sounds on the channel of the attached port until `offAtMs`.
    void audition(std::size_t channel);
    // Ends the notes that sound now (those whose time is up, or every one), on the port that
    // they sound on while it is there.
    void silence(bool all);
    // Picks the port of an earlier visit if a source lists it now; whether it did.
    bool pickRemembered();
    bool allAnswered() const;
    // When the phase has something to do.
    std::optional<std::uint64_t> phaseDueMs() const;
    std::string describe(const Held& held) const;
    std::string waitingLine() const;
    void changed() { ++version_; }

    const MidiChoice choice_;
    const std::vector<SourceInfo> sources_;
    Actions& actions_;
    Announcer announcer_;
    std::vector<SourceView> views_;
    std::optional<PortRef> picked_;
    struct Remembered {
        PortRef port;
        std::string name;
    };
    std::optional<Remembered> remembered_;
    // The port last attached, whose return is "back on".
    struct LastOn {
        std::size_t source = 0;
        MidiPort port;
    };
    std::optional<LastOn> lastOn_;
    // When a source last listed its ports, and when a burst of listings is over.
    std::optional<std::uint64_t> lastListedMs_;
    std::optional<std::uint64_t> settleAtMs_;
    std::array<int, kChannels> programs_{};
    bool audition_ = false;
    bool mapSuggested_ = false;
    // The notes sounding, on the port attached when they began, each channel's until its time.
    struct Sounding {
        std::size_t source = 0;
        MidiPort port;
        std::uint64_t offAtMs = 0;
    };
    std::array<std::optional<Sounding>, kChannels> sounding_{};
    Phase phase_;
    std::uint64_t nowMs_ = 0;
    std::string waitingHint_;
    bool started_ = false;
    std::uint64_t version_ = 0;
};

}  // namespace host
