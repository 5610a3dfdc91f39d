#include "host/window/sdl_display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/settings/settings.h"
#include "host/system/error_lines.h"
#include "host/system/resource_failure.h"
#include "host/window/picture_drawing.h"
#include "host/window/quiet_stderr.h"
#include "machine/text/printable.h"
#include "machine/video/palette.h"
#include "pc/keys.h"
#include "pc/mouse_calls.h"

namespace host {

namespace {

using pc::screen::kHeight;
using pc::screen::kWidth;

// The largest window there may be: a window larger than any screen shows nothing more, and its
// surface's size in bytes would not fit SDL's int.
WindowArea largestSize(PictureSize picture) {
    return {picture.width * kMaxScale, picture.height * kMaxScale};
}

// How long the light stays lit for a message.
constexpr std::uint64_t kBlinkMs = 60;
// How long a notice shows in the line.
constexpr std::uint64_t kNoticeMs = 6000;

SDL_Rect usableDesktop() {
    SDL_Rect usable{0, 0, kWidth, kHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return {0, 0, kWidth, kHeight};
    return usable;
}

bool smallerThanThePicture(const SDL_Rect& desktop, PictureSize picture) {
    return desktop.w < picture.width || desktop.h < picture.height;
}

// The largest whole scale of the picture that fits the usable desktop, leaving `marginX` and
// `marginY` for a title bar and borders; at least 1.
int fittingScale(const SDL_Rect& usable, PictureSize picture, int marginX, int marginY) {
    return std::clamp(
        std::min((usable.w - marginX) / picture.width, (usable.h - marginY) / picture.height), 1,
        kMaxScale);
}

// The window's size at start: at `scale`, or the largest whole scale that fits the desktop when
// that does not (said in one line); else at the largest whole scale that leaves room on the
// usable desktop for a title bar and borders, or, on a desktop smaller than the picture, the
// picture shrunk to fit it.
WindowArea startSize(std::optional<int> scale, const SDL_Rect& usable, PictureSize picture) {
    if (scale) {
        const int fitting = fittingScale(usable, picture, 0, 0);
        if (*scale > fitting && !smallerThanThePicture(usable, picture)) {
            reportLine("scale " + std::to_string(*scale) + " does not fit the desktop (" +
                       std::to_string(usable.w) + " x " + std::to_string(usable.h) +
                       "): the window is at scale " + std::to_string(fitting) +
                       ", the largest that fits");
            return {picture.width * fitting, picture.height * fitting};
        }
        return {picture.width * *scale, picture.height * *scale};
    }
    if (smallerThanThePicture(usable, picture)) {
        const PictureRect fit = fitPicture(usable.w, usable.h, picture);
        return {fit.width, fit.height};
    }
    const int fitting = fittingScale(usable, picture, 16, 48);
    return {picture.width * fitting, picture.height * fitting};
}

// The smallest the window may be made: the picture at scale 1, or what fits a smaller desktop.
WindowArea smallestSize(const SDL_Rect& usable, PictureSize picture) {
    if (!smallerThanThePicture(usable, picture)) return {picture.width, picture.height};
    const PictureRect fit = fitPicture(usable.w, usable.h, picture);
    return {fit.width, fit.height};
}

std::optional<OutputLine::Key> listKey(SDL_Keycode key) {
    using Key = OutputLine::Key;
    switch (key) {
        case SDLK_UP: return Key::kUp;
        case SDLK_DOWN: return Key::kDown;
        case SDLK_PAGEUP: return Key::kPageUp;
        case SDLK_PAGEDOWN: return Key::kPageDown;
        case SDLK_HOME: return Key::kHome;
        case SDLK_END: return Key::kEnd;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::kEnter;
        case SDLK_ESCAPE: return Key::kEscape;
        default: return std::nullopt;
    }
}

// What starting the video takes at most at once: the two descriptors of the quiet stderr and
// the display's connection. Without them every desktop fails, for a reason that is not SDL's.
constexpr int kStartDescriptors = 3;

bool startVideo() {
    if (const int error = descriptorShortage(kStartDescriptors)) {
        throw ResourceFailure("open a window", error);
    }
    QuietStderr quiet;
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

int buttonBit(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return pc::mouse::button::kLeft;
        case SDL_BUTTON_RIGHT: return pc::mouse::button::kRight;
        case SDL_BUTTON_MIDDLE: return pc::mouse::button::kMiddle;
        default: return 0;
    }
}

// What a PC keyboard put in the buffer for a key that types no text: one code, or the extended
// prefix and the key's scan code. Keys that type text arrive as text input instead.
std::vector<int> keyCodes(SDL_Keycode key) {
    namespace scan = pc::key::scan;
    const auto extended = [](int code) { return std::vector<int>{pc::key::kExtended, code}; };
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return {pc::key::kEnter};
        case SDLK_ESCAPE: return {pc::key::kEscape};
        case SDLK_TAB: return {pc::key::kTab};
        case SDLK_BACKSPACE: return {pc::key::kBackspace};
        case SDLK_UP: return extended(scan::kUp);
        case SDLK_DOWN: return extended(scan::kDown);
        case SDLK_LEFT: return extended(scan::kLeft);
        case SDLK_RIGHT: return extended(scan::kRight);
        case SDLK_HOME: return extended(scan::kHome);
        case SDLK_END: return extended(scan::kEnd);
        case SDLK_PAGEUP: return extended(scan::kPageUp);
        case SDLK_PAGEDOWN: return extended(scan::kPageDown);
        case SDLK_INSERT: return extended(scan::kInsert);
        case SDLK_DELETE: return extended(scan::kDelete);
        case SDLK_F11: return extended(scan::kF11);
        case SDLK_F12: return extended(scan::kF12);
        default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return extended(scan::kF1 + (key - SDLK_F1));
    return {};
}

}  // namespace

SdlDisplay::SdlDisplay(const WindowOptions& options)
    : resend_(options.resend),
      line_(options.line ? std::make_unique<OutputLine>() : nullptr),
      feed_(options.feed) {
    if (line_) line_->mapSwitch(static_cast<bool>(feed_.map), feed_.mapped);
    if (options.fullscreen) fullscreenScale_ = options.scale;
    // Close signals are the program's to turn into its own shutdown, not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Every click counts, also the one that brings the window to the front.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL's own capture of the mouse while a button is held asks the X server three times, and
    // waits for its answers, before a release reaches the program: the Program Change a release
    // makes would wait for them too. X already sends the release to the window the press was
    // in, wherever it happens.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (!startVideo()) {
        throw std::runtime_error(
            "cannot open a window: " + machine::text::printable(SDL_GetError()) +
            " (KORVATUN_DISPLAY=headless runs without one)");
    }
    // SDL falls back to drivers that show nothing when there is no desktop; a user who wants
    // one of those names it in SDL_VIDEODRIVER.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        throw std::runtime_error(
            "cannot open a window: no desktop to show it on (KORVATUN_DISPLAY=headless runs "
            "without one)");
    }
    // The server can go as soon as the window is on it: the lost connection is watched for
    // before the window is made.
    if (driver == "x11") X11Window::endProgramWhenConnectionIsLost();
    const SDL_Rect usable = usableDesktop();
    const WindowArea size =
        startSize(options.fullscreen ? std::nullopt : options.scale, usable, pictureSize());
    // Hidden until it has its size and place, so that it is mapped only once.
    window_ = SDL_CreateWindow("KORVATUN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) {
        const std::string error = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error("cannot open a window: " + machine::text::printable(error) +
                                 " (KORVATUN_DISPLAY=headless runs without one)");
    }
    const WindowArea smallest = smallestSize(usable, pictureSize());
    const WindowArea largest = largestSize(pictureSize());
    SDL_SetWindowMinimumSize(window_, smallest.width, smallest.height);
    SDL_SetWindowMaximumSize(window_, largest.width, largest.height);
    x11_ = X11Window::of(window_);
    if (options.fullscreen) {
        if (x11_ && !x11_->windowManagerDoesFullscreen()) {
            fillDesktop();
        } else {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }
    SDL_ShowWindow(window_);
    SDL_StartTextInput();
    if (x11_) {
        x11_->endProgramWhenDisplayIsLost();
        x11Picture_ = X11Picture::whereNeeded(
            *x11_, SDL_GetWindowPixelFormat(window_) != SDL_PIXELFORMAT_UNKNOWN);
    }
    askShownSize();
    wakeEvent_ = SDL_RegisterEvents(1);
}

