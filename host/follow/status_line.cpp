/*
 * Joins the follower's state with what the page handed over earlier: whether it is asking, its
 * labels and the last refusal. status() looks at the first source's view only, and the first test
 * that applies gives the line: asking, service down, playing, refusing, else waiting. A refusal's
 * reason stays until refused() is called again.
 */
#include "host/follow/status_line.h"

#include <utility>

#include "host/follow/output_lines.h"

namespace host {

MidiStatus noInterfaceStatus() { return {noInterfaceLine(), false, {}, {}, {}}; }

void StatusLine::labelled(const std::string& id, std::string label) {
    labels_[id] = std::move(label);
}

std::string StatusLine::labelOf(const std::string& id) const {
    const auto found = labels_.find(id);
    return found == labels_.end() || found->second.empty() ? id : found->second;
}

MidiStatus StatusLine::status(const MidiFollower& follower) const {
    using Stage = MidiFollower::Stage;
    MidiStatus status;
    status.automatic = automaticEntry(choice_);
    const std::optional<MidiFollower::PortRef>& picked = follower.picked();
    const std::string pickedLabel = picked ? labelOf(picked->id) : std::string();
    if (picked) {
        status.picked = picked->id;
        status.absent = absentEntry(pickedLabel);
    }

    // Stands in when there are no views, and is static so that the reference outlives the
    // statement. Its `answered` is false, which leads to the asking line.
    static const SourceView kUnheard;
    const SourceView& view = follower.views().empty() ? kUnheard : follower.views().front();
    const std::optional<MidiFollower::PortRef> port = follower.port();
    if (asking_ || !view.answered) {
        status.line = askingLine();
    } else if (!view.up) {
        status.line = noMidiLine(view.problem);
    } else if (follower.stage() == Stage::kAttached && port) {
        status.line = playingLine(labelOf(port->id));
        status.playing = true;
    } else if (follower.stage() == Stage::kRefusing && port) {
        status.line = refusingLine(labelOf(port->id), refusal_);
        status.playing = true;
    } else {
        status.line = waitingForLine(choice_, picked ? &pickedLabel : nullptr);
    }
    return status;
}

}  // namespace host
