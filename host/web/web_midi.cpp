#include "host/web/web_midi.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/midi/output_lines.h"
#include "host/midi/port_choice.h"
#include "host/web/page_bridge.h"

namespace host {

namespace {

struct Output {
    std::string id;
    std::string name;
};

std::vector<Output> outputsNow() {
    static char list[64 * 1024];
    korvatun_page_midi_outputs(list, sizeof list);
    std::vector<Output> outputs;
    std::string_view rest(list);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
        const std::string_view line = rest.substr(0, end);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        outputs.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
    return outputs;
}

std::string pickedNow() {
    char id[1024] = {};
    korvatun_page_midi_picked(id, sizeof id);
    return id;
}

std::string describe(const std::string& name) { return "Web MIDI output '" + name + "'"; }

}  // namespace

// Sends through the page to one output, which it names by its id.
class WebMidiOutput::PageLink : public machine::midi::MidiLink {
public:
    explicit PageLink(std::string id) : id_(std::move(id)) {}
    bool write(std::span<const std::uint8_t> message) override {
        return korvatun_page_midi_send(id_.c_str(), message.data(),
                                       static_cast<int>(message.size())) != 0;
    }

private:
    std::string id_;
};

WebMidiOutput::WebMidiOutput(MidiChoice choice, machine::Reporter report)
    : FollowingOutput([this](const std::string& port) { refused(port); }),
      choice_(std::move(choice)),
      report_(std::move(report)) {}

void WebMidiOutput::report(const std::string& line) const {
    if (report_) report_("MIDI: " + line);
}

void WebMidiOutput::follow() {
    const auto outputs = outputsNow();
    const std::string picked = pickedNow();
    const auto present = [&](const std::string& id) -> const Output* {
        for (const auto& output : outputs) {
            if (output.id == id) return &output;
        }
        return nullptr;
    };

    if (!attachedId_.empty()) {
        const bool gone = present(attachedId_) == nullptr;
        if (!gone && (picked.empty() || picked == attachedId_)) return;
        report(gone ? goneLine(describe(attachedName_), "its port went away")
                    : describe(attachedName_) + " is left for the one picked");
        detach();
        attachedId_.clear();
        attachedName_.clear();
        saidWaiting_ = gone;
    }

    const Output* chosen = nullptr;
    if (!picked.empty()) {
        chosen = present(picked);
    } else {
        std::vector<std::string> names;
        for (const auto& output : outputs) names.push_back(output.name);
        if (const auto index = choosePort(names, choice_)) chosen = &outputs[*index];
    }
    if (!chosen) {
        if (!saidWaiting_) {
            std::string list;
            for (const auto& output : outputs)
                list += (list.empty() ? "'" : ", '") + output.name + "'";
            report(missingLine(choice_) + "; Web MIDI: " +
                   (list.empty() ? std::string("no output ports") : list) + "; waiting for one");
            saidWaiting_ = true;
        }
        return;
    }
    const auto resent = attach(std::make_shared<PageLink>(chosen->id), chosen->name);
    if (!resent) return;  // refused at once: looked at again when the outputs next change
    attachedId_ = chosen->id;
    attachedName_ = chosen->name;
    report(attachedLine(everAttached_, describe(chosen->name), *resent));
    everAttached_ = true;
    saidWaiting_ = false;
}

// The output took a message no more: looked at again when the outputs next change.
void WebMidiOutput::refused(const std::string&) {
    if (attachedId_.empty()) return;
    report(stoppedLine(describe(attachedName_)));
    attachedId_.clear();
    attachedName_.clear();
    saidWaiting_ = true;
}

}  // namespace host
