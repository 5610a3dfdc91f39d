#include "host/window/sdl_display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/process/settings.h"
#include "machine/video/palette.h"
#include "pc/keys.h"
#include "pc/mouse_calls.h"

namespace host {

namespace {

int largestFittingScale() {
    SDL_Rect usable{0, 0, pc::screen::kWidth, pc::screen::kHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    // Leave room for the window's title bar and borders.
    const int scale =
        std::min((usable.w - 16) / pc::screen::kWidth, (usable.h - 48) / pc::screen::kHeight);
    return std::clamp(scale, 1, kMaxScale);
}

// While it lives, what the video libraries print straight to stderr while SDL probes for a
// desktop (Wayland's complaints when there is none, say) goes nowhere: SDL's own error says
// what went wrong, once.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0) close(nowhere);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

bool startVideo() {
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

// The X window the program shows, for telling its errors from others'.
Window shownWindow = 0;
XErrorHandler previousErrorHandler = nullptr;

[[noreturn]] void displayLost(const char* line) {
    // The display is gone: nothing more may be asked of it, not even on the way out.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
    _exit(kDisplayLostStatus);
}

int onXIoError(Display*) { displayLost("korvatun: lost the connection to the display\n"); }

int onXError(Display* display, XErrorEvent* error) {
    if (shownWindow != 0 && error->resourceid == shownWindow &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        displayLost("korvatun: the window was destroyed\n");
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

// On X11, losing the display (its server gone, the window destroyed by another client) ends the
// program at once, with one line; Xlib's own handlers would exit through the program's static
// objects, which would ask the lost display again. The server can go as soon as the window is
// on it: the handler for a lost connection is there before the window is made.
void watchForLostConnection(const std::string& driver) {
    if (driver == "x11") XSetIOErrorHandler(&onXIoError);
}

void watchForDestroyedWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    shownWindow = info.info.x11.window;
    previousErrorHandler = XSetErrorHandler(&onXError);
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

SdlDisplay::SdlDisplay(const WindowOptions& options) {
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
        throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError() +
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
    watchForLostConnection(driver);
    const int scale = options.scale.value_or(largestFittingScale());
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("KORVATUN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               pc::screen::kWidth * scale, pc::screen::kHeight * scale, flags);
    if (!window_) {
        const std::string error = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error("cannot open a window: " + error +
                                 " (KORVATUN_DISPLAY=headless runs without one)");
    }
    SDL_SetWindowMinimumSize(window_, pc::screen::kWidth, pc::screen::kHeight);
    // A window larger than any screen shows nothing more, and its surface's size in bytes would
    // not fit SDL's int.
    SDL_SetWindowMaximumSize(window_, pc::screen::kWidth * kMaxScale,
                             pc::screen::kHeight * kMaxScale);
    SDL_StartTextInput();
    watchForDestroyedWindow(window_);
    wakeEvent_ = SDL_RegisterEvents(1);
}

SdlDisplay::~SdlDisplay() {
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void SdlDisplay::showMidiState(const machine::midi::OutputState& state) {
    const std::string title =
        std::string("KORVATUN - ") + (state.attached ? state.port : "waiting for MIDI output");
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlDisplay::wake() {
    if (wakeEvent_ == static_cast<std::uint32_t>(-1)) return;
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
}

// Without a window manager to keep to the maximum size, another program can make the window any
// size at all: it is put back within the maximum before anything is drawn into it.
bool SdlDisplay::keepWithinMaximum() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const int maxWidth = pc::screen::kWidth * kMaxScale;
    const int maxHeight = pc::screen::kHeight * kMaxScale;
    if (width <= maxWidth && height <= maxHeight) return true;
    SDL_SetWindowSize(window_, std::min(width, maxWidth), std::min(height, maxHeight));
    return false;
}

SdlDisplay::Placement SdlDisplay::placement() const {
    int width = pc::screen::kWidth;
    int height = pc::screen::kHeight;
    SDL_GetWindowSize(window_, &width, &height);
    const int scale =
        std::max(1, std::min(width / pc::screen::kWidth, height / pc::screen::kHeight));
    return {scale, (width - pc::screen::kWidth * scale) / 2,
            (height - pc::screen::kHeight * scale) / 2};
}

void SdlDisplay::present(const machine::video::Framebuffer& frame,
                         const machine::PointerState& pointer) {
    frame_ = &frame;
    if (pointer.visible != cursorShown_) {
        SDL_ShowCursor(pointer.visible ? SDL_ENABLE : SDL_DISABLE);
        cursorShown_ = pointer.visible;
    }
    redraw();
}

void SdlDisplay::redraw() {
    if (!keepWithinMaximum()) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || !frame_) return;
    const Placement place = placement();
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    std::array<Uint32, pc::color::kCount> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const auto& c = machine::video::kDefaultPalette[i];
        colors[i] = SDL_MapRGB(surface->format, c.r, c.g, c.b);
    }
    const int bytes = surface->format->BytesPerPixel;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int y = 0; y < pc::screen::kHeight; ++y) {
        const std::uint8_t* source = frame_->row(y);
        for (int dy = 0; dy < place.scale; ++dy) {
            const int ty = place.top + y * place.scale + dy;
            if (ty < 0 || ty >= surface->h) continue;
            auto* line = static_cast<Uint8*>(surface->pixels) +
                         static_cast<std::ptrdiff_t>(ty) * surface->pitch;
            for (int x = 0; x < pc::screen::kWidth; ++x) {
                const Uint32 color = colors[source[x] & 0x0F];
                for (int dx = 0; dx < place.scale; ++dx) {
                    const int tx = place.left + x * place.scale + dx;
                    if (tx < 0 || tx >= surface->w) continue;
                    Uint8* p = line + static_cast<std::ptrdiff_t>(tx) * bytes;
                    if (bytes == 4) {
                        *reinterpret_cast<Uint32*>(p) = color;
                    } else if (bytes == 2) {
                        *reinterpret_cast<Uint16*>(p) = static_cast<Uint16>(color);
                    } else {
                        SDL_memcpy(p, &color, static_cast<std::size_t>(bytes));
                    }
                }
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

void SdlDisplay::handle(const SDL_Event& event, machine::InputSink& sink) {
    const Placement place = placement();
    const auto toScreen = [&](int wx, int wy) {
        const int x = std::clamp((wx - place.left) / place.scale, 0, pc::screen::kWidth - 1);
        const int y = std::clamp((wy - place.top) / place.scale, 0, pc::screen::kHeight - 1);
        sink.pointerMoved(x, y);
    };
    switch (event.type) {
        case SDL_QUIT: sink.closeRequested(); return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) sink.closeRequested();
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !keepWithinMaximum()) return;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                redraw();
            }
            return;
        case SDL_MOUSEMOTION: toScreen(event.motion.x, event.motion.y); return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int bit = buttonBit(event.button.button);
            if (bit == 0) return;
            toScreen(event.button.x, event.button.y);
            sink.buttonChanged(bit, event.type == SDL_MOUSEBUTTONDOWN);
            return;
        }
        case SDL_KEYDOWN:
            for (const int code : keyCodes(event.key.keysym.sym)) sink.keyTyped(code);
            return;
        case SDL_TEXTINPUT:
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
    if (any || waitMs <= 0) return;
    if (!SDL_WaitEventTimeout(&event, waitMs)) return;
    handle(event, sink);
    while (SDL_PollEvent(&event)) handle(event, sink);
}

}  // namespace host
