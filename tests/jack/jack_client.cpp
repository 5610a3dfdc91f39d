// A JACK client for the tests, in a process of its own: a MIDI input CLIENT:midi_in that writes
// "ready" once it runs and then each message it gets as a line of hexadecimal bytes on standard
// output ("C4 3F"). With --makes-sound it has an audio output too, as a synth has; without, it
// looks like any other program's input, a keyboard's, say.
//   korvatun_test_jack_client CLIENT [--makes-sound]
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

jack_port_t* input = nullptr;
jack_ringbuffer_t* received = nullptr;
volatile sig_atomic_t ending = 0;

// Each event's bytes, after a length byte, for the main thread to print.
int process(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(input, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size > 255) continue;
        if (jack_ringbuffer_write_space(received) < event.size + 1) continue;
        const auto length = static_cast<char>(event.size);
        jack_ringbuffer_write(received, &length, 1);
        jack_ringbuffer_write(received, reinterpret_cast<const char*>(event.buffer), event.size);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool makesSound = argc == 3 && std::strcmp(argv[2], "--makes-sound") == 0;
    if (argc != 2 && !makesSound) {
        std::fprintf(stderr, "usage: korvatun_test_jack_client CLIENT [--makes-sound]\n");
        return 2;
    }
    signal(SIGTERM, [](int) { ending = 1; });
    jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, nullptr);
    if (!client) return 1;
    received = jack_ringbuffer_create(64 * 1024);
    input = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (makesSound) {
        jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    jack_set_process_callback(client, &process, nullptr);
    if (!input || jack_activate(client) != 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!ending) {
        unsigned char length = 0;
        if (jack_ringbuffer_read_space(received) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        jack_ringbuffer_read(received, reinterpret_cast<char*>(&length), 1);
        unsigned char bytes[256];
        jack_ringbuffer_read(received, reinterpret_cast<char*>(bytes), length);
        for (unsigned i = 0; i < length; ++i) std::printf(i ? " %02X" : "%02X", bytes[i]);
        std::printf("\n");
        std::fflush(stdout);
    }
    jack_client_close(client);
}
