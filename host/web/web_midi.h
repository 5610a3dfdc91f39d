#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/follow/midi_choice.h"
#include "host/follow/midi_follower.h"
#include "host/follow/status_line.h"
#include "machine/machine.h"
#include "machine/midi/midi_output.h"

namespace host {

// The browser's MIDI output: the follower over the page's Web MIDI outputs as one source, driven
// by the page's events on the program's own thread. It is there from the start, before the
// browser has answered the page's question for MIDI: what the program sends meanwhile is
// remembered, and goes out when an output comes. An output the user picked on the page goes over
// the choice, and one picked on an earlier visit is picked again. The page's line shows the
// follower's status, which this output hands it each time it changes.
class WebMidiOutput : public machine::midi::MidiOutput, private MidiFollower::Actions {
public:
    WebMidiOutput(MidiChoice choice, machine::Reporter report);

    // Looks at what the page says now: the browser's answer, the outputs there are, the user's
    // pick and requests, the time. When it next has something to do, on the page's clock.
    std::optional<std::uint64_t> follow();
    // Each Program Change heard as a short note (see MidiFollower).
    void setAudition(bool on) { follower_.setAudition(on); }
    // Whether a port that makes sound is told of the General MIDI map (see MidiFollower).
    void setMapSuggested(bool on) { follower_.setMapSuggested(on); }

    bool send(std::span<const std::uint8_t> message) override;
    std::uint64_t stateVersion() const override { return follower_.stateVersion(); }
    machine::midi::OutputState state() const override { return follower_.state(); }
    void closing() override { follower_.quit(); }

private:
    // What changed on the page, once the browser has answered.
    void look(int answer);
    // The status to the page, when it is not what the page shows already.
    void show();

    OpenResult open(std::size_t source, const MidiPort& port) override;
    void close(std::size_t source, const MidiPort& port) override;
    bool write(std::size_t source, const MidiPort& port,
               std::span<const std::uint8_t> message) override;
    void say(const std::string& line) override;

    machine::Reporter report_;
    MidiFollower follower_;
    StatusLine line_;
    std::optional<MidiStatus> shown_;
    SourceView listed_;
    std::optional<std::string> picked_;  // the user's pick on the page, once there is one
    bool started_ = false;
};

// Shows `status` as the page's line and picker.
void showOnPage(const MidiStatus& status);

}  // namespace host
