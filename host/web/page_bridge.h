#pragma once

#include <cstdint>

// What the page (page_bridge.js) does for the program's machine. Strings go out as UTF-8 with a
// terminating zero. A string the page hands back is written as far as the buffer takes it, with
// a zero after it, and the call returns the whole string's length in bytes, so that the caller
// can ask again with room for all of it.
extern "C" {

// Shows a 640 x 480 picture of RGBA bytes, row by row.
void korvatun_page_present(const std::uint8_t* rgba);
// Shows the desktop's pointer over the canvas, or hides it.
void korvatun_page_pointer(int visible);
// The screen leaves graphics mode (1) or enters it (0): what the program writes on stdout from
// then on is what the page shows when it ends.
void korvatun_page_text_mode(int text);

// What the screen says, for a screen reader: `said` is what just changed ("Channel 5: Sitar", the
// text the pointer came to; "" for nothing new), `summary` every channel button as it stands.
void korvatun_page_screen_reading(const char* said, const char* summary);

// Gives the browser up to `ms` milliseconds (0: only what is waiting), ending at once when input
// or a change of MIDI outputs arrives. The program's stack is kept while it waits.
void korvatun_page_wait(int ms);
// The next input event, or 0 when none is waiting. `fields` takes four numbers: for a pointer
// move (1) x and y in screen pixels; for a button (2) the DOM button number, 1 pressed or 0
// released, x and y; for a key (3) nothing, its KeyboardEvent key going to `text`.
int korvatun_page_take_event(int* fields, char* text, int textSize);

// The URL parameter `name`: its length, or -1 when it is not there.
int korvatun_page_setting(const char* name, char* value, int valueSize);

// What the address chose for MIDI: no MIDI interface (0), the automatic choice (1) or an output's
// name (2). Unless it is none, the page asks the browser for MIDI now.
void korvatun_page_midi_choice(int kind);
// The browser's answer: -1 while the page asks (or has not yet), 0 it said no, 1 MIDI, 2 it has
// no Web MIDI.
int korvatun_page_midi_answer();
// What the browser threw when it said no: the exception's message.
int korvatun_page_midi_problem(char* why, int whySize);
// Whether the answer, the outputs or the user's pick changed, the page asks again, or the user
// asked for every channel again, since the last call.
int korvatun_page_midi_changed();
// Whether the user asked for every channel again since the last call.
int korvatun_page_midi_resend_asked();
// The outputs there now, one "id<TAB>name<TAB>label" line each, in the browser's order: the label
// is how the page shows the output, apart from others of the same name.
int korvatun_page_midi_outputs(char* list, int listSize);
// The output the user picked on the page, or "" for the choice's; -1 until the user picks.
int korvatun_page_midi_picked(char* id, int idSize);
// The output the user picked on an earlier visit, as "id<TAB>name"; -1 for none.
int korvatun_page_midi_remembered(char* pick, int pickSize);
// Whether the page's GM switch is on (the General MIDI map), and its audition switch.
int korvatun_page_midi_mapped();
int korvatun_page_midi_auditioned();
// The channels kept on an earlier visit, in the channels file's words; -1 for none.
int korvatun_page_channels(char* text, int textSize);
// Keeps the channels (`text`, in the channels file's words) for the next visit, and offers them
// as a Standard MIDI File of `size` bytes to download.
void korvatun_page_keep_channels(const char* text, const std::uint8_t* setup, int size);
// Sends one message to the output `id`; 0 when it could not (the output is gone, or it threw).
int korvatun_page_midi_send(const char* id, const std::uint8_t* data, int size);
// Why the last message that could not be sent did not go: what the output threw, or "" when it
// was not there.
int korvatun_page_midi_refusal(char* why, int whySize);
// Shows where MIDI goes, in the program's words: the line; whether an output is attached (1),
// for "Send all again"; the picker's entry for the choice's output; the id of the output picked
// over it ("" for none), and the entry to show for it while it is not listed.
void korvatun_page_midi_state(const char* line, int playing, const char* automatic,
                              const char* picked, const char* absent);
}
