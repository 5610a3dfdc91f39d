#include "host/follow/midi_follower.h"

#include <algorithm>
#include <utility>

#include "host/follow/output_lines.h"
#include "host/follow/port_choice.h"
#include "machine/midi/message.h"
#include "machine/text/printable.h"

namespace host {

namespace {

// Port names are quoted whole: they are the user's to recognise.
constexpr std::size_t kNameLimit = 256;

std::string quoted(const std::string& name) {
    return "'" + machine::text::printable(name, kNameLimit) + "'";
}

bool isProgramChange(std::span<const std::uint8_t> message) {
    return message.size() == 2 && (message[0] & 0xF0) == machine::midi::kProgramChange;
}

bool lists(const SourceView& view, const std::string& id) {
    return std::any_of(view.ports.begin(), view.ports.end(),
                       [&](const MidiPort& port) { return port.id == id; });
}

}  // namespace

MidiFollower::MidiFollower(MidiChoice choice, std::vector<SourceInfo> sources, Actions& actions)
    : choice_(std::move(choice)),
      sources_(std::move(sources)),
      actions_(actions),
      views_(sources_.size()) {
    programs_.fill(-1);
}

bool MidiFollower::on(std::size_t source, const std::string& portId) const {
    return phase_ != Phase::kWaiting && source_ == source && port_.id == portId;
}

bool MidiFollower::allAnswered() const {
    return std::all_of(views_.begin(), views_.end(),
                       [](const SourceView& view) { return view.answered; });
}

std::string MidiFollower::describe(std::size_t source, const MidiPort& port) const {
    const SourceInfo& info = sources_[source];
    if (info.kind == SourceInfo::Kind::kFile) return quoted(port.name);
    if (info.kind == SourceInfo::Kind::kWebMidi) return "Web MIDI output " + quoted(port.name);
    return std::string(info.virtualPort ? "virtual " : "") + sourceName(info.kind) +
           " output port " + quoted(port.name);
}

void MidiFollower::say(const std::string& line) { actions_.say("MIDI: " + line); }

void MidiFollower::listed(std::size_t source, SourceView view) {
    if (source >= views_.size()) return;
    view.answered = true;
    views_[source] = std::move(view);
    const SourceView& now = views_[source];
    if (phase_ != Phase::kWaiting && source_ == source && !lists(now, port_.id)) {
        if (phase_ == Phase::kAttached && !quitting_) {
            say(goneLine(describe(source_, port_),
                         now.up || now.problem.empty() ? "its port went away" : now.problem));
            saidWaiting_ = true;
        }
        dropPort(true);
    }
    reconsider();
}

void MidiFollower::opened(std::size_t source, const std::string& portId) {
    if (phase_ != Phase::kAttaching || !on(source, portId)) return;
    if (quitting_) {
        dropPort(true);
        return;
    }
    attachNow();
}

void MidiFollower::openFailed(std::size_t source, const std::string& portId,
                              const std::string& why) {
    if (phase_ != Phase::kAttaching || !on(source, portId)) return;
    if (!quitting_ && why != failedWith_) say(cannotOpenLine(describe(source_, port_), why));
    failedWith_ = why;
    dropPort(false);
    retryLater();
}

void MidiFollower::lost(std::size_t source, const std::string& portId, const std::string& why) {
    if (!on(source, portId)) return;
    if (phase_ == Phase::kAttached && !quitting_) {
        say(goneLine(describe(source_, port_), why));
        saidWaiting_ = true;
    }
    dropPort(true);
    reconsider();
}

void MidiFollower::refused(std::size_t source) {
    if (phase_ != Phase::kAttached || source_ != source) return;
    if (!saidStopped_ && !quitting_) say(stoppedLine(describe(source_, port_)));
    saidStopped_ = true;
    dropPort(true);
    retryLater();
}

void MidiFollower::peerConnected(std::size_t source, const std::string& peer) {
    if (phase_ != Phase::kAttached || source_ != source || quitting_) return;
    std::size_t sent = 0;
    oweAll();
    if (!replay(sent)) {
        writeFailed();
        return;
    }
    say(peerLine(describe(source_, port_), machine::text::printable(peer, kNameLimit), sent));
}

void MidiFollower::notAnswering(std::size_t source, const std::string& why) {
    if (phase_ != Phase::kAttached || source_ != source || stalled_) return;
    stalled_ = true;
    changed();
    if (!quitting_) say(notAnsweringLine(describe(source_, port_), why));
}

void MidiFollower::answeringAgain(std::size_t source) {
    if (phase_ != Phase::kAttached || source_ != source || !stalled_) return;
    stalled_ = false;
    changed();
    if (quitting_) return;
    // What was sent while it stood still may not have gone out: every channel goes again.
    std::size_t sent = 0;
    oweAll();
    if (!replay(sent)) {
        writeFailed();
        return;
    }
    say(attachedLine(true, describe(source_, port_), sent));
}

void MidiFollower::xrun(std::size_t source) {
    // A port that refused, or stands still, is sent everything it owes when it takes messages
    // again.
    if (phase_ != Phase::kAttached || source_ != source || quitting_ || stalled_ || refusing_) {
        return;
    }
    std::size_t sent = 0;
    oweAll();
    if (!replay(sent)) writeFailed();
}

void MidiFollower::madeRaw(std::size_t, const std::string& path) { say(rawLine(quoted(path))); }

bool MidiFollower::send(std::span<const std::uint8_t> message) {
    remember(message);
    if (phase_ != Phase::kAttached) return false;
    if (refusing_) return tryRefused(message);
    if (actions_.write(source_, port_, message)) {
        if (isProgramChange(message)) owed_[message[0] & 0x0F] = false;
        return true;
    }
    writeFailed();
    return false;
}

void MidiFollower::resend() {
    if (phase_ != Phase::kAttached) {
        say("nothing to re-send to: waiting for MIDI output");
        return;
    }
    std::size_t sent = 0;
    oweAll();
    if (!replay(sent)) {
        writeFailed();
        return;
    }
    say(resentLine(sent));
}

void MidiFollower::pick(std::optional<PortRef> port) {
    picked_ = std::move(port);
    if (phase_ == Phase::kWaiting) {
        saidWaiting_ = false;
        retryAtMs_.reset();
        reconsider();
        return;
    }
    // Back to the choice: the port there is stays.
    if (!picked_ || on(picked_->source, picked_->id)) return;
    if (phase_ == Phase::kAttached && !quitting_) say(leftLine(describe(source_, port_)));
    dropPort(true);
    saidWaiting_ = false;
    retryAtMs_.reset();
    reconsider();
}

void MidiFollower::start() {
    started_ = true;
    reconsider();
    if (phase_ == Phase::kWaiting && !saidWaiting_ && !retryAtMs_ && !quitting_) {
        say(waitingLine());
        saidWaiting_ = true;
    }
}

void MidiFollower::quit() { quitting_ = true; }

void MidiFollower::tick(std::uint64_t nowMs) {
    nowMs_ = nowMs;
    if (retryAtMs_ && nowMs_ >= *retryAtMs_) {
        retryAtMs_.reset();
        if (refusing_) {
            if (!quitting_) tryRefused({});
        } else {
            reconsider();
        }
    }
}

std::optional<std::uint64_t> MidiFollower::dueMs() const { return retryAtMs_; }

bool MidiFollower::settled() const {
    return phase_ == Phase::kAttached || (phase_ == Phase::kWaiting && allAnswered());
}

machine::midi::OutputState MidiFollower::state() const {
    const bool attached = phase_ == Phase::kAttached && !stalled_;
    if (!attached) return {false, {}};
    return {true, sources_[source_].kind == SourceInfo::Kind::kAlsa ? matchableName(port_.name)
                                                                    : port_.name};
}

int MidiFollower::program(int channel) const {
    return channel >= 0 && channel < kChannels ? programs_[static_cast<std::size_t>(channel)] : -1;
}

// Decides while nothing is attached or on its way: at start once every source has answered (so
// that an exact name on a source that answers late still beats a substring on one that answered
// first), and after it as soon as a port fits.
void MidiFollower::reconsider() {
    if (quitting_ || phase_ != Phase::kWaiting || retryAtMs_) return;
    if (choice_.kind == MidiChoice::Kind::kNone) return;
    if (!started_ && !allAnswered()) return;

    std::optional<std::pair<std::size_t, MidiPort>> chosen;
    if (picked_) {
        if (picked_->source < views_.size()) {
            for (const MidiPort& port : views_[picked_->source].ports) {
                if (port.id == picked_->id) chosen.emplace(picked_->source, port);
            }
        }
    } else {
        std::vector<MidiPort> ports;
        std::vector<std::pair<std::size_t, const MidiPort*>> owners;
        for (std::size_t source = 0; source < views_.size(); ++source) {
            for (const MidiPort& port : views_[source].ports) {
                ports.push_back(port);
                owners.emplace_back(source, &port);
            }
        }
        std::optional<std::size_t> index;
        if (choice_.kind == MidiChoice::Kind::kFile || choice_.kind == MidiChoice::Kind::kVirtual) {
            if (!ports.empty()) index = 0;
        } else {
            index = choosePort(ports, choice_);
        }
        if (index) chosen.emplace(owners[*index].first, *owners[*index].second);
    }
    if (!chosen) {
        if (started_ && allAnswered() && !saidWaiting_) {
            say(waitingLine());
            saidWaiting_ = true;
        }
        return;
    }
    phase_ = Phase::kAttaching;
    source_ = chosen->first;
    port_ = chosen->second;
    const Actions::OpenResult result = actions_.open(source_, port_);
    switch (result.opened) {
        case Actions::Opened::kNow: attachNow(); break;
        case Actions::Opened::kLater: break;
        case Actions::Opened::kNot: openFailed(source_, port_.id, result.problem); break;
    }
}

void MidiFollower::attachNow() {
    std::size_t sent = 0;
    phase_ = Phase::kAttached;
    stalled_ = false;
    changed();
    oweAll();
    if (!replay(sent)) {
        writeFailed();
        return;
    }
    say(attachedLine(everAttached_, describe(source_, port_), sent));
    everAttached_ = true;
    saidWaiting_ = false;
    saidStopped_ = false;
    failedWith_.clear();
}

void MidiFollower::oweAll() {
    for (std::size_t channel = 0; channel < programs_.size(); ++channel) {
        owed_[channel] = programs_[channel] >= 0;
    }
}

bool MidiFollower::replay(std::size_t& sent) {
    for (std::size_t channel = 0; channel < programs_.size(); ++channel) {
        if (!owed_[channel]) continue;
        const std::uint8_t message[] = {
            static_cast<std::uint8_t>(machine::midi::kProgramChange | channel),
            static_cast<std::uint8_t>(programs_[channel])};
        if (!actions_.write(source_, port_, message)) return false;
        owed_[channel] = false;
        ++sent;
    }
    return true;
}

// A port that stays after a refusal is tried again, what it has not taken going first.
void MidiFollower::writeFailed() {
    if (!sources_[source_].refusalKeepsPort) {
        refused(source_);
        return;
    }
    if (!refusing_ && !quitting_) say(refusedLine(describe(source_, port_)));
    refusing_ = true;
    retryLater();
}

bool MidiFollower::tryRefused(std::span<const std::uint8_t> message) {
    const bool program = isProgramChange(message);
    std::size_t sent = 0;
    if (!replay(sent) ||
        (!message.empty() && !program && !actions_.write(source_, port_, message))) {
        retryLater();
        return false;
    }
    refusing_ = false;
    retryAtMs_.reset();
    if (!quitting_) say(attachedLine(true, describe(source_, port_), sent - (program ? 1 : 0)));
    return true;
}

void MidiFollower::dropPort(bool closeIt) {
    const bool wasAttached = phase_ == Phase::kAttached;
    const std::size_t source = source_;
    const MidiPort port = std::exchange(port_, {});
    phase_ = Phase::kWaiting;
    stalled_ = false;
    if (std::exchange(refusing_, false)) retryAtMs_.reset();
    if (wasAttached) changed();
    if (closeIt) actions_.close(source, port);
}

void MidiFollower::retryLater() { retryAtMs_ = nowMs_ + kRetryMs; }

void MidiFollower::remember(std::span<const std::uint8_t> message) {
    if (!isProgramChange(message)) return;
    programs_[message[0] & 0x0F] = message[1] & 0x7F;
    owed_[message[0] & 0x0F] = true;
}

std::string MidiFollower::waitingLine() const {
    if (choice_.kind == MidiChoice::Kind::kFile && !views_.empty()) {
        const SourceView& view = views_.front();
        return "cannot write " + quoted(choice_.value) + ": " +
               (view.answered ? view.problem : std::string("not answering")) + "; waiting for it";
    }
    std::string list;
    for (std::size_t source = 0; source < views_.size(); ++source) {
        const SourceView& view = views_[source];
        if (!list.empty()) list += "; ";
        list += std::string(sourceName(sources_[source].kind)) + ": ";
        if (!view.answered) {
            list += "not answering";
        } else if (view.ports.empty()) {
            list += "no output ports";
            if (!view.problem.empty()) list += " (" + view.problem + ")";
        }
        for (std::size_t i = 0; i < view.ports.size(); ++i) {
            list += (i ? ", " : "") + quoted(view.ports[i].name);
        }
    }
    return missingLine(choice_) + "; " + list + "; waiting for one" + waitingHint_;
}

}  // namespace host
