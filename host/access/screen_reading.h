#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/access/text_steering.h"
#include "machine/video/drawn_text.h"

namespace host {

// A channel button as the screen shows it: the channel's number in its upper half, the timbre's
// name beneath it ("" when it has none yet), and whether it is the selected one, drawn in green.
struct ChannelReading {
    int channel = 0;
    std::string timbre;
    bool selected = false;
    bool operator==(const ChannelReading&) const = default;
};

// The channel buttons among the texts, left to right: each text that is a channel's number, with
// the text just beneath it within the button's width as its timbre.
std::vector<ChannelReading> readChannels(const std::vector<machine::video::ShownText>& texts);

// "Channel 5: Sitar", or "Channel 5: no timbre yet".
std::string spoken(const ChannelReading& channel);

// What is said of the text at (x, y): a channel button's channel and timbre, else the text
// itself; "" where there is none. A point beside a text, on the button around it, counts.
std::string spokenAt(const std::vector<machine::video::ShownText>& texts, int x, int y);

// The screen read aloud, as it changes: after a new frame, the channels whose timbre changed, or
// the channel newly selected; after the pointer moved, the text it is on now. Each thing is said
// once, when it changes.
class ScreenNarrator {
public:
    // A new frame shows `texts`; what to say of it ("" for nothing).
    std::string shown(const std::vector<machine::video::ShownText>& texts);
    // The pointer is at (x, y); what to say of it ("" for nothing new).
    std::string pointerAt(int x, int y);
    // Every channel, for the screen's description: "Channel 2: AcPiano1. Channel 3: no timbre
    // yet, selected. …".
    std::string summary() const;

private:
    std::vector<machine::video::ShownText> texts_;
    std::vector<ChannelReading> channels_;
    bool shownOnce_ = false;
    std::optional<ScreenPoint> pointer_;
    std::string underPointer_;
};

}  // namespace host
