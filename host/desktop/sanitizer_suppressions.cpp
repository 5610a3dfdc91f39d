// Built into the executable only with the sanitizers: what the system's libraries keep until
// the process ends is not reported as our leak. D-Bus, which SDL's window uses for input
// methods and the screensaver, keeps a buffer for good. SDL 2's X11 driver asks for its
// window's children at each ConfigureNotify and never frees the list (a few bytes each time the
// window that has the 8-bit picture's child is moved or resized); the program itself never asks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:XQueryTree\n";
}

// The list of suppressions that matched is not written at the end either: it is no report, and
// written to a stderr nobody reads it would hold the end up, as no line of the program's does.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