SdlDisplay::~SdlDisplay() {
    x11Picture_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void SdlDisplay::showMidiState(const machine::midi::OutputState& state) {
    const std::string title = "KORVATUN - " + state.title;
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlDisplay::wake() {
    if (wakeEvent_ == static_cast<std::uint32_t>(-1)) return;
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
}

// Fullscreen as a window manager makes it: a borderless window over the whole desktop (centred
// on one larger than the largest window).
void SdlDisplay::fillDesktop() {
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &desktop) != 0) {
        return;
    }
    const WindowArea largest = largestSize(pictureSize());
    const int width = std::min(desktop.w, largest.width);
    const int height = std::min(desktop.h, largest.height);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowSize(window_, width, height);
    SDL_SetWindowPosition(window_, desktop.x + (desktop.w - width) / 2,
                          desktop.y + (desktop.h - height) / 2);
}

// Without a window manager to keep to the maximum size, another program can make the window any
// size at all: it is put back within the maximum before anything is drawn into it. A fullscreen
// window is the desktop's size, whatever that is.
bool SdlDisplay::keepWithinMaximum() {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) return true;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const WindowArea largest = largestSize(pictureSize());
    if (width <= largest.width && height <= largest.height) return true;
    SDL_SetWindowSize(window_, std::min(width, largest.width), std::min(height, largest.height));
    return false;
}

