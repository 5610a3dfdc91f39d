/* The least an SDL2 program costs from a click to a byte at a FIFO: the window of minimal_sdl.c,
   which writes one byte to the FIFO on each release of a mouse button, as soon as SDL hands the
   release over. The floor KORVATUN's click to MIDI over a FIFO is measured against.

     minimal_fifo FIFO

   The stream is MIDI: a Program Change's status byte for channel 2 once, at the start, then on
   each release one program number (0 and 1 in turn), which running status makes a whole Program
   Change. SDL's capture of the mouse while a button is held is off, as in KORVATUN: with it, SDL
   asks the X server three times before it hands a release over. */
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

enum { kProgramChangeOnChannel2 = 0xC1 };

static int writeByte(int fd, unsigned char byte) { return write(fd, &byte, 1) == 1; }

int main(int argc, char** argv) {
    if (argc != 2) {
        SDL_Log("usage: minimal_fifo FIFO");
        return 2;
    }
    /* The FIFO's reader is there first, so the open does not wait. */
    const int fifo = open(argv[1], O_WRONLY | O_CLOEXEC);
    if (fifo < 0 || !writeByte(fifo, kProgramChangeOnChannel2)) {
        SDL_Log("minimal_fifo: cannot write to %s", argv[1]);
        return 1;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (!window) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 85, 85, 85));
    SDL_UpdateWindowSurface(window);
    unsigned char program = 0;
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_MOUSEBUTTONUP) {
            if (!writeByte(fifo, program)) break;
            program ^= 1;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            SDL_UpdateWindowSurface(window);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    close(fifo);
    return 0;
}
