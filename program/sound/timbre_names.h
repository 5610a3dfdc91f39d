#pragma once

// The display names of the MT-32's 128 preset timbres, by MIDI program number; each is 3 to 8
// characters long.
extern const char* const timbreNames[128];
