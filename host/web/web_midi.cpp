#include "host/web/web_midi.h"

#include <emscripten.h>

#include <string_view>
#include <utility>

#include "host/web/page_bridge.h"
#include "host/web/page_string.h"

namespace host {

namespace {

enum Answer { kAsking = -1, kNoMidi = 0, kMidi = 1 };

// The outputs there are, the whole list however long it is.
SourceView outputsNow() {
    const std::string list = wholePageString(korvatun_page_midi_outputs).value_or("");
    SourceView view{true, true, {}, {}};
    std::string_view rest(list);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
        const std::string_view line = rest.substr(0, end);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        view.ports.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)),
                              PortKind::kUnknown});
    }
    return view;
}

}  // namespace

// An output whose send() threw is still listed (one that went would have left the list): it is
// kept, and tried again.
WebMidiOutput::WebMidiOutput(MidiChoice choice, machine::Reporter report)
    : report_(std::move(report)), follower_(std::move(choice), {SourceInfo::webMidi()}, *this) {}

void WebMidiOutput::follow() {
    follower_.tick(static_cast<std::uint64_t>(emscripten_get_now()));
    if (started_ && !korvatun_page_midi_changed()) return;
    const int answer = korvatun_page_midi_answer();
    // Until the browser answers, nothing is known of the outputs: the follower keeps what the
    // program sends, and decides nothing yet.
    if (answer == kAsking) return;
    if (answer == kMidi) {
        const std::string picked = wholePageString(korvatun_page_midi_picked).value_or("");
        if (!started_ || picked != picked_) {
            picked_ = picked;
            follower_.pick(picked.empty() ? std::nullopt
                                          : std::optional<MidiFollower::PortRef>({0, picked}));
        }
    }
    SourceView view =
        answer == kMidi
            ? outputsNow()
            : SourceView{true, false, {}, wholePageString(korvatun_page_midi_problem).value_or("")};
    if (!started_ || view != listed_) {
        listed_ = view;
        follower_.listed(0, std::move(view));
    }
    if (!started_) follower_.start();
    started_ = true;
    if (korvatun_page_midi_resend_asked()) follower_.resend();
}

bool WebMidiOutput::send(std::span<const std::uint8_t> message) { return follower_.send(message); }

MidiFollower::Actions::OpenResult WebMidiOutput::open(std::size_t, const MidiPort& port) {
    korvatun_page_midi_opened(port.id.c_str());
    return {};
}

void WebMidiOutput::close(std::size_t, const MidiPort&) { korvatun_page_midi_opened(""); }

bool WebMidiOutput::write(std::size_t, const MidiPort& port,
                          std::span<const std::uint8_t> message) {
    return korvatun_page_midi_send(port.id.c_str(), message.data(),
                                   static_cast<int>(message.size())) != 0;
}

void WebMidiOutput::say(const std::string& line) {
    if (report_) report_(line);
}

}  // namespace host
