#include "host/window/message_box.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "host/system/exit_status.h"
#include "host/window/quiet_stderr.h"

namespace host {

namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// The display gone while the box is up: nothing more can be shown or asked of it, and the line
// is on stderr already. Xlib's own handler would exit through the static objects, and in the
// box's own process, which SDL forks, wait for a thread that is not there.
int onLostDisplay(Display*) { _exit(exit_status::kBadSetting); }

}  // namespace

bool showErrorBox(const std::string& text) {
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return false;
    // Close signals stay the process's own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string_view driver = current ? current : "";
    const bool onX = driver == "x11";
    const XIOErrorHandler previous = onX ? XSetIOErrorHandler(&onLostDisplay) : nullptr;
    const bool shown =
        driver != "offscreen" && driver != "dummy" && !driver.empty() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "KORVATUN", text.c_str(), nullptr) == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (onX) XSetIOErrorHandler(previous);
    return shown;
}

}  // namespace host
