/*
 * Keeps one MIDI output port in use and replays each channel's last program on it when it is
 * opened or may have missed messages. The state is one phase (waiting, opening, attached, stalled
 * or refusing), and the held port lives inside that phase. Events from the sources and the clock
 * change it: reconsider() and moveToBetter() choose a port, openPort() and attach() bring it into
 * use, and dropPort() goes back to waiting. send() records programs before it looks at the phase,
 * so a port that arrives later still gets them.
 */
#include "host/follow/midi_follower.h"

#include <algorithm>
#include <utility>

#include "host/follow/output_lines.h"
#include "host/follow/port_choice.h"
#include "host/follow/retry.h"
#include "machine/midi/message.h"
#include "machine/text/printable.h"

namespace host {

namespace {

using Topic = Announcer::Topic;

// Port names are quoted whole: they are the user's to recognise.

bool lists(const SourceView& view, const std::string& id) {
    return std::any_of(view.ports.begin(), view.ports.end(),
                       [&](const MidiPort& port) { return port.id == id; });
}

}  // namespace

// The announcer's callback captures this, so the object has to stay at its address. views_ is
// sized from the member sources_, as the parameter of that name has already been moved from.
MidiFollower::MidiFollower(MidiChoice choice, std::vector<SourceInfo> sources, Actions& actions)
    : choice_(std::move(choice)),
      sources_(std::move(sources)),
      actions_(actions),
      announcer_([this](const std::string& line) { actions_.say("MIDI: " + line); }),
      views_(sources_.size()) {
    // -1 marks a channel that has had no Program Change yet; such a channel is never replayed.
    programs_.fill(-1);
}

// The port of whichever phase has one, found by whether the phase type has a `held` member. A new
// phase type that names its port `held` is therefore covered without a change here. The pointer
// goes stale as soon as phase_ is assigned.
const MidiFollower::Held* MidiFollower::held() const {
    return std::visit(
        [](const auto& phase) -> const Held* {
            if constexpr (requires { phase.held; }) {
                return &phase.held;
            } else {
                return nullptr;
            }
        },
        phase_);
}

MidiFollower::Held* MidiFollower::held() { return const_cast<Held*>(std::as_const(*this).held()); }

// A port that messages may be written to: attached, stalled or refusing, but not one still being
// opened.
const MidiFollower::Held* MidiFollower::attached() const {
    return std::holds_alternative<Opening>(phase_) ? nullptr : held();
}

MidiFollower::Held* MidiFollower::attached() {
    return const_cast<Held*>(std::as_const(*this).attached());
}

bool MidiFollower::on(std::size_t source, const std::string& portId) const {
    const Held* h = held();
    return h && h->source == source && h->port.id == portId;
}

bool MidiFollower::attachedTo(std::size_t source) const {
    const Held* h = attached();
    return h && h->source == source;
}

bool MidiFollower::allAnswered() const {
    return std::all_of(views_.begin(), views_.end(),
                       [](const SourceView& view) { return view.answered; });
}

std::string MidiFollower::describe(const Held& held) const {
    return sources_[held.source].portWords + quotedName(held.port.name);
}

// A source's new list of ports replaces its old one. The held port is dropped first if it is no
// longer listed; then a port is chosen at once, or once the burst has settled.
void MidiFollower::listed(std::size_t source, SourceView view) {
    if (source >= views_.size()) return;
    // A listing close after another, once the start is over, is part of a burst: what to attach
    // is decided when the list has been still for a while, so that a port that went and came
    // back many times gets its channels once.
    const bool burst = started_ && lastListedMs_ && nowMs_ < *lastListedMs_ + kSettleMs;
    // Before start() this stays unset, so the listings that arrive while starting are never taken
    // for a burst and are acted on without delay.
    if (started_) lastListedMs_ = nowMs_;
    view.answered = true;
    views_[source] = std::move(view);
    changed();
    const SourceView& now = views_[source];
    if (const Held* h = held(); h && h->source == source && !lists(now, h->port.id)) {
        // A port lost while it was still being opened was never announced, so it goes without a
        // line and without a wait for its return.
        const bool wasAttached = attached() != nullptr;
        if (wasAttached) {
            announcer_.say(goneLine(
                describe(*h), now.up || now.problem.empty() ? "its port went away" : now.problem));
            // The line just said already tells that the output is gone, so the waiting line is not
            // said on top of it.
            announcer_.mark(Topic::kWaiting);
        }
        // A copy, because dropPort() moves the held port out of the phase and leaves h dangling.
        const Held gone = *h;
        dropPort(true);
        if (wasAttached) awaitComeBack(gone);
    }
    // Each further listing pushes the decision back by a whole kSettleMs, so it falls that long
    // after the last one, not the first. The first listing of a burst is still decided at once.
    if (burst || settleAtMs_) {
        settleAtMs_ = nowMs_ + kSettleMs;
        return;
    }
    // When the remembered port is found, pick() has already chosen and opened; choosing again here
    // would be redundant.
    if (pickRemembered()) return;
    reconsider();
    moveToBetter();
}

// The late answer to an open that returned kLater. An answer about a port no longer being opened
// is ignored, and one that comes after quit() has its port closed again.
void MidiFollower::opened(std::size_t source, const std::string& portId) {
    auto* opening = std::get_if<Opening>(&phase_);
    if (!opening || !on(source, portId)) return;
    if (announcer_.hushed()) {
        dropPort(true);
        return;
    }
    attach(std::move(opening->held));
    moveToBetter();
}

void MidiFollower::openFailed(std::size_t source, const std::string& portId,
                              const std::string& why) {
    const auto* opening = std::get_if<Opening>(&phase_);
    if (!opening || !on(source, portId)) return;
    // The reason is what the line is "about": the same failure at each retry is said once, while a
    // different reason is said anew.
    announcer_.sayOnce(Topic::kCannotOpen, cannotOpenLine(describe(opening->held), why), why);
    // Nothing was opened, so nothing is closed; the retry time keeps reconsider() from trying the
    // port again straight away.
    dropPort(false, nowMs_ + kRetryMs);
}

void MidiFollower::lost(std::size_t source, const std::string& portId, const std::string& why) {
    if (!on(source, portId)) return;
    const Held* h = attached();
    // A port lost while opening is closed and another choice is made at once; one that was in use
    // is first given time to come back.
    if (!h) {
        dropPort(true);
        reconsider();
        return;
    }
    announcer_.say(goneLine(describe(*h), why));
    announcer_.mark(Topic::kWaiting);
    const Held gone = *h;
    dropPort(true);
    awaitComeBack(gone);
    reconsider();
}

// For a source whose refusal gives up the port: it is closed, and both a retry time and a
// come-back limit are set. Until that limit only the same port is tried, at the retry time or
// later.
void MidiFollower::refused(std::size_t source) {
    if (!attachedTo(source)) return;
    announcer_.sayOnce(Topic::kStopped, stoppedLine(describe(*attached())));
    const Held gone = *attached();
    dropPort(true, nowMs_ + kRetryMs);
    awaitComeBack(gone);
}

// A program that has just connected to the port has heard none of the earlier Program Changes, so
// all of them are sent again.
void MidiFollower::peerConnected(std::size_t source, const std::string& peer) {
    if (!attachedTo(source) || announcer_.hushed()) return;
    std::size_t sent = 0;
    if (!sendAllAgain(sent)) return;
    announcer_.say(
        peerLine(describe(*attached()), machine::text::printable(peer, kShownNameLimit), sent));
}

// Only an attached port becomes stalled; one that is refusing keeps its own retry time. A stalled
// port stays held and is still written to, but state() reports it as not there.
void MidiFollower::notAnswering(std::size_t source, const std::string& why) {
    auto* now = std::get_if<Attached>(&phase_);
    if (!now || now->held.source != source) return;
    // The temporary takes the held port over before the assignment destroys the old phase, so
    // `now` must not be used after this line.
    phase_ = Stalled{std::move(now->held)};
    changed();
    announcer_.say(notAnsweringLine(describe(std::get<Stalled>(phase_).held), why));
}

void MidiFollower::answeringAgain(std::size_t source) {
    auto* stalled = std::get_if<Stalled>(&phase_);
    if (!stalled || stalled->held.source != source) return;
    phase_ = Attached{std::move(stalled->held)};
    changed();
    if (announcer_.hushed()) return;
    // What was sent while it stood still may not have gone out: every channel goes again.
    std::size_t sent = 0;
    if (!sendAllAgain(sent)) return;
    announcer_.say(attachedLine(true, describe(*attached()), sent));
}

void MidiFollower::madeRaw(std::size_t, const std::string& path) {
    announcer_.say(rawLine(quotedName(path)));
}

// Bytes may have been lost in an xrun, so every known program goes out again, without a line being
// said.
void MidiFollower::xrun(std::size_t source) {
    // A port that refused, or stands still, is sent all it owes when it takes messages again.
    const auto* now = std::get_if<Attached>(&phase_);
    if (!now || now->held.source != source || announcer_.hushed()) return;
    std::size_t sent = 0;
    sendAllAgain(sent);
}

// Writes one message to the port and returns whether it was taken. Even when it returns false, a
// Program Change has been remembered and goes out with the next replay.
bool MidiFollower::send(std::span<const std::uint8_t> message) {
    remember(message);
    Held* h = attached();
    if (!h) return false;
    // A refusing port gets what it owes before this message, so that a note does not sound with an
    // outdated program.
    if (std::holds_alternative<Refusing>(phase_)) return tryRefused(message);
    if (actions_.write(h->source, h->port, message)) {
        if (machine::midi::isProgramChange(message)) {
            // remember() has just marked this channel as owed; the write paid it. For the bytes
            // 0xC3 0x28 that is channel 3, program 40.
            h->owed[message[0] & 0x0F] = false;
            if (audition_ && !announcer_.hushed()) audition(message[0] & 0x0F);
        }
        return true;
    }
    writeFailed();
    return false;
}

void MidiFollower::resend() {
    if (!attached()) {
        announcer_.say("nothing to re-send to: waiting for MIDI output");
        return;
    }
    std::size_t sent = 0;
    if (!sendAllAgain(sent)) return;
    // The port has taken the whole replay, so it no longer counts as refusing and its pending
    // retry is dropped with the old phase.
    if (auto* refusing = std::get_if<Refusing>(&phase_)) {
        phase_ = Attached{std::move(refusing->held)};
        changed();
    }
    announcer_.say(resentLine(sent));
}

// The user's own pick, or with no value the return to the choice. Either way it ends the wish for
// a remembered port, since a later pick outranks it.
void MidiFollower::pick(std::optional<PortRef> port) {
    remembered_.reset();
    picked_ = std::move(port);
    changed();
    if (std::holds_alternative<Waiting>(phase_)) {
        announcer_.forget(Topic::kWaiting);
        // A fresh Waiting has no retry time and no port to wait for, either of which could hold
        // the new pick up.
        phase_ = Waiting{};
        changed();
        reconsider();
        return;
    }
    // Back to the choice: the port there is stays, unless a better one is there.
    if (!picked_) {
        moveToBetter();
        return;
    }
    // The picked port is already in use or being opened; dropping it would only interrupt it.
    if (on(picked_->source, picked_->id)) return;
    if (const Held* h = attached()) announcer_.say(leftLine(describe(*h)));
    dropPort(true);
    // Forgotten so that the waiting line can be said about the new pick if it is not there.
    announcer_.forget(Topic::kWaiting);
    reconsider();
}

// Asks for a port from an earlier run or choice by id and name. If it is not listed yet, it stays
// in remembered_ and is looked for again as listings come in.
void MidiFollower::pickAgain(PortRef port, std::string name) {
    remembered_ = Remembered{std::move(port), std::move(name)};
    pickRemembered();
}

// Returns true once it has handed the port to pick(), which clears remembered_. It gives way to a
// port already picked, and to any choice other than the automatic one.
bool MidiFollower::pickRemembered() {
    if (!remembered_ || picked_ || announcer_.hushed()) return false;
    if (choice_.kind != MidiChoice::Kind::kDefault) return false;
    const std::size_t source = remembered_->port.source;
    if (source >= views_.size()) return false;
    const std::vector<MidiPort>& ports = views_[source].ports;
    auto found = std::find_if(ports.begin(), ports.end(), [&](const MidiPort& port) {
        return port.id == remembered_->port.id;
    });
    // The id is tried first and the name second, within the same source; where several ports share
    // the name, the first listed is taken.
    if (found == ports.end()) {
        found = std::find_if(ports.begin(), ports.end(),
                             [&](const MidiPort& port) { return port.name == remembered_->name; });
    }
    if (found == ports.end()) return false;
    pick(PortRef{source, found->id});
    return true;
}

// Ends the wait for every source to answer: from here on, the ports known so far are enough to
// choose from.
void MidiFollower::start() {
    started_ = true;
    reconsider();
    const auto* waiting = std::get_if<Waiting>(&phase_);
    // With a retry time set, the failed open has already said what is wrong, so no waiting line
    // follows it.
    if (waiting && !waiting->retryAtMs) announcer_.sayOnce(Topic::kWaiting, waitingLine());
}

// The port stays attached, so messages sent afterwards still go out. Lines, new openings and
// audition notes stop.
void MidiFollower::quit() {
    silence(true);
    announcer_.hush();
}

void MidiFollower::setMapSuggested(bool on) {
    mapSuggested_ = on;
    changed();
    // Checked for hush here because sayOnce() would mark the topic as said even though the line
    // was swallowed.
    if (const std::string hint = mapHint(); !hint.empty() && !announcer_.hushed()) {
        announcer_.sayOnce(Topic::kMapHint, hint);
    }
}

// Empty unless a map is suggested and the port in use is a synth that does not rank 0.
std::string MidiFollower::mapHint() const {
    const Held* h = attached();
    if (!mapSuggested_ || !h || h->port.kind != PortKind::kSynth) return {};
    if (automaticRank(h->port) == 0) return {};  // named like an MT-32
    return mapHintLine(describe(*h));
}

// Plays a short note on a channel whose program has just changed. An earlier note there is ended
// first, so at most one audition note sounds per channel; on channel 3 that is 0x83 for the end
// and 0x93 for the start.
void MidiFollower::audition(std::size_t channel) {
    Held* h = attached();
    if (!h) return;
    const auto status = static_cast<std::uint8_t>(channel);
    if (sounding_[channel]) {
        const std::uint8_t off[] = {static_cast<std::uint8_t>(0x80 | status), kAuditionNote, 0};
        actions_.write(h->source, h->port, off);
    }
    const std::uint8_t on[] = {static_cast<std::uint8_t>(0x90 | status), kAuditionNote,
                               kAuditionVelocity};
    // A refusal here does not change the phase: the note is not recorded, so no note-off is sent
    // for it later.
    if (!actions_.write(h->source, h->port, on)) {
        sounding_[channel].reset();
        return;
    }
    sounding_[channel] = Sounding{h->source, h->port, nowMs_ + kAuditionMs};
}

// Ends the audition notes that are due, or all of them. Note-offs are best effort, and a note is
// forgotten whether or not its write was taken.
void MidiFollower::silence(bool all) {
    const Held* h = attached();
    for (std::size_t channel = 0; channel < sounding_.size(); ++channel) {
        auto& note = sounding_[channel];
        if (!note || (!all && nowMs_ < note->offAtMs)) continue;
        // A port that has gone takes its notes with it.
        if (h && h->source == note->source && h->port.id == note->port.id) {
            const std::uint8_t off[] = {static_cast<std::uint8_t>(0x80 | channel), kAuditionNote,
                                        0};
            actions_.write(h->source, h->port, off);
        }
        note.reset();
    }
}

// Moves the clock and does what has fallen due. Every deadline set by the other methods counts
// from the time last given here, so the caller should tick no later than dueMs().
void MidiFollower::tick(std::uint64_t nowMs) {
    nowMs_ = nowMs;
    silence(false);
    if (settleAtMs_ && nowMs_ >= *settleAtMs_) {
        // Cleared before choosing, because reconsider() does nothing while a settling time is set.
        settleAtMs_.reset();
        if (!pickRemembered()) {
            reconsider();
            moveToBetter();
        }
    }
    if (auto* waiting = std::get_if<Waiting>(&phase_)) {
        bool due = false;
        if (waiting->retryAtMs && nowMs_ >= *waiting->retryAtMs) {
            // Cleared first for the same reason: a retry time still set would make reconsider()
            // return.
            waiting->retryAtMs.reset();
            due = true;
        }
        if (waiting->comeBack && nowMs_ >= waiting->comeBack->untilMs) {
            // The port has not come back in time, so from now on any port that suits the choice
            // may be taken.
            waiting->comeBack.reset();
            due = true;
        }
        if (due) reconsider();
    } else if (auto* refusing = std::get_if<Refusing>(&phase_)) {
        if (refusing->retryAtMs && nowMs_ >= *refusing->retryAtMs) {
            refusing->retryAtMs.reset();
            // An empty message: only the owed programs are tried.
            if (!announcer_.hushed()) tryRefused({});
        }
    }
}

// The earliest of the phase's deadline, the settling time and the ends of the audition notes, or
// nothing when no tick is needed.
std::optional<std::uint64_t> MidiFollower::dueMs() const {
    std::optional<std::uint64_t> due = phaseDueMs();
    if (settleAtMs_ && (!due || *settleAtMs_ < *due)) due = settleAtMs_;
    for (const auto& note : sounding_) {
        if (note && (!due || note->offAtMs < *due)) due = note->offAtMs;
    }
    return due;
}

std::optional<std::uint64_t> MidiFollower::phaseDueMs() const {
    if (const auto* waiting = std::get_if<Waiting>(&phase_)) {
        std::optional<std::uint64_t> due = waiting->retryAtMs;
        if (waiting->comeBack && (!due || waiting->comeBack->untilMs < *due)) {
            due = waiting->comeBack->untilMs;
        }
        return due;
    }
    if (const auto* refusing = std::get_if<Refusing>(&phase_)) return refusing->retryAtMs;
    return std::nullopt;
}

// Whether the start need wait no longer: a port is held and open, or every source has answered and
// none is being opened.
bool MidiFollower::settled() const {
    if (std::holds_alternative<Opening>(phase_)) return false;
    return held() || allAnswered();
}

// A refusing port still counts as there, whereas an opening or stalled one is reported as waiting.
machine::midi::OutputState MidiFollower::state() const {
    const Held* h = held();
    if (!h || std::holds_alternative<Opening>(phase_) || std::holds_alternative<Stalled>(phase_)) {
        return {false, {}, "waiting for MIDI output"};
    }
    std::string name =
        sources_[h->source].namesEndInAnAddress ? matchableName(h->port.name) : h->port.name;
    // A window's title is UTF-8 whatever the locale (SDL gives it to X so): a name is itself
    // there even where stderr escapes it.
    std::string title = machine::text::printable(name, machine::text::kPrintableLimit,
                                                 machine::text::Charset::kUtf8);
    return {true, std::move(name), std::move(title)};
}

MidiFollower::Stage MidiFollower::stage() const {
    if (std::holds_alternative<Opening>(phase_)) return Stage::kOpening;
    if (std::holds_alternative<Attached>(phase_)) return Stage::kAttached;
    if (std::holds_alternative<Stalled>(phase_)) return Stage::kStalled;
    if (std::holds_alternative<Refusing>(phase_)) return Stage::kRefusing;
    return Stage::kWaiting;
}

std::optional<MidiFollower::PortRef> MidiFollower::port() const {
    const Held* h = held();
    if (!h) return std::nullopt;
    return PortRef{h->source, h->port.id};
}

int MidiFollower::program(int channel) const {
    return channel >= 0 && channel < kChannels ? programs_[static_cast<std::size_t>(channel)] : -1;
}

// Decides while nothing is attached or on its way: at start once every source has answered (so
// that an exact name on a source that answers late still beats a substring on one that answered
// first), and after it as soon as a port fits.
void MidiFollower::reconsider() {
    const auto* waiting = std::get_if<Waiting>(&phase_);
    // Each of these means not now: the program is closing, a port is already held, a failed one is
    // not due yet, or the list is still settling.
    if (announcer_.hushed() || !waiting || waiting->retryAtMs || settleAtMs_) return;
    if (choice_.kind == MidiChoice::Kind::kNone) return;
    if (!started_ && !allAnswered()) return;

    std::optional<Held> chosen;
    // A pick by the user overrides the wait for the port that went.
    if (waiting->comeBack && !picked_) {
        // Only the port that went, until it has had time to come back.
        const ComeBack& awaited = *waiting->comeBack;
        for (const MidiPort& port : views_[awaited.source].ports) {
            if (!chosen && cameBack(awaited, port)) chosen = Held{awaited.source, port, {}};
        }
        // Returns without a waiting line: the loss has already been said, and tick() comes back
        // here when the time is up.
        if (!chosen) return;
    } else if (picked_) {
        if (picked_->source < views_.size()) {
            for (const MidiPort& port : views_[picked_->source].ports) {
                if (port.id == picked_->id) chosen = Held{picked_->source, port, {}};
            }
        }
    } else {
        // A source whose one port is taken whatever it is named offers it first; the choice
        // chooses among the others' ports.
        for (std::size_t source = 0; source < views_.size() && !chosen; ++source) {
            if (sources_[source].takesItsOnePort && !views_[source].ports.empty()) {
                chosen = Held{source, views_[source].ports.front(), {}};
            }
        }
        if (!chosen) {
            // The ports of all sources are put in one list, and the same index finds both the port
            // and the source it came from.
            const ListedPorts listed = listedPorts(views_);
            if (const auto index = choosePort(listed.ports, choice_)) {
                chosen = Held{listed.sources[*index], listed.ports[*index], {}};
            }
        }
    }
    if (!chosen) {
        // Said only when every source has answered, so that the line does not call ports missing
        // that may yet be listed.
        if (started_ && allAnswered()) announcer_.sayOnce(Topic::kWaiting, waitingLine());
        return;
    }
    openPort(std::move(*chosen));
}

void MidiFollower::openPort(Held chosen) {
    // The phase has to be Opening before open() is called, since openFailed() ignores a port that
    // is not being opened. `chosen` is copied, as it is still needed for the outcome below.
    phase_ = Opening{chosen};
    changed();
    const Actions::OpenResult result = actions_.open(chosen.source, chosen.port);
    switch (result.opened) {
        case Actions::Opened::kNow: attach(std::move(chosen)); break;
        case Actions::Opened::kLater: break;
        case Actions::Opened::kNot:
            openFailed(chosen.source, chosen.port.id, result.problem);
            break;
    }
}

// Only the automatic choice moves, and only for a port ranked better than the one in use (a
// synth started after a keyboard's input was taken, say): a port the user named or picked is
// never left for another.
void MidiFollower::moveToBetter() {
    if (choice_.kind != MidiChoice::Kind::kDefault || picked_ || announcer_.hushed()) return;
    const Held* h = attached();
    if (!h || sources_[h->source].takesItsOnePort) return;
    const ListedPorts listed = listedPorts(views_);
    const auto index = choosePort(listed.ports, choice_);
    if (!index) return;
    const std::optional<int> better = automaticRank(listed.ports[*index]);
    const std::optional<int> now = automaticRank(h->port);
    // A lower rank is better, and a tie stays put: from rank 2 to 1 it moves, from 1 to 1 it does
    // not. A port in use without a rank gives way to any that has one.
    if (!better || (now && *now <= *better)) return;
    // Copied before dropPort(), after which h no longer points to anything.
    Held next{listed.sources[*index], listed.ports[*index], {}};
    dropPort(true);
    openPort(std::move(next));
}

// Must follow dropPort(): std::get throws unless the phase is Waiting.
void MidiFollower::awaitComeBack(const Held& gone) {
    auto& waiting = std::get<Waiting>(phase_);
    waiting.comeBack = ComeBack{gone.source, gone.port, nowMs_ + kComeBackMs};
}

// A port that came back may have a new id (an ALSA client's number) under the same name.
bool MidiFollower::cameBack(const ComeBack& awaited, const MidiPort& port) const {
    return port.id == awaited.port.id ||
           matchableName(port.name) == matchableName(awaited.port.name);
}

// Puts a newly opened port into use: its programs go first, then the line about it, which differs
// for the first port, the same one back, and another one.
void MidiFollower::attach(Held held) {
    phase_ = Attached{std::move(held)};
    changed();
    std::size_t sent = 0;
    // When the replay fails, writeFailed() has already changed the phase and said so; the port is
    // not announced, nor recorded as the last one used.
    if (!sendAllAgain(sent)) return;
    const Held& now = *attached();
    const bool sameAsBefore = lastOn_ && lastOn_->source == now.source &&
                              (lastOn_->port.id == now.port.id ||
                               matchableName(lastOn_->port.name) == matchableName(now.port.name));
    if (!announcer_.said(Topic::kOpened)) {
        announcer_.say(attachedLine(false, describe(now), sent));
    } else if (sameAsBefore) {
        announcer_.say(attachedLine(true, describe(now), sent));
    } else {
        announcer_.say(movedLine(describe(now), sent));
    }
    lastOn_ = LastOn{now.source, now.port};
    announcer_.mark(Topic::kOpened);
    if (const std::string hint = mapHint(); !hint.empty()) {
        announcer_.sayOnce(Topic::kMapHint, hint);
    }
    // The output works again, so the next wait, stop or failed open is news and may be said once
    // more.
    announcer_.forget(Topic::kWaiting);
    announcer_.forget(Topic::kStopped);
    announcer_.forget(Topic::kCannotOpen);
}

void MidiFollower::oweAll(Held& held) const {
    for (std::size_t channel = 0; channel < programs_.size(); ++channel) {
        held.owed[channel] = programs_[channel] >= 0;
    }
}

// Sends the owed programs in channel order and clears each as it is taken. A refusal stops it
// there, so the next call carries on with that channel and does not repeat the earlier ones.
bool MidiFollower::replay(Held& held, std::size_t& sent) {
    for (std::size_t channel = 0; channel < programs_.size(); ++channel) {
        if (!held.owed[channel]) continue;
        const std::uint8_t message[] = {
            static_cast<std::uint8_t>(machine::midi::kProgramChange | channel),
            static_cast<std::uint8_t>(programs_[channel])};
        if (!actions_.write(held.source, held.port, message)) return false;
        held.owed[channel] = false;
        ++sent;
    }
    return true;
}

// Needs an attached port. On false the phase may have changed and the port may be gone, so callers
// return without touching it.
bool MidiFollower::sendAllAgain(std::size_t& sent) {
    Held& h = *attached();
    oweAll(h);
    if (replay(h, sent)) return true;
    writeFailed();
    return false;
}

// A port that stays after a refusal is tried again, what it has not taken going first.
void MidiFollower::writeFailed() {
    Held& h = *attached();
    if (!sources_[h.source].refusalKeepsPort) {
        refused(h.source);
        return;
    }
    // A further refusal only moves the retry time; the line was said when the port first refused.
    if (auto* refusing = std::get_if<Refusing>(&phase_)) {
        refusing->retryAtMs = nowMs_ + kRetryMs;
        return;
    }
    announcer_.say(refusedLine(describe(h)));
    phase_ = Refusing{std::move(h), nowMs_ + kRetryMs};
    changed();
}

// Tries a refusing port again: first what it owes, then `message`. Once everything is taken the
// port is attached again; otherwise the retry time moves on.
bool MidiFollower::tryRefused(std::span<const std::uint8_t> message) {
    auto& refusing = std::get<Refusing>(phase_);
    Held& h = refusing.held;
    const bool program = machine::midi::isProgramChange(message);
    std::size_t sent = 0;
    if (!replay(h, sent) ||
        (!message.empty() && !program && !actions_.write(h.source, h.port, message))) {
        refusing.retryAtMs = nowMs_ + kRetryMs;
        return false;
    }
    phase_ = Attached{std::move(h)};
    changed();
    // The new Program Change is not counted as sent again: with channels 0 and 2 owed and a new
    // one on channel 5, replay() sends three and the line says two.
    announcer_.say(attachedLine(true, describe(*attached()), sent - (program ? 1 : 0)));
    return true;
}

// Needs a held port. Audition notes are ended first, while the port can still be written to; the
// phase is already Waiting when close() is called.
void MidiFollower::dropPort(bool closeIt, std::optional<std::uint64_t> retryAtMs) {
    silence(true);
    Held h = std::move(*held());
    phase_ = Waiting{retryAtMs, std::nullopt};
    changed();
    if (closeIt) actions_.close(h.source, h.port);
}

void MidiFollower::remember(std::span<const std::uint8_t> message) {
    if (!machine::midi::isProgramChange(message)) return;
    const std::size_t channel = message[0] & 0x0F;
    programs_[channel] = message[1] & 0x7F;
    // Marked on a port still being opened as well, though attach() then works out afresh what is
    // owed.
    if (Held* h = held()) h->owed[channel] = true;
}

std::string MidiFollower::waitingLine() const {
    // With a file as the output there is one path to wait for, so its problem is told in place of
    // a list of ports.
    if (!views_.empty() && sources_.front().waiting == SourceInfo::Waiting::kForItsPath) {
        const SourceView& view = views_.front();
        return "cannot write " + quotedName(choice_.value) + ": " +
               (view.answered ? view.problem : std::string("not answering")) + "; waiting for it";
    }
    std::string list;
    for (std::size_t source = 0; source < views_.size(); ++source) {
        const SourceView& view = views_[source];
        if (!list.empty()) list += "; ";
        list += std::string(sourceName(sources_[source].kind)) + ": ";
        if (!view.answered) {
            list += kNotAnsweringWords;
        } else if (view.ports.empty()) {
            list += kNoOutputPortsWords;
            if (!view.problem.empty()) list += " (" + view.problem + ")";
        }
        for (std::size_t i = 0; i < view.ports.size(); ++i) {
            list += (i ? ", " : "") + quotedName(view.ports[i].name);
        }
    }
    return missingLine(choice_) + "; " + list + "; waiting for one" + waitingHint_;
}

}  // namespace host
