/*
 * Carries pictures and screen text out to the page and brings its queued events back to the
 * machine's input sink. Mouse moves, button events and arrow steps all go through pointerTo, which
 * keeps the steering, the program and the narrator agreed on where the pointer is. collectInput
 * drains the queue, gives the browser a turn if one is due, and drains again; each drain first
 * runs the MIDI poll, whose due time bounds the wait that follows.
 */
#include "host/web/web_display.h"

#include <emscripten.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "host/web/key_names.h"
#include "host/web/page_bridge.h"
#include "machine/video/palette.h"
#include "pc/mouse_calls.h"

namespace host {

namespace {

// A program that keeps busy without waiting still gives the browser its turn this often, so that
// the page stays alive and its input comes in.
constexpr double kYieldEveryMs = 50;

enum EventKind { kNone = 0, kMove = 1, kButton = 2, kKey = 3 };

int buttonBit(int domButton) {
    switch (domButton) {
        case 0: return pc::mouse::button::kLeft;
        case 1: return pc::mouse::button::kMiddle;
        case 2: return pc::mouse::button::kRight;
        default: return 0;
    }
}

// Each colour as the canvas takes it: bytes R, G, B, A, in a little-endian word.
constexpr std::array<std::uint32_t, pc::color::kCount> kRgba = [] {
    std::array<std::uint32_t, pc::color::kCount> rgba{};
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const auto& c = machine::video::kDefaultPalette[i];
        rgba[i] =
            std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16 | 0xFF000000u;
    }
    return rgba;
}();

// For a size of 640, 700 becomes 639 and -5 becomes 0.
int onScreen(int value, int size) { return std::clamp(value, 0, size - 1); }

}  // namespace

WebDisplay::WebDisplay(MidiPoll midiPoll)
    : midiPoll_(std::move(midiPoll)), lastYieldMs_(emscripten_get_now()) {}

void WebDisplay::present(const machine::video::Framebuffer& frame,
                         const machine::PointerState& pointer) {
    const std::uint8_t* source = frame.data();
    // Only the low four bits pick the colour: a byte of 0x1F shows entry 15.
    for (std::size_t i = 0; i < rgba_.size(); ++i) rgba_[i] = kRgba[source[i] & 0x0F];
    korvatun_page_present(reinterpret_cast<const std::uint8_t*>(rgba_.data()));
    // cursorShown_ starts true, so the page hears nothing about the pointer until it is first
    // hidden.
    if (pointer.visible != cursorShown_) {
        korvatun_page_pointer(pointer.visible ? 1 : 0);
        cursorShown_ = pointer.visible;
    }
}

void WebDisplay::showText(const std::vector<machine::video::ShownText>& texts) {
    steering_.show(texts);
    read(narrator_.shown(texts));
}

void WebDisplay::read(const std::string& said) {
    const std::string summary = narrator_.summary();
    // Skips the call when nothing was said and the summary is unchanged, so mere pointer movement
    // does not make the page announce the same state again.
    if (said.empty() && summary == summary_) return;
    summary_ = summary;
    korvatun_page_screen_reading(said.c_str(), summary.c_str());
}

void WebDisplay::pointerTo(int x, int y, machine::InputSink& sink) {
    x = onScreen(x, pc::screen::kWidth);
    y = onScreen(y, pc::screen::kHeight);
    steering_.pointerAt(x, y);
    sink.pointerMoved(x, y);
    read(narrator_.pointerAt(x, y));
}

void WebDisplay::key(const char* name, machine::InputSink& sink) {
    // The program gets the key's codes first, then the pointer moves or clicks. When steering has
    // no text in that direction, the pointer stays where it is.
    for (const int code : browserKeyCodes(name)) sink.keyTyped(code);
    if (const std::optional<Heading> heading = browserArrow(name)) {
        if (const std::optional<ScreenPoint> to = steering_.step(*heading)) {
            pointerTo(to->x, to->y, sink);
        }
    } else if (std::string_view(name) == " ") {
        steering_.click(sink);
    }
}

bool WebDisplay::drain(machine::InputSink& sink) {
    if (midiPoll_) midiDueMs_ = midiPoll_();
    bool any = false;
    int fields[4] = {};
    char text[32] = {};
    for (int kind; (kind = korvatun_page_take_event(fields, text, sizeof text)) != kNone;) {
        any = true;
        switch (kind) {
            case kMove: pointerTo(fields[0], fields[1], sink); break;
            case kButton:
                // A button without a bit drops the whole event, its position included. For the
                // others the pointer moves first, so the program sees the press or release at the
                // place it happened.
                if (const int bit = buttonBit(fields[0])) {
                    pointerTo(fields[2], fields[3], sink);
                    sink.buttonChanged(bit, fields[1] != 0);
                }
                break;
            case kKey: key(text, sink); break;
            default: break;
        }
    }
    return any;
}

void WebDisplay::collectInput(machine::InputSink& sink, int waitMs) {
    // Input already waiting is handed over without a wait, and lastYieldMs_ stays as it was.
    if (drain(sink)) return;
    const double now = emscripten_get_now();
    // A caller that asks for no wait gets a browser turn only once 50 ms have passed since the
    // last one: 30 ms after it, this returns at once.
    if (waitMs <= 0 && now - lastYieldMs_ < kYieldEveryMs) return;
    if (midiDueMs_) {
        // With MIDI due at 1500 and the clock at 1480, a wait of 100 shrinks to 20; a time already
        // past gives 0. The upper clamp keeps a distant due time within an int.
        const double left = static_cast<double>(*midiDueMs_) - now;
        waitMs = std::min(waitMs, static_cast<int>(std::clamp(left, 0.0, 1e6)));
    }
    korvatun_page_wait(std::max(waitMs, 0));
    // Read after the wait, so that the time spent waiting does not count towards the next 50 ms.
    lastYieldMs_ = emscripten_get_now();
    drain(sink);
}

void WebDisplay::setTextMode(bool text) { korvatun_page_text_mode(text ? 1 : 0); }

}  // namespace host
