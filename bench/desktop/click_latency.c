/* How long a program under test takes from a mouse click to the MIDI message the click makes:
   the click goes in through the X server's XTest extension, as a real mouse's would, and the
   message is caught where a synth would get it — a JACK MIDI input port of this helper's own, a
   network MIDI (UDP multicast) socket for programs with no JACK output, or the reading end of a
   FIFO that the program writes raw MIDI bytes to, as it would to a USB-MIDI cable's device.

     click_latency [OPTION...] CLICK...

   Each CLICK is X,Y in the program window's own pixels (not the screen's). The clicks are made in
   turn, over and over, until --count of them have been measured; a click written ~X,Y only
   prepares the next one (opens a list, say) and is not measured. The button is held for 30 ms, as
   by a quick hand. For each measured click the time from sending the button event the program
   acts on to the arrival of the first message of the expected kind is taken; a click whose message
   does not come within 2 s counts as missed, and three such in a row end the run. Over JACK, the
   server's xruns are counted (its xrun callback): a missed click during whose wait the server
   reported an xrun is told apart as lost in an xrun, whose cycle took the message with it,
   rather than one the program never sent.

     --expect program|note   the message a measured click makes: a Program Change (default), or a
                             Note On (for a program with no control that sends a Program Change)
     --acts-on press|release the button event the program acts on (default release); a click is
                             timed from it
     --first X,Y             one click before the first, not measured (selects a channel, say)
     --count N               measured clicks (default 20)
     --pid PID               the program's process: its window is the top-level window whose
                             _NET_WM_PID is PID (default: the largest mapped top-level window)
     --connect-from PORT     connect this JACK output port to the helper's input as soon as it
                             is there (for programs that do not connect to a named port themselves)
     --udp GROUP:PORT        listen for network MIDI instead of JACK: UDP datagrams to the multicast
                             GROUP and PORT, on the loopback device
     --fifo PATH             read raw MIDI bytes instead of JACK from the FIFO at PATH (made here
                             if it is not there)
     --wait-signal           start clicking on SIGUSR1 rather than as soon as the window is there

   The helper prints "listening NAME" once its input is open (NAME is the JACK port's full name,
   or "udp ..." or "fifo PATH"),
   then, after the clicks, "latency_us" with each measured click's figure, "median_us", "missed"
   (every missed click), and over JACK "missed_in_xrun" (those of them lost in an xrun) and
   "xruns" (the server's xruns from the first measured click on). The exit status is 0 when every
   measured click was answered. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "x_windows.h"

enum { kMaxClicks = 64, kMaxMeasured = 1000 };
static const int64_t kAnswerTimeoutNs = 2000000000;
static const int64_t kReadyTimeoutNs = 30000000000;

enum { kStatusProgramChange = 0xC0, kStatusNoteOn = 0x90 };

struct Click {
    int x, y;
    int measured;
};

/* One measured click in flight: the receiving side fills it in once, when armed. */
static atomic_int armed;
static atomic_int answered;
static int64_t arrivalNs;
static int expectedStatus = kStatusProgramChange;

/* The button event a measured click's time is taken from: the one the program acts on. */
enum ActsOn { kActsOnPress, kActsOnRelease };
static enum ActsOn actsOn = kActsOnRelease;
/* How long the button is held, as by a quick hand. */
static const int64_t kHoldNs = 30000000;

static jack_port_t* inputPort;
static jack_nframes_t sampleRate = 48000;
/* The server's xruns so far, counted in JACK's notification thread. */
static atomic_int xruns;

