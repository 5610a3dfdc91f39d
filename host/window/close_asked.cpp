#include "host/window/close_asked.h"

#include <SDL2/SDL.h>

namespace host {

namespace {

// As many of SDL's window events as are looked at in one go: a close is among the first.
constexpr int kEventsLookedAt = 64;

}  // namespace

bool windowCloseAsked() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    SDL_PumpEvents();
    SDL_Event events[kEventsLookedAt];
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    const int count =
        SDL_PeepEvents(events, kEventsLookedAt, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i) {
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    }
    return false;
}

}  // namespace host
