#include "host/web/web_midi.h"

#include <emscripten.h>

#include <string_view>
#include <utility>
#include <vector>

#include "host/follow/output_lines.h"
#include "host/web/page_bridge.h"
#include "host/web/page_string.h"

namespace host {

namespace {

enum Answer { kAsking = -1, kRefused = 0, kMidi = 1, kAbsent = 2 };

// Splits "a<TAB>b<TAB>c" at its tabs.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;
         line.remove_prefix(tab + 1)) {
        parts.push_back(line.substr(0, tab));
    }
    parts.push_back(line);
    return parts;
}

// The outputs there are, the whole list however long it is; the page's label of each goes to
// the status line.
SourceView outputsNow(StatusLine& line) {
    const std::string list = wholePageString(korvatun_page_midi_outputs).value_or("");
    SourceView view{true, true, {}, {}};
    std::string_view rest(list);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
        const std::vector<std::string_view> output = fields(rest.substr(0, end));
        if (output.size() < 2) continue;
        const std::string id(output[0]);
        view.ports.push_back({id, std::string(output[1]), PortKind::kUnknown});
        if (output.size() > 2) line.labelled(id, std::string(output[2]));
    }
    return view;
}

// Why the browser gave the page no MIDI.
std::string noMidiWhy(int answer) {
    if (answer == kAbsent) return noWebMidiWhy();
    return notAllowedWhy(wholePageString(korvatun_page_midi_problem).value_or(""));
}

}  // namespace

// An output whose send() threw is still listed (one that went would have left the list): it is
// kept, and tried again.
WebMidiOutput::WebMidiOutput(MidiChoice choice, machine::Reporter report)
    : report_(std::move(report)),
      follower_(choice, {SourceInfo::webMidi()}, *this),
      line_(std::move(choice)) {
    const std::string remembered = wholePageString(korvatun_page_midi_remembered).value_or("");
    if (const std::size_t tab = remembered.find('\t'); tab != std::string::npos) {
        follower_.pickAgain({0, remembered.substr(0, tab)}, remembered.substr(tab + 1));
    }
}

// The status changes only with what the page says, a retry that falls due, or a message sent:
// an idle poll builds none.
std::optional<std::uint64_t> WebMidiOutput::follow() {
    const auto nowMs = static_cast<std::uint64_t>(emscripten_get_now());
    const std::optional<std::uint64_t> due = follower_.dueMs();
    follower_.tick(nowMs);
    // What changed is taken each time, so that a page that asks again before the first answer
    // does not end every wait of the program at once.
    const bool changed = korvatun_page_midi_changed() != 0;
    if (!started_ || changed) {
        const int answer = korvatun_page_midi_answer();
        line_.asking(answer == kAsking);
        // Until the browser answers, nothing is known of the outputs: the follower keeps what the
        // program sends, and decides nothing yet.
        if (answer != kAsking) look(answer);
    }
    if (!shown_ || changed || !started_ || (due && nowMs >= *due)) show();
    return follower_.dueMs();
}

void WebMidiOutput::look(int answer) {
    if (answer == kMidi) {
        const std::optional<std::string> picked = wholePageString(korvatun_page_midi_picked);
        if (picked && picked != picked_) {
            picked_ = picked;
            follower_.pick(picked->empty() ? std::nullopt
                                           : std::optional<MidiFollower::PortRef>({0, *picked}));
        }
    }
    SourceView view =
        answer == kMidi ? outputsNow(line_) : SourceView{true, false, {}, noMidiWhy(answer)};
    if (!started_ || view != listed_) {
        listed_ = view;
        follower_.listed(0, std::move(view));
    }
    if (!started_) follower_.start();
    started_ = true;
    if (korvatun_page_midi_resend_asked()) follower_.resend();
}

void WebMidiOutput::show() {
    MidiStatus status = line_.status(follower_);
    if (shown_ == status) return;
    showOnPage(status);
    shown_ = std::move(status);
}

bool WebMidiOutput::send(std::span<const std::uint8_t> message) {
    const bool sent = follower_.send(message);
    show();
    return sent;
}

// A Web MIDI output needs no opening: the page sends to any output it lists.
MidiFollower::Actions::OpenResult WebMidiOutput::open(std::size_t, const MidiPort&) { return {}; }

void WebMidiOutput::close(std::size_t, const MidiPort&) {}

bool WebMidiOutput::write(std::size_t, const MidiPort& port,
                          std::span<const std::uint8_t> message) {
    if (korvatun_page_midi_send(port.id.c_str(), message.data(),
                                static_cast<int>(message.size())) != 0) {
        return true;
    }
    line_.refused(wholePageString(korvatun_page_midi_refusal).value_or(""));
    return false;
}

void WebMidiOutput::say(const std::string& line) {
    if (report_) report_(line);
}

void showOnPage(const MidiStatus& status) {
    korvatun_page_midi_state(status.line.c_str(), status.playing ? 1 : 0, status.automatic.c_str(),
                             status.picked.c_str(), status.absent.c_str());
}

}  // namespace host
