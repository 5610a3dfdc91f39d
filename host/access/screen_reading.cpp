/*
 * Turns the texts drawn on the screen into sentences to be spoken. readChannels and spokenAt both
 * find a channel button by its one-digit number and then look for the timbre beneath it, so the
 * two agree on which texts belong together. ScreenNarrator keeps the last frame's texts, its
 * channels and the words under the pointer, and compares each new frame or pointer position with
 * them to say just what differs.
 */
#include "host/access/screen_reading.h"

#include <algorithm>
#include <cstdlib>

#include "pc/colors.h"

namespace host {

using machine::video::ShownText;

namespace {

// How far beneath its number a channel's timbre lies, and how far either side of the number's
// middle its button reaches.
constexpr int kTimbreBelow = 24;
constexpr int kButtonReach = 37;
// How far beside a text a point is still on the button around it; of two, the nearer counts.
constexpr int kBesideX = 20;
constexpr int kBesideY = 8;

std::optional<int> channelNumber(const ShownText& text) {
    // One character from '1' to '9' counts: "7" gives 7, while "0" and "10" give nothing.
    if (text.text.size() != 1 || text.text[0] < '1' || text.text[0] > '9') return std::nullopt;
    return text.text[0] - '0';
}

const ShownText* timbreBeneath(const std::vector<ShownText>& texts, const ShownText& number) {
    const ShownText* best = nullptr;
    for (const ShownText& text : texts) {
        // The top must lie 1 to 24 pixels below the number's bottom: for a number ending at 100,
        // tops from 101 to 124 pass, if the middles are at most 37 apart.
        if (&text == &number || text.top <= number.bottom ||
            text.top > number.bottom + kTimbreBelow ||
            std::abs(text.centerX() - number.centerX()) > kButtonReach) {
            continue;
        }
        if (!best || text.top < best->top) best = &text;
    }
    return best;
}

std::string sentence(const std::vector<std::string>& parts) {
    std::string said;
    for (const std::string& part : parts) {
        if (!said.empty()) said += ". ";
        said += part;
    }
    return said;
}

}  // namespace

std::vector<ChannelReading> readChannels(const std::vector<ShownText>& texts) {
    std::vector<std::pair<int, ChannelReading>> found;
    for (const ShownText& text : texts) {
        const std::optional<int> channel = channelNumber(text);
        if (!channel) continue;
        const ShownText* timbre = timbreBeneath(texts, text);
        found.push_back({text.left,
                         {*channel, timbre ? timbre->text : std::string(),
                          text.color == pc::color::kLightGreen}});
    }
    // Ordered by left edge alone; numbers with the same left edge stay in the order of the texts.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ChannelReading> channels;
    for (auto& [left, reading] : found) channels.push_back(std::move(reading));
    return channels;
}

std::string spoken(const ChannelReading& channel) {
    return "Channel " + std::to_string(channel.channel) + ": " +
           (channel.timbre.empty() ? std::string("no timbre yet") : channel.timbre);
}

std::string spokenAt(const std::vector<ShownText>& texts, int x, int y) {
    const ShownText* at = nullptr;
    long long nearest = 0;
    for (const ShownText& text : texts) {
        if (x < text.left - kBesideX || x > text.right + kBesideX || y < text.top - kBesideY ||
            y > text.bottom + kBesideY) {
            continue;
        }
        const long long dx = x - text.centerX(), dy = y - text.centerY();
        // Squared distance with the vertical part weighted by four, so 10 pixels above or below
        // count as much as 20 to the side (400 each). On a tie the earlier text stays.
        const long long distance = dx * dx + 4 * dy * dy;
        if (!at || distance < nearest) {
            at = &text;
            nearest = distance;
        }
    }
    if (!at) return "";
    // A channel's number, or the timbre beneath one, stands for the whole channel button.
    for (const ShownText& text : texts) {
        const std::optional<int> channel = channelNumber(text);
        if (!channel) continue;
        const ShownText* timbre = timbreBeneath(texts, text);
        // The text found is not null here, so a number without a timbre can match only by itself.
        if (&text == at || timbre == at) {
            return spoken({*channel, timbre ? timbre->text : std::string(), false});
        }
    }
    return at->text;
}

std::string ScreenNarrator::shown(const std::vector<ShownText>& texts) {
    texts_ = texts;
    std::vector<ChannelReading> channels = readChannels(texts);
    std::vector<std::string> said;
    // The channels of the first frame are only remembered, as there is nothing yet to compare them
    // with.
    if (shownOnce_) {
        for (const ChannelReading& now : channels) {
            const auto before =
                std::find_if(channels_.begin(), channels_.end(),
                             [&](const ChannelReading& c) { return c.channel == now.channel; });
            if (before == channels_.end()) continue;
            // A channel that gets a new timbre and the selection in the same frame is said once,
            // for its timbre.
            if (before->timbre != now.timbre) {
                said.push_back(spoken(now));
            } else if (now.selected && !before->selected) {
                said.push_back(spoken(now) + ", selected");
            }
        }
    }
    shownOnce_ = true;
    channels_ = std::move(channels);
    if (pointer_) {
        // What the pointer is on may have changed under it; said only when nothing else is.
        const std::string under = spokenAt(texts_, pointer_->x, pointer_->y);
        if (said.empty() && under != underPointer_ && !under.empty()) said.push_back(under);
        // Stored even when it was not said, so that the next unchanged frame does not bring it up
        // late.
        underPointer_ = under;
    }
    return sentence(said);
}

std::string ScreenNarrator::pointerAt(int x, int y) {
    pointer_ = ScreenPoint{x, y};
    const std::string under = spokenAt(texts_, x, y);
    if (under == underPointer_) return "";
    // Off the texts this stores "", so coming back to the same text says it again.
    underPointer_ = under;
    return under;
}

std::string ScreenNarrator::summary() const {
    std::vector<std::string> parts;
    for (const ChannelReading& channel : channels_) {
        parts.push_back(spoken(channel) + (channel.selected ? ", selected" : ""));
    }
    return sentence(parts);
}

}  // namespace host
