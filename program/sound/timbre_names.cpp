/*
 * Supplies the text for the instrument grid and for the name field of the channel buttons, both of
 * which use a program number from 0 to 127 directly as the index.
 */
#include "program/sound/timbre_names.h"

// Position carries the meaning: entry 0 is AcPiano1 and entry 40, the first of the sixth line, is
// EchoBell, so moving a name changes the label but not the sound sent. Eight characters take 64
// pixels in the 8 x 8 default font, which fits the 75-pixel buttons.
const char* const timbreNames[128] = {
    "AcPiano1", "AcPiano2", "AcPiano3", "ElPiano1", "ElPiano2", "ElPiano3", "ElPiano4", "Honkytnk",
    "ElOrgan1", "ElOrgan2", "ElOrgan3", "ElOrgan4", "PipeOrg1", "PipeOrg2", "PipeOrg3", "Acordion",
    "Harpsi1",  "Harpsi2",  "Harpsi3",  "Clavi1",   "Clavi2",   "Clavi3",   "Celesta1", "Celesta2",
    "SynBras1", "SynBras2", "SynBras3", "SynBras4", "SynBass1", "SynBass2", "SynBass3", "SynBass4",
    "Fantasy",  "HarmoPan", "Chorale",  "Glasses",  "Sndtrack", "Atmspher", "WarmBell", "FunnyVox",
    "EchoBell", "IceRain",  "Oboe2001", "EchoPan",  "DocSolo",  "Schldaze", "Bllsnger", "SqrWave",
    "StrSect1", "StrSect2", "StrSect3", "Pzzicato", "Violin1",  "Violin2",  "Cello1",   "Cello2",
    "Cntrbass", "Harp1",    "Harp2",    "Guitar1",  "Guitar2",  "ElGuit1",  "ElGuit2",  "Sitar",
    "AcBass1",  "AcBass2",  "ElBass1",  "ElBass2",  "SlpBass1", "SlpBass2", "Frtless1", "Frtless2",
    "Flute1",   "Flute2",   "Piccolo1", "Piccolo2", "Recorder", "PanPipes", "Sax1",     "Sax2",
    "Sax3",     "Sax4",     "Clrinet1", "Clrinet2", "Oboe",     "EngHorn",  "Bassoon",  "Hrmonica",
    "Trumpet1", "Trumpet2", "Trmbone1", "Trmbone2", "FrHorn1",  "FrHorn2",  "Tuba",     "BrsSect1",
    "BrsSect2", "Vibe1",    "Vibe2",    "SynMllet", "Windbell", "Glock",    "TubeBell", "Xylphone",
    "Marimba",  "Koto",     "Sho",      "Shkhachi", "Whistle1", "Whistle2", "Bttlblow", "Brthpipe",
    "Timpani",  "MelTom",   "DepSnare", "ElPerc1",  "ElPerc2",  "Taiko",    "TaikoRim", "Cymbal",
    "Cstanets", "Triangle", "OrcheHit", "Tlephone", "BrdTweet", "1NoteJam", "Wtrbells", "JungTune",
};