static int64_t nowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void sleepNs(int64_t ns) {
    struct timespec t = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static int isExpected(const unsigned char* bytes, size_t size) {
    if (size < 1 || (bytes[0] & 0xF0) != expectedStatus) return 0;
    /* A Note On with velocity 0 is a Note Off. */
    if (expectedStatus == kStatusNoteOn) return size >= 3 && bytes[2] != 0;
    return size >= 2;
}

static void noteArrival(int64_t when) {
    if (!atomic_load_explicit(&armed, memory_order_acquire)) return;
    if (atomic_load_explicit(&answered, memory_order_relaxed)) return;
    arrivalNs = when;
    atomic_store_explicit(&answered, 1, memory_order_release);
}

/* The arrival is CLOCK_MONOTONIC read here, in the process callback, plus the event's offset within
   the cycle. The click is stamped on the same clock in the main thread, so the interval mixes no
   clocks. jack_last_frame_time through jack_frames_to_time would instead give the cycle's start on
   the server's filtered estimate of its clock (on the dummy driver, a sleep-paced loop), a moment
   before the sender has even handed the message over in that cycle. Read here, the clock gives the
   first moment any client of the port, a synth say, can act on the message: the wait for the next
   cycle (up to one period, 1.3 ms at 64 frames and 48 kHz) counts, as a synth would feel it, and a
   sender that places its message later in the cycle pays that offset too. */
static int process(jack_nframes_t frames, void* unused) {
    (void)unused;
    void* buffer = jack_port_get_buffer(inputPort, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    if (count == 0) return 0;
    const int64_t cycleNs = nowNs();
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        if (!isExpected(event.buffer, event.size)) continue;
        noteArrival(cycleNs + (int64_t)event.time * 1000000000 / sampleRate);
    }
    return 0;
}

static int countXrun(void* unused) {
    (void)unused;
    atomic_fetch_add(&xruns, 1);
    return 0;
}

/* Network MIDI: one message a datagram; the arrival is stamped as the datagram is read. */
static void* readDatagrams(void* socketFd) {
    const int fd = *(int*)socketFd;
    unsigned char bytes[512];
    for (;;) {
        const ssize_t size = recv(fd, bytes, sizeof bytes, 0);
        const int64_t when = nowNs();
        if (size < 0) {
            if (errno == EINTR) continue;
            return NULL;
        }
        if (isExpected(bytes, (size_t)size)) noteArrival(when);
    }
}

static int openDatagrams(const char* groupAndPort) {
    char group[64];
    int port = 0;
    if (sscanf(groupAndPort, "%63[^:]:%d", group, &port) != 2 || port <= 0 || port > 65535) {
        fprintf(stderr, "click_latency: --udp wants GROUP:PORT, not %s\n", groupAndPort);
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    struct ip_mreq membership;
    memset(&membership, 0, sizeof membership);
    if (inet_pton(AF_INET, group, &membership.imr_multiaddr) != 1) {
        fprintf(stderr, "click_latency: %s is not an IPv4 address\n", group);
        close(fd);
        return -1;
    }
    membership.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        fprintf(stderr, "click_latency: cannot listen to %s on the loopback device: %s\n",
                groupAndPort, strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

/* Raw MIDI bytes: a message is complete at its last data byte (running status is followed), and its
   arrival is stamped as the read that completed it returns. */
static void* readFifo(void* fifoFd) {
    const int fd = *(int*)fifoFd;
    unsigned char bytes[512], message[3];
    size_t have = 0;
    for (;;) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, -1) < 0 && errno != EINTR) return NULL;
        const ssize_t size = read(fd, bytes, sizeof bytes);
        const int64_t when = nowNs();
        if (size < 0 && errno != EAGAIN && errno != EINTR) return NULL;
        for (ssize_t i = 0; i < size; ++i) {
            const unsigned char byte = bytes[i];
            if (byte >= 0xF8) continue; /* real-time bytes may come anywhere */
            if (byte & 0x80) {
                message[0] = byte;
                have = byte < 0xF0 ? 1 : 0;
                continue;
            }
            if (have == 0) continue;
            message[have++] = byte;
            const unsigned kind = message[0] & 0xF0;
            const size_t length = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
            if (have < length) continue;
            if (isExpected(message, length)) noteArrival(when);
            have = 1;
        }
    }
}

/* The FIFO's reading end, and a writing end of the helper's own that keeps it from ever reading as
   closed (a FIFO with no writer polls as hung up, at once and for ever). */
static int openFifo(const char* path) {
    if (mkfifo(path, 0600) != 0 && errno != EEXIST) {
        fprintf(stderr, "click_latency: cannot make the FIFO %s: %s\n", path, strerror(errno));
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC) < 0) {
        fprintf(stderr, "click_latency: cannot open the FIFO %s: %s\n", path, strerror(errno));
        return -1;
    }
    return fd;
}

/* The program's mapped top-level window, or 0 while there is none. */
static Window findWindow(Display* display, long pid) {
    Window root = DefaultRootWindow(display), parent = 0, found = 0;
    Window* children = NULL;
    unsigned count = 0;
    long largest = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
        if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
        if (pid != 0 && windowPid(display, children[i]) != pid) continue;
        const long area = (long)attributes.width * attributes.height;
        if (area > largest) {
            largest = area;
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

static int parseClick(const char* text, struct Click* click) {
    click->measured = text[0] != '~';
    if (!click->measured) ++text;
    char end = 0;
    return sscanf(text, "%d,%d%c", &click->x, &click->y, &end) == 2;
}

static void click(Display* display, Window window, const struct Click* at, int64_t* sentNs) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), at->x, at->y, &x, &y,
                          &child);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    /* Let the program see the pointer arrive before the button, as it would from a hand. */
    sleepNs(40000000);
    if (sentNs && actsOn == kActsOnPress) *sentNs = nowNs();
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XFlush(display);
    sleepNs(kHoldNs);
    if (sentNs && actsOn == kActsOnRelease) *sentNs = nowNs();
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XFlush(display);
}

