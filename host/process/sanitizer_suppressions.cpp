// Built into the executable only with the sanitizers: what the system's libraries keep until
// the process ends is not reported as our leak. D-Bus, which SDL's window uses for input
// methods and the screensaver, keeps a buffer for good.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
