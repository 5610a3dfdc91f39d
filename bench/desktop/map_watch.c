/* Starts a program and tells how long it took, from exec to its window being mapped, as the X
   server saw it: the MapNotify of the program's first top-level window that stays mapped.

     map_watch RESULT_FILE PROGRAM [ARGUMENT...]

   RESULT_FILE gets "pid N" as soon as the program is started, then "mapped_ms T" once its window
   has stayed mapped for half a second (T is still the time of the MapNotify), or
   "unmapped_timeout" after 30 s without, or "exited_unmapped" if the program ends first. The
   program's own output goes where map_watch's goes. map_watch then stays until the program ends,
   ending it in turn when it is itself told to end (SIGTERM, SIGINT, SIGHUP), so that one process
   id stands for both; its exit status is the program's.

   The root window's SubstructureNotify events are selected before the fork, so no map can be
   missed and nothing is polled for. With no window manager (the bench's own Xvfb) a top-level
   window is a child of the root window. A window whose _NET_WM_PID names another process is not
   the program's; one without that property is taken as the program's, since nothing else is
   starting windows on this server. Override-redirect windows (menus, tooltips) do not count. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "x_windows.h"

static const double kMapTimeoutS = 30.0;
/* A window counts once it has stayed mapped this long: some programs flash a window of their
   own making (VMPK maps and unmaps a bare one while building its main window). */
static const double kStaysMappedS = 0.5;
enum { kMaxCandidates = 64 };

static volatile sig_atomic_t stopSignal = 0;

static void noteStop(int signal) { stopSignal = signal; }

static double nowS(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void writeResult(FILE* result, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
static void writeResult(FILE* result, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vfprintf(result, format, arguments);
    va_end(arguments);
    fflush(result);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: map_watch RESULT_FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    FILE* result = fopen(argv[1], "w");
    if (!result) {
        fprintf(stderr, "map_watch: cannot write %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "map_watch: cannot open the X display\n");
        return 2;
    }
    XSetErrorHandler(&ignoreXErrors);
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    fcntl(fileno(result), F_SETFD, FD_CLOEXEC);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    /* The selection is in force at the server before the program can map anything. */
    XSync(display, False);

    struct sigaction stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = &noteStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, NULL);
    sigaction(SIGINT, &stop, NULL);
    sigaction(SIGHUP, &stop, NULL);

    const double startS = nowS();
    const pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "map_watch: fork failed: %s\n", strerror(errno));
        return 2;
    }
    if (child == 0) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        execvp(argv[2], argv + 2);
        fprintf(stderr, "map_watch: cannot run %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    writeResult(result, "pid %ld\n", (long)child);

    /* Windows mapped and not yet unmapped, each with the time of its map. */
    struct Candidate {
        Window window;
        double mappedS;
    } candidates[kMaxCandidates];
    int candidateCount = 0, mapped = 0, exited = 0, status = 0;
    while (!mapped && !exited && !stopSignal) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const double eventS = nowS();
            if (event.type == MapNotify && event.xmap.event == root &&
                !event.xmap.override_redirect && candidateCount < kMaxCandidates) {
                const long owner = windowPid(display, event.xmap.window);
                if (owner != 0 && owner != (long)child) continue;
                candidates[candidateCount].window = event.xmap.window;
                candidates[candidateCount].mappedS = eventS;
                ++candidateCount;
            } else if (event.type == UnmapNotify || event.type == DestroyNotify) {
                const Window gone =
                    event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
                for (int i = 0; i < candidateCount; ++i) {
                    if (candidates[i].window != gone) continue;
                    candidates[i] = candidates[--candidateCount];
                    break;
                }
            }
        }
        /* The earliest map of a window that has stayed is the figure. */
        double nextCheckS = nowS() + 0.02;
        int earliest = -1;
        for (int i = 0; i < candidateCount; ++i) {
            if (earliest < 0 || candidates[i].mappedS < candidates[earliest].mappedS) earliest = i;
        }
        if (earliest >= 0) {
            const double staysByS = candidates[earliest].mappedS + kStaysMappedS;
            if (nowS() >= staysByS) {
                writeResult(result, "mapped_ms %.3f\n",
                            (candidates[earliest].mappedS - startS) * 1e3);
                mapped = 1;
                break;
            }
            if (staysByS < nextCheckS) nextCheckS = staysByS;
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            writeResult(result, "exited_unmapped\n");
            exited = 1;
            break;
        }
        if (nowS() - startS > kMapTimeoutS) {
            writeResult(result, "unmapped_timeout\n");
            break;
        }
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        const int waitMs = (int)((nextCheckS - nowS()) * 1e3) + 1;
        poll(&connection, 1, waitMs > 0 ? waitMs : 0);
    }
    XCloseDisplay(display);
    fclose(result);

    /* From here on this process only stands in for the program. */
    while (!exited) {
        if (stopSignal) {
            kill(child, SIGTERM);
            stopSignal = 0;
        }
        const pid_t done = waitpid(child, &status, 0);
        if (done == child)
            exited = 1;
        else if (done < 0 && errno != EINTR)
            break;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}