static int compareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static void usage(void) {
    fprintf(stderr,
            "usage: click_latency [--expect program|note] [--acts-on press|release] [--first X,Y]\n"
            "                     [--count N] [--pid PID]\n"
            "                     [--connect-from PORT | --udp GROUP:PORT | --fifo PATH]\n"
            "                     [--wait-signal] CLICK...\n");
}

int main(int argc, char** argv) {
    struct Click clicks[kMaxClicks];
    int clickCount = 0, measuredCount = 20, waitSignal = 0, haveFirst = 0;
    struct Click first = {0, 0, 0};
    long pid = 0;
    const char* connectFrom = NULL;
    const char* udp = NULL;
    const char* fifo = NULL;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const int hasValue = i + 1 < argc;
        if (strcmp(a, "--expect") == 0 && hasValue) {
            const char* kind = argv[++i];
            if (strcmp(kind, "program") == 0)
                expectedStatus = kStatusProgramChange;
            else if (strcmp(kind, "note") == 0)
                expectedStatus = kStatusNoteOn;
            else
                return usage(), 2;
        } else if (strcmp(a, "--acts-on") == 0 && hasValue) {
            const char* edge = argv[++i];
            if (strcmp(edge, "press") == 0)
                actsOn = kActsOnPress;
            else if (strcmp(edge, "release") == 0)
                actsOn = kActsOnRelease;
            else
                return usage(), 2;
        } else if (strcmp(a, "--first") == 0 && hasValue) {
            if (!parseClick(argv[++i], &first)) return usage(), 2;
            haveFirst = 1;
        } else if (strcmp(a, "--count") == 0 && hasValue) {
            measuredCount = atoi(argv[++i]);
        } else if (strcmp(a, "--pid") == 0 && hasValue) {
            pid = atol(argv[++i]);
        } else if (strcmp(a, "--connect-from") == 0 && hasValue) {
            connectFrom = argv[++i];
        } else if (strcmp(a, "--udp") == 0 && hasValue) {
            udp = argv[++i];
        } else if (strcmp(a, "--fifo") == 0 && hasValue) {
            fifo = argv[++i];
        } else if (strcmp(a, "--wait-signal") == 0) {
            waitSignal = 1;
        } else if (a[0] != '-' && clickCount < kMaxClicks && parseClick(a, &clicks[clickCount])) {
            ++clickCount;
        } else {
            return usage(), 2;
        }
    }
    int anyMeasured = 0;
    for (int i = 0; i < clickCount; ++i) anyMeasured |= clicks[i].measured;
    if (!anyMeasured || measuredCount < 1 || measuredCount > kMaxMeasured) return usage(), 2;

    /* The go signal is taken with sigtimedwait, so it is blocked in every thread, including the
       ones JACK starts. */
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &go, NULL);

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "click_latency: cannot open the X display\n");
        return 2;
    }
    XSetErrorHandler(&ignoreXErrors);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        fprintf(stderr, "click_latency: the X server has no XTest extension\n");
        return 2;
    }

    jack_client_t* client = NULL;
    int socketFd = -1, fifoFd = -1;
    pthread_t reader;
    if (udp && fifo) return usage(), 2;
    if (fifo) {
        fifoFd = openFifo(fifo);
        if (fifoFd < 0) return 2;
        if (pthread_create(&reader, NULL, &readFifo, &fifoFd) != 0) return 2;
        printf("listening fifo %s\n", fifo);
    } else if (udp) {
        socketFd = openDatagrams(udp);
        if (socketFd < 0) return 2;
        if (pthread_create(&reader, NULL, &readDatagrams, &socketFd) != 0) return 2;
        printf("listening udp %s on the loopback device\n", udp);
    } else {
        jack_status_t status;
        client = jack_client_open("click-latency", JackNoStartServer, &status);
        if (!client) {
            fprintf(stderr, "click_latency: no JACK server to join (status 0x%x)\n",
                    (unsigned)status);
            return 2;
        }
        sampleRate = jack_get_sample_rate(client);
        inputPort = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!inputPort || jack_set_process_callback(client, &process, NULL) != 0 ||
            jack_set_xrun_callback(client, &countXrun, NULL) != 0 || jack_activate(client) != 0) {
            fprintf(stderr, "click_latency: cannot open a JACK MIDI input\n");
            return 2;
        }
        printf("listening %s\n", jack_port_name(inputPort));
    }
    fflush(stdout);

    /* Ready once the program is connected (and, if asked, told to go), then once its window is
       there. The window is looked for only then: a program may flash others while it starts. */
    int64_t readyBy = nowNs() + kReadyTimeoutNs;
    int connected = client == NULL, signalled = !waitSignal;
    while (!connected || !signalled) {
        if (!signalled) {
            const struct timespec tick = {0, 20000000};
            signalled = sigtimedwait(&go, NULL, &tick) == SIGUSR1;
            if (signalled) readyBy = nowNs() + kReadyTimeoutNs;
        } else {
            sleepNs(20000000);
        }
        if (!connected && connectFrom) {
            const int made = jack_connect(client, connectFrom, jack_port_name(inputPort));
            connected = made == 0 || made == EEXIST;
        } else if (!connected) {
            connected = jack_port_connected(inputPort) > 0;
        }
        if (signalled && !connected && nowNs() > readyBy) {
            fprintf(stderr, "click_latency: nothing was connected to the MIDI input\n");
            return 3;
        }
    }
    Window window = 0;
    while (!(window = findWindow(display, pid))) {
        if (nowNs() > readyBy) {
            fprintf(stderr, "click_latency: no window to click\n");
            return 3;
        }
        sleepNs(20000000);
    }
    if (!waitSignal) {
        /* A window just mapped may not be drawn or listening yet, nor the program's last. */
        sleepNs(1000000000);
        const Window settled = findWindow(display, pid);
        if (settled) window = settled;
    }

    if (haveFirst) {
        click(display, window, &first, NULL);
        sleepNs(300000000);
    }
    double latencyUs[kMaxMeasured];
    int measured = 0, missed = 0, missedInXrun = 0, missedInARow = 0, xrunsAtFirst = -1;
    for (int step = 0; measured + missed < measuredCount && missedInARow < 3; ++step) {
        const struct Click* at = &clicks[step % clickCount];
        if (!at->measured) {
            click(display, window, at, NULL);
            sleepNs(300000000);
            continue;
        }
        atomic_store(&answered, 0);
        atomic_store(&armed, 1);
        const int xrunsBefore = atomic_load(&xruns);
        if (xrunsAtFirst < 0) xrunsAtFirst = xrunsBefore;
        int64_t sentNs = 0;
        click(display, window, at, &sentNs);
        while (!atomic_load_explicit(&answered, memory_order_acquire) &&
               nowNs() - sentNs < kAnswerTimeoutNs) {
            sleepNs(200000);
        }
        atomic_store(&armed, 0);
        if (atomic_load_explicit(&answered, memory_order_acquire)) {
            latencyUs[measured++] = (double)(arrivalNs - sentNs) / 1e3;
            missedInARow = 0;
        } else {
            const int xrunsMeanwhile = atomic_load(&xruns) - xrunsBefore;
            fprintf(stderr, "click_latency: click %d, at %d,%d, got no answer",
                    measured + missed + 1, at->x, at->y);
            if (client) fprintf(stderr, " (%d JACK xruns while it was awaited)", xrunsMeanwhile);
            fprintf(stderr, "\n");
            if (xrunsMeanwhile > 0) ++missedInXrun;
            ++missed;
            ++missedInARow;
        }
        /* The next click lands at a different point of the JACK cycle each time. */
        sleepNs(200000000 + (int64_t)(step * 7919 % 1500) * 1000);
    }
    missed += measuredCount - measured - missed;
    const int xrunsWhileClicking = xrunsAtFirst < 0 ? 0 : atomic_load(&xruns) - xrunsAtFirst;

    printf("latency_us");
    for (int i = 0; i < measured; ++i) printf(" %.1f", latencyUs[i]);
    printf("\n");
    if (measured > 0) {
        qsort(latencyUs, (size_t)measured, sizeof latencyUs[0], &compareDoubles);
        const double median = measured % 2
                                  ? latencyUs[measured / 2]
                                  : (latencyUs[measured / 2 - 1] + latencyUs[measured / 2]) / 2;
        printf("median_us %.1f\n", median);
    }
    printf("missed %d\n", missed);
    if (client) printf("missed_in_xrun %d\nxruns %d\n", missedInXrun, xrunsWhileClicking);
    fflush(stdout);

    if (client) jack_client_close(client);
    XCloseDisplay(display);
    return missed == 0 ? 0 : 1;
}