void SdlDisplay::askShownSize() {
    if (!x11_) return;
    x11Size_ = x11_->size();
    if (x11Picture_ && x11Size_) x11Picture_->resize(*x11Size_);
}

// SDL takes a fullscreen window for the desktop's size as soon as it asks for it, whether or not
// a window manager then makes it so; what shows is the window the X server has.
WindowArea SdlDisplay::shownArea() const {
    WindowArea area{kWidth, kHeight};
    SDL_GetWindowSize(window_, &area.width, &area.height);
    if (x11Size_) {
        area.width = std::min(area.width, x11Size_->width);
        area.height = std::min(area.height, x11Size_->height);
    }
    return area;
}

void SdlDisplay::present(const machine::video::Framebuffer& frame,
                         const machine::PointerState& pointer) {
    frame_ = &frame;
    refreshLine();
    if (pointer.visible != cursorShown_) {
        SDL_ShowCursor(pointer.visible ? SDL_ENABLE : SDL_DISABLE);
        cursorShown_ = pointer.visible;
    }
    redraw();
}

void SdlDisplay::redraw() {
    if (!keepWithinMaximum() || !frame_) return;
    const PictureRect fit = shownPicture();
    const IndexedPicture picture = line_ ? line_->picture(*frame_) : screenPicture(*frame_);
    if (x11Picture_) {
        x11Picture_->draw(picture, fit);
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
        if (!saidCannotDraw_) {
            reportLine("cannot draw into the window (" + machine::text::printable(SDL_GetError()) +
                       "): the screen does not show, though the pointer and keys work");
            saidCannotDraw_ = true;
        }
        return;
    }
    PixelValues colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const auto& c = machine::video::kDefaultPalette[i];
        colors[i] = SDL_MapRGB(surface->format, c.r, c.g, c.b);
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    drawPicture(
        picture, fit, colors,
        {surface->pixels, surface->pitch, surface->w, surface->h, surface->format->BytesPerPixel});
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

PictureSize SdlDisplay::pictureSize() const { return line_ ? OutputLine::size() : PictureSize{}; }

PictureRect SdlDisplay::shownPicture() const {
    const WindowArea area = shownArea();
    return fitPicture(area.width, area.height, pictureSize(), fullscreenScale_);
}

bool SdlDisplay::refreshLine() {
    if (!line_) return false;
    bool changed = false;
    if (feed_.menuVersion && feed_.menu) {
        const std::uint64_t version = feed_.menuVersion();
        if (version != menuVersion_ || version == 0) {
            menuVersion_ = version;
            const OutputMenu before = line_->menu();
            line_->show(feed_.menu());
            changed = !(before == line_->menu());
            // A hint is told once, the first time it is there.
            const std::string& hint = line_->menu().hint;
            if (!hint.empty() && hint != hintShown_) {
                hintShown_ = hint;
                line_->notice(hint);
                noticeUntilMs_ = SDL_GetTicks64() + kNoticeMs;
            }
        }
    } else if (line_->menu().line.empty()) {
        line_->show(noOutputMenu());
        changed = true;
    }
    const std::uint64_t now = SDL_GetTicks64();
    if (feed_.messagesSent) {
        const std::uint64_t sent = feed_.messagesSent();
        if (sent != messagesSent_) {
            messagesSent_ = sent;
            litUntilMs_ = now + kBlinkMs;
            line_->light(true);
            changed = true;
        } else if (litUntilMs_ != 0 && now >= litUntilMs_) {
            litUntilMs_ = 0;
            line_->light(false);
            changed = true;
        }
    }
    if (noticeUntilMs_ != 0 && now >= noticeUntilMs_) {
        noticeUntilMs_ = 0;
        line_->notice("");
        changed = true;
    }
    return changed;
}

int SdlDisplay::lineWaitMs(int waitMs) const {
    const std::uint64_t now = SDL_GetTicks64();
    for (const std::uint64_t until : {litUntilMs_, noticeUntilMs_}) {
        if (until == 0) continue;
        const auto left = static_cast<int>(until > now ? until - now : 0);
        waitMs = waitMs < 0 ? left : std::min(waitMs, left);
    }
    return waitMs;
}

void SdlDisplay::carryOut(const OutputLine::Act& act) {
    switch (act.kind) {
        case OutputLine::Act::Kind::kNone: return;
        case OutputLine::Act::Kind::kResend:
            if (resend_) resend_();
            return;
        case OutputLine::Act::Kind::kMap:
            if (feed_.map) feed_.map(line_->mapOn());
            return;
        case OutputLine::Act::Kind::kChoose: {
            const auto& entries = line_->menu().entries;
            if (act.entry >= entries.size() || !feed_.choose) return;
            const std::string said = feed_.choose(entries[act.entry]);
            if (!said.empty()) {
                line_->notice(said);
                noticeUntilMs_ = SDL_GetTicks64() + kNoticeMs;
            }
            return;
        }
    }
}

// While a button the program has is held, the pointer is the program's, kept on its screen;
// else over the line (or anywhere while the list is open) it is the line's, and the program does
// not see it move.
void SdlDisplay::pointerMoved(int x, int y, machine::InputSink& sink) {
    if (line_ && programButtons_ == 0 && (lineButton_ || line_->takes(y))) {
        line_->hover(x, y);
        if (line_->open()) redraw();
        return;
    }
    steering_.pointerAt(x, std::min(y, kHeight - 1));
    sink.pointerMoved(x, std::min(y, kHeight - 1));
}

void SdlDisplay::buttonChanged(int bit, bool down, int x, int y, machine::InputSink& sink) {
    if (line_ && programButtons_ == 0) {
        if (down && (lineButton_ || line_->takes(y))) {
            if (bit == pc::mouse::button::kLeft) {
                lineButton_ = true;
                line_->press(x, y);
                redraw();
            }
            return;
        }
        if (!down && lineButton_) {
            if (bit != pc::mouse::button::kLeft) return;
            lineButton_ = false;
            const OutputLine::Act act = line_->release(x, y);
            carryOut(act);
            redraw();
            return;
        }
    }
    if (down) {
        programButtons_ |= bit;
    } else {
        programButtons_ &= ~bit;
    }
    steering_.pointerAt(x, std::min(y, kHeight - 1));
    sink.pointerMoved(x, std::min(y, kHeight - 1));
    sink.buttonChanged(bit, down);
}

// While the list is open, the keys that move in it are its, and no key reaches the program.
bool SdlDisplay::lineKey(std::int32_t key) {
    if (!line_ || !line_->open()) return false;
    if (const auto listed = listKey(key)) {
        const OutputLine::Act act = line_->key(*listed);
        carryOut(act);
        redraw();
    }
    return true;
}

void SdlDisplay::steer(Heading heading, machine::InputSink& sink) {
    const std::optional<ScreenPoint> to = steering_.step(heading);
    if (!to) return;
    sink.pointerMoved(to->x, to->y);
    // The cursor goes to the middle of that screen pixel in the window, so that the motion the
    // move brings back lands on the same pixel.
    const PictureRect fit = shownPicture();
    const PictureSize size = pictureSize();
    const auto middle = [](int pixel, int shown, int whole) {
        return static_cast<int>((2LL * pixel + 1) * shown / (2LL * whole));
    };
    SDL_WarpMouseInWindow(window_, fit.left + middle(to->x, fit.width, size.width),
                          fit.top + middle(to->y, fit.height, size.height));
}

void SdlDisplay::clickWithSpace(machine::InputSink& sink) {
    if (programButtons_ & pc::mouse::button::kLeft) return;
    steering_.click(sink);
}

void SdlDisplay::handle(const SDL_Event& event, machine::InputSink& sink) {
    const auto inPicture = [&](int wx, int wy) {
        return screenPixelAt(shownPicture(), wx, wy, pictureSize());
    };
    switch (event.type) {
        case SDL_QUIT: sink.closeRequested(); return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) sink.closeRequested();
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_MOVED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN) {
                askShownSize();
            }
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !keepWithinMaximum()) return;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                redraw();
            }
            return;
        case SDL_MOUSEMOTION: {
            const ScreenPixel at = inPicture(event.motion.x, event.motion.y);
            pointerMoved(at.x, at.y, sink);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int bit = buttonBit(event.button.button);
            if (bit == 0) return;
            const ScreenPixel at = inPicture(event.button.x, event.button.y);
            buttonChanged(bit, event.type == SDL_MOUSEBUTTONDOWN, at.x, at.y, sink);
            return;
        }
        case SDL_MOUSEWHEEL:
            if (line_ && line_->open()) {
                line_->scroll(-3 * event.wheel.y);
                redraw();
            }
            return;
        case SDL_KEYDOWN:
            if (lineKey(event.key.keysym.sym)) return;
            if (event.key.keysym.sym == SDLK_r && (event.key.keysym.mod & KMOD_CTRL) &&
                !(event.key.keysym.mod & (KMOD_ALT | KMOD_SHIFT | KMOD_GUI))) {
                if (resend_ && !event.key.repeat) resend_();
                return;
            }
            for (const int code : keyCodes(event.key.keysym.sym)) sink.keyTyped(code);
            if (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return;
            switch (event.key.keysym.sym) {
                case SDLK_LEFT: steer(Heading::kLeft, sink); return;
                case SDLK_RIGHT: steer(Heading::kRight, sink); return;
                case SDLK_UP: steer(Heading::kUp, sink); return;
                case SDLK_DOWN: steer(Heading::kDown, sink); return;
                case SDLK_SPACE:
                    if (!event.key.repeat) clickWithSpace(sink);
                    return;
                default: return;
            }
        case SDL_TEXTINPUT:
            if (line_ && line_->open()) return;
            for (const char* c = event.text.text; *c; ++c) {
                const auto code = static_cast<unsigned char>(*c);
                if (code >= 32 && code < 127) sink.keyTyped(code);
            }
            return;
        default: return;
    }
}

void SdlDisplay::collectInput(machine::InputSink& sink, int waitMs) {
    SDL_Event event;
    bool any = false;
    while (SDL_PollEvent(&event)) {
        any = true;
        handle(event, sink);
    }
    if (refreshLine()) redraw();
    if (any || waitMs <= 0) return;
    const int wait = lineWaitMs(waitMs);
    const bool woken = wait > 0 && SDL_WaitEventTimeout(&event, wait);
    if (woken) {
        handle(event, sink);
        while (SDL_PollEvent(&event)) handle(event, sink);
    }
    if (refreshLine()) redraw();
}

}  // namespace host
