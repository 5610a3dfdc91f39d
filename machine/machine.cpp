#include "machine/machine.h"

#include <utility>

#include "machine/video/palette.h"

namespace machine {

namespace {

// The longest an idle poll sleeps in the display's wait; input, and a request to close, end the
// sleep at once. While a script plays, polls come often enough for its waits.
constexpr int kIdleWaitMs = 500;
constexpr int kScriptPaceMs = 10;

}  // namespace

Machine::Machine(MachineConfig config)
    : raster_(frame_),
      mouse_(config.mousePresent),
      display_(config.display ? std::move(config.display) : std::make_unique<Display>()),
      clock_(display_->isInteractive() ? clock::Clock::Kind::kReal : clock::Clock::Kind::kVirtual),
      midiOutput_(std::move(config.midiOutput)),
      scriptName_(std::move(config.scriptName)),
      writeImage_(std::move(config.writeImage)),
      report_(std::move(config.report)) {
    raster_.resetState();
    if (config.trace) bus_.setTracer(std::move(config.trace));
    if (midiOutput_) mpu_ = std::make_unique<bus::Mpu401>(bus_, *midiOutput_);
    if (config.script) script_.emplace(std::move(*config.script));
}

Machine::~Machine() {
    if (script_ && script_->pendingLine() > 0) {
        report(scriptName_ + ":" + std::to_string(script_->pendingLine()) +
               (script_->pendingStarted()
                    ? ": cut short: the program ended during this click"
                    : ": not run: the program ended before this line"));
    }
}

void Machine::report(const std::string& line) const {
    if (report_) report_(line);
}

void Machine::initGraphics() {
    frame_.clear(0);
    frame_.touch();
    raster_.resetState();
    graphics_ = true;
    display_->setTextMode(false);
}

void Machine::closeGraphics() {
    if (script_) script_->flushShots(clock_.nowMs(), *this);
    graphics_ = false;
    frame_.clear(0);
    frame_.touch();
    display_->setTextMode(true);
}

// Nothing is presented when nothing the user would see has changed.
void Machine::present() {
    PointerState pointer{mouse_.pointerVisible(), mouse_.x(), mouse_.y()};
    if (!display_->drawsPointer()) pointer.x = pointer.y = 0;
    if (frame_.version() == presentedVersion_ && pointer == presentedPointer_) return;
    display_->present(frame_, pointer);
    presentedVersion_ = frame_.version();
    presentedPointer_ = pointer;
}

void Machine::poll() {
    clock_.advanceMs(clock::kPollMs);
    inputThisPoll_ = false;
    if (display_->isInteractive()) {
        present();
        // A poll sleeps only when the one before it brought nothing, so that the program has
        // seen the latest input through each of its polls (the key and the mouse) first.
        int waitMs = 0;
        if (!inputLastPoll_ && !closing_) {
            waitMs = script_ && !script_->finished() ? kScriptPaceMs : kIdleWaitMs;
        }
        if (buttonChangeUnseen_) {
            buttonChangeUnseen_ = false;
            inputThisPoll_ = true;
        } else {
            display_->collectInput(*this, waitMs);
        }
    } else {
        display_->collectInput(*this, 0);
    }
    if (closeAsked_ && !closing_) startClosing();
    if (!closing_ && script_) script_->poll(clock_.nowMs(), *this);
    inputLastPoll_ = inputThisPoll_;
}

void Machine::startClosing() {
    if (closing_) return;
    closing_ = true;
    keyboard_.clear();
    lastPollReleased_ = false;
}

void Machine::closingMouseInput() {
    const bool press = (mouse_.buttons() & input::mouse_button::kLeft) == 0;
    mouse_.setButtons(press ? input::mouse_button::kLeft : 0);
    lastPollReleased_ = !press;
}

void Machine::closingKeyInput() {
    if (keyboard_.keyWaiting()) return;
    if (!mouse_.devicePresent()) {
        // Nothing is ever released: offer both keys in turn.
        lastClosingKeyEnter_ = !lastClosingKeyEnter_;
        keyboard_.press(lastClosingKeyEnter_ ? input::key::kEnter : input::key::kEscape);
        return;
    }
    keyboard_.press(lastPollReleased_ ? input::key::kEscape : input::key::kEnter);
}

void Machine::mouseCall(input::MouseRegisters& registers) {
    if (registers.ax == input::mouse_function::kStatus) {
        poll();
        if (closing_) closingMouseInput();
    }
    mouse_.call(registers);
}

bool Machine::keyWaiting() {
    poll();
    if (closing_) closingKeyInput();
    lastPollReleased_ = false;
    return keyboard_.keyWaiting();
}

// A key already waiting is read at once; only waiting for one polls.
int Machine::readKey() {
    while (!keyboard_.keyWaiting()) keyWaiting();
    return keyboard_.readKey();
}

void Machine::delayMs(std::uint64_t ms) {
    if (clock_.isVirtual()) {
        clock_.advanceMs(ms);
        return;
    }
    // Input keeps arriving while the program waits, but once a button has changed the rest
    // stays queued for the program's next polls: a click made during a flash is not lost.
    const std::uint64_t deadline = clock_.nowMs() + ms;
    buttonChangedInDelay_ = false;
    for (std::uint64_t now = clock_.nowMs(); now < deadline; now = clock_.nowMs()) {
        present();
        if (buttonChangedInDelay_) {
            display_->sleepMs(static_cast<int>(deadline - now));
        } else {
            display_->collectInput(*this, static_cast<int>(deadline - now));
        }
    }
    // The program has not seen that change yet: its next poll shows it before taking more.
    buttonChangeUnseen_ = buttonChangedInDelay_;
}

std::optional<std::string> Machine::writeScreenshot(const std::string& path) const {
    if (!writeImage_) return std::string("this machine cannot write pictures");
    return writeImage_(path, video::toRgb(frame_), video::kScreenWidth, video::kScreenHeight);
}

void Machine::pointerMoved(int x, int y) {
    inputThisPoll_ = true;
    if (!closing_) mouse_.moveTo(x, y);
}

void Machine::buttonChanged(int button, bool down) {
    inputThisPoll_ = true;
    buttonChangedInDelay_ = true;
    if (closing_) return;
    const int buttons = mouse_.buttons();
    mouse_.setButtons(down ? buttons | button : buttons & ~button);
}

void Machine::keyTyped(int code) {
    inputThisPoll_ = true;
    if (!closing_) keyboard_.press(code);
}

void Machine::closeRequested() {
    inputThisPoll_ = true;
    closeAsked_ = true;
}

void Machine::scriptMove(int x, int y) {
    inputThisPoll_ = true;
    mouse_.moveTo(x, y);
}
void Machine::scriptButton(int button, bool down) { buttonChanged(button, down); }
void Machine::scriptKey(int code) {
    inputThisPoll_ = true;
    keyboard_.press(code);
}
void Machine::scriptClose() { startClosing(); }

void Machine::scriptShot(const std::string& path, int line) {
    if (const auto error = writeScreenshot(path)) {
        report(scriptName_ + ":" + std::to_string(line) + ": cannot write " + path + ": " + *error);
    }
}

}  // namespace machine
