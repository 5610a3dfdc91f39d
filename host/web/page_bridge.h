#pragma once

#include <cstdint>

// What the page (page_bridge.js) does for the program's machine. Strings go out as UTF-8 with a
// terminating zero; a string the page hands back is cut to the buffer's size.
extern "C" {

// Shows a 640 x 480 picture of RGBA bytes, row by row.
void korvatun_page_present(const std::uint8_t* rgba);
// Shows the desktop's pointer over the canvas, or hides it.
void korvatun_page_pointer(int visible);
// The screen leaves graphics mode (1) or enters it (0): what the program writes on stdout from
// then on is what the page shows when it ends.
void korvatun_page_text_mode(int text);

// Gives the browser up to `ms` milliseconds (0: only what is waiting), ending at once when input
// or a change of MIDI outputs arrives. The program's stack is kept while it waits.
void korvatun_page_wait(int ms);
// The next input event, or 0 when none is waiting. `fields` takes four numbers: for a pointer
// move (1) x and y in screen pixels; for a button (2) the DOM button number, 1 pressed or 0
// released, x and y; for a key (3) nothing, its KeyboardEvent key going to `text`.
int korvatun_page_take_event(int* fields, char* text, int textSize);

// The URL parameter `name`, or -1 when it is not there.
int korvatun_page_setting(const char* name, char* value, int valueSize);

// Whether the page has Web MIDI (the browser has it and the user allowed it).
int korvatun_page_has_midi();
// Whether the outputs changed or the user picked one since the last call.
int korvatun_page_midi_changed();
// The outputs there now, one "id<TAB>name" line each, in the browser's order.
void korvatun_page_midi_outputs(char* list, int listSize);
// The output the user picked, or "" for the page's own choice.
void korvatun_page_midi_picked(char* id, int idSize);
// Sends one message to the output `id`; 0 when it could not (the output is gone, say).
int korvatun_page_midi_send(const char* id, const std::uint8_t* data, int size);
// Shows where MIDI goes: the output's name, or "" while it waits for one.
void korvatun_page_midi_state(const char* name);
}
