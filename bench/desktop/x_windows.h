/* What the bench helpers need to know of the X server's windows. */
#ifndef KORVATUN_BENCH_X_WINDOWS_H
#define KORVATUN_BENCH_X_WINDOWS_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>

/* Windows that go away while they are looked at are no error for a watcher. */
static inline int ignoreXErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

/* The process id a window says it belongs to, or 0 when it does not say. */
static inline long windowPid(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    long pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1) pid = *(long*)data;
        XFree(data);
    }
    return pid;
}

#endif
