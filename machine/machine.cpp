/*
 * Runs the emulated computer one input poll at a time: the program's mouse status and key calls go
 * through poll(), which advances the clock, updates the display, gathers input and plays a script
 * step before the call is answered. The display's events wait in the pacer until apply() puts them
 * into the mouse or keyboard, while script steps change those devices directly. Once the close
 * sequence is under way it replaces both. The card is built on the bus and the MIDI output, and a
 * live script's callback uses the display, so plugIn() and unplug() depend on their order.
 */
#include "machine/machine.h"

#include <utility>

#include "machine/text/printable.h"
#include "machine/video/palette.h"

namespace machine {

Machine::Machine(MachineConfig config)
    : raster_(frame_),
      mouse_(config.mousePresent),
      display_(std::make_unique<Display>()),
      clock_(clock::Clock::Kind::kVirtual) {
    // Done here and not in plugIn(), which leaves the drawing settings of earlier calls alone.
    raster_.resetState();
    plugIn(std::move(config));
}

void Machine::plugIn(MachineConfig config) {
    if (config.mousePresent != mouse_.devicePresent()) {
        mouse_ = input::MouseDriver(config.mousePresent);
    }
    // The card holds on to the old output, so it goes before midiOutput_ is replaced below.
    card_.reset();
    display_ = config.display ? std::move(config.display) : std::make_unique<Display>();
    // The kind follows the new display, so display_ has to be set first.
    clock_ = clock::Clock(display_->isInteractive() ? clock::Clock::Kind::kReal
                                                    : clock::Clock::Kind::kVirtual);
    midiOutput_ = std::move(config.midiOutput);
    scriptName_ = std::move(config.scriptName);
    writeImage_ = std::move(config.writeImage);
    shotFailed_ = std::move(config.shotFailed);
    scriptFailed_ = std::move(config.scriptFailed);
    report_ = std::move(config.report);
    closeSignalled_ = std::move(config.closeSignalled);
    recallChannels_ = std::move(config.recallChannels);
    keepChannels_ = std::move(config.keepChannels);
    close_ = input::CloseSequence(config.closeGesture);
    bus_.setTracer(std::move(config.trace));
    if (midiOutput_) {
        card_ = std::make_unique<bus::Mpu401Card>(bus_, *midiOutput_, config.programMap);
    }
    // The old script goes even when `config` brings none. If both kinds are given, the live one is
    // played. Its callback looks up display_ when it is called, perhaps on another thread, so the
    // display must be in place before the feed starts.
    script_.reset();
    if (config.liveScript) {
        script_.emplace(std::move(config.liveScript), [this] { display_->wake(); });
    } else if (config.script) {
        script_.emplace(std::move(*config.script));
    }
    // All ones means nothing has been shown yet, so a new display gets the frame and the MIDI
    // state even if neither has changed since the last one had them.
    presentedVersion_ = ~std::uint64_t{0};
    shownMidiVersion_ = ~std::uint64_t{0};
}

// The report needs script_, so it comes first; with script_ then empty, the destructor does not
// repeat it. The script goes before the display its callback wakes, and the card before the output
// it sends to.
void Machine::unplug() {
    reportUnplayedScript();
    script_.reset();
    card_.reset();
    midiOutput_.reset();
    display_ = std::make_unique<Display>();
    recallChannels_ = nullptr;
    keepChannels_ = nullptr;
}

Machine::~Machine() { reportUnplayedScript(); }

void Machine::reportUnplayedScript() const {
    if (script_ && script_->pendingLine() > 0) {
        report(scriptName_ + ":" + std::to_string(script_->pendingLine()) +
               (script_->pendingStarted() ? ": cut short: the program ended during this click"
                                          : ": not run: the program ended before this line"));
    }
}

void Machine::report(const std::string& line) const {
    if (report_) report_(line);
}

void Machine::initGraphics() {
    if (midiOutput_) midiOutput_->started();
    frame_.clear(0);
    frame_.touch();
    raster_.forgetTexts();
    raster_.resetState();
    display_->setTextMode(false);
}

// Leaving graphics is the program's end: its output sends nothing again on its own from now on.
void Machine::closeGraphics() {
    if (midiOutput_) midiOutput_->closing();
    // Has to come before the clear: scriptShot() takes its picture from frame_ as it is at that
    // moment.
    if (script_) script_->flushShots(clock_.nowMs(), *this);
    frame_.clear(0);
    frame_.touch();
    raster_.forgetTexts();
    display_->setTextMode(true);
}

// Nothing is presented when nothing the user would see has changed.
void Machine::present() {
    const PointerState pointer{mouse_.pointerVisible()};
    if (frame_.version() == presentedVersion_ && pointer == presentedPointer_) return;
    // A change of the pointer alone leaves the texts as they were, so they are handed over only
    // with a new frame version.
    if (frame_.version() != presentedVersion_ && display_->readsText()) {
        display_->showText(raster_.texts().shown());
    }
    display_->present(frame_, pointer);
    presentedVersion_ = frame_.version();
    presentedPointer_ = pointer;
}

void Machine::showMidiState() {
    if (!midiOutput_) return;
    // The version is read before the state. If the port changes in between, the newer state is
    // shown under the older version and the next poll shows it again; the other way round, a
    // change could be missed.
    const std::uint64_t version = midiOutput_->stateVersion();
    if (version == shownMidiVersion_) return;
    shownMidiVersion_ = version;
    display_->showMidiState(midiOutput_->state());
}

void Machine::poll(input::InputPacer::Poll kind) {
    clock_.advanceMs(clock::kPollMs);
    pacer_.beginPoll();
    showMidiState();
    if (display_->isInteractive()) {
        present();
        // The last argument tells the pacer only whether a script command is queued, not when it
        // is due.
        display_->collectInput(
            *this, pacer_.waitMs(kind, close_.closing(), script_ && script_->nextDueMs()));
    } else {
        display_->collectInput(*this, 0);
    }
    pacer_.take(kind, [this](const input::InputEvent& event) { apply(event); });
    // A signal is asked about only until a close is requested. The request then starts the close
    // sequence in this same poll, ahead of the script's step.
    if (closeSignalled_ && !close_.requested() && closeSignalled_()) closeRequested();
    if (close_.requested()) close_.start(keyboard_);
    if (!close_.closing() && script_) {
        // Headless, a live script's next line is the only input that can come: an idle program
        // waits for it, as a window waits for its user, and its clock waits with it.
        if (clock_.isVirtual() && pacer_.idle()) script_->awaitText(input::InputPacer::kIdleWaitMs);
        // Received before nextDueMs() is asked, so that a command whose text has just come counts
        // for the jump below.
        script_->receive(*this);
        // Headless, nothing happens between a script's commands but the program's polls: once the
        // program is idle (a poll after a poll that brought nothing), the clock goes straight to
        // the next command that is due. Until then, the program is still acting on the last one.
        const auto due = script_->nextDueMs();
        // With the clock at 1200 and the next command due at 5000, the clock advances by 3800 and
        // the command plays in this poll. The comparison also keeps the unsigned subtraction from
        // wrapping when the command is overdue.
        if (clock_.isVirtual() && pacer_.idle() && due && *due > clock_.nowMs()) {
            clock_.advanceMs(*due - clock_.nowMs());
        }
        script_->poll(clock_.nowMs(), *this);
    }
    pacer_.endPoll();
}

// Once closing, the user's own input is passed over: the close sequence is the program's input.
void Machine::apply(const input::InputEvent& event) {
    if (close_.closing()) return;
    switch (event.kind) {
        case input::InputEvent::Kind::kMove: mouse_.moveTo(event.x, event.y); break;
        case input::InputEvent::Kind::kButton: {
            const int buttons = mouse_.buttons();
            // The button is a bit mask: with 1 held, pressing 2 gives 3, and releasing 1 then
            // leaves 2.
            mouse_.setButtons(event.down ? buttons | event.button : buttons & ~event.button);
            break;
        }
        case input::InputEvent::Kind::kKey: keyboard_.press(event.key); break;
    }
}

void Machine::mouseCall(pc::mouse::Registers& registers) {
    // The poll comes before the driver's answer, so a status call sees the input this poll
    // brought. Other functions pass no time and take no input.
    if (registers.ax == pc::mouse::function::kStatus) {
        poll(input::InputPacer::Poll::kMouse);
        if (close_.closing()) close_.mousePoll(mouse_);
    }
    mouse_.call(registers);
}

bool Machine::keyWaiting() {
    poll(input::InputPacer::Poll::kKey);
    // The close sequence gets its turn before the buffer is looked at, so a key it presses counts
    // in this answer.
    if (close_.closing()) close_.keyPoll(keyboard_, mouse_.devicePresent());
    return keyboard_.keyWaiting();
}

// A key already waiting is read at once; only waiting for one polls.
int Machine::readKey() {
    while (!keyboard_.keyWaiting()) keyWaiting();
    // While closing, the user's keys are dropped and the script is not played, so a loop still
    // waiting then depends on the close sequence for its key.
    return keyboard_.readKey();
}

// Input keeps arriving while the program waits; it is the program's at its next polls.
void Machine::delayMs(std::uint64_t ms) {
    if (clock_.isVirtual()) {
        clock_.advanceMs(ms);
        return;
    }
    const std::uint64_t deadline = clock_.nowMs() + ms;
    // collectInput() may return early, so the clock is read again and only the rest is waited for:
    // if input comes 30 ms into a delay of 100, the next wait is at most 70.
    for (std::uint64_t now = clock_.nowMs(); now < deadline; now = clock_.nowMs()) {
        present();
        display_->collectInput(*this, static_cast<int>(deadline - now));
    }
}

void Machine::announce(const std::string& text) {
    if (!display_->isInteractive()) report(text);
}

void Machine::setProgramMap(std::optional<midi::ProgramMap> map) {
    // Without a card the map is dropped, not kept for a later one.
    if (card_) card_->setProgramMap(map);
}

midi::ChannelPrograms Machine::recalledChannels() const {
    return recallChannels_ ? recallChannels_() : midi::noChannelPrograms();
}

void Machine::keepChannels(const midi::ChannelPrograms& programs) const {
    if (keepChannels_) keepChannels_(programs);
}

std::optional<std::string> Machine::writeScreenshot(const std::string& path) const {
    if (!writeImage_) return std::string("this machine cannot write pictures");
    return writeImage_(path, video::toRgb(frame_), pc::screen::kWidth, pc::screen::kHeight);
}

void Machine::pointerMoved(int x, int y) {
    // The fields are kind, x, y, button, down and key; those a kind does not use are zero.
    pacer_.arrive({input::InputEvent::Kind::kMove, x, y, 0, false, 0});
}

void Machine::buttonChanged(int button, bool down) {
    pacer_.arrive({input::InputEvent::Kind::kButton, 0, 0, button, down, 0});
}

void Machine::keyTyped(int code) {
    pacer_.arrive({input::InputEvent::Kind::kKey, 0, 0, 0, false, code});
}

void Machine::closeRequested() {
    // Only the request is noted here; the next pass through poll() that reaches its close check
    // starts the sequence.
    pacer_.inputArrived();
    close_.request();
    if (midiOutput_) midiOutput_->closing();
}

void Machine::scriptMove(int x, int y) {
    // Script input skips the pacer's queue, so the pacer is told separately that this poll brought
    // something.
    pacer_.inputArrived();
    mouse_.moveTo(x, y);
}
void Machine::scriptButton(int button, bool down) {
    pacer_.inputArrived();
    const int buttons = mouse_.buttons();
    mouse_.setButtons(down ? buttons | button : buttons & ~button);
}
void Machine::scriptKey(int code) {
    pacer_.inputArrived();
    keyboard_.press(code);
}
void Machine::scriptClose() { close_.start(keyboard_); }

void Machine::scriptFailed(const input::ScriptError& error) {
    const std::string line = scriptName_ +
                             (error.line > 0 ? ":" + std::to_string(error.line) : "") + ": " +
                             error.message;
    if (scriptFailed_) {
        scriptFailed_(line);
    } else {
        report(line);
    }
    close_.start(keyboard_);
}

void Machine::scriptShot(const std::string& path, int line) {
    // A shot that fails is only told about; the script goes on with its next command.
    if (const auto error = writeScreenshot(path)) {
        const std::string message = scriptName_ + ":" + std::to_string(line) + ": cannot write " +
                                    text::printable(path) + ": " + *error;
        if (shotFailed_) {
            shotFailed_(message);
        } else {
            report(message);
        }
    }
}

}  // namespace machine
