#include "host/follow/general_midi.h"

#include <array>

namespace host {

namespace {

// By MT-32 program: its preset timbre, the General MIDI program it maps to, and why where the
// choice is not plain. Where the MT-32 has more of an instrument than General MIDI, one marked
// "variant" shares its program with another of its kind.
constexpr std::array<std::uint8_t, 128> kGeneralMidiPrograms = {
    0,    //   0 AcPiano1 -> Acoustic Grand Piano
    1,    //   1 AcPiano2 -> Bright Acoustic Piano
    0,    //   2 AcPiano3 -> Acoustic Grand Piano (variant)
    4,    //   3 ElPiano1 -> Electric Piano 1
    5,    //   4 ElPiano2 -> Electric Piano 2
    4,    //   5 ElPiano3 -> Electric Piano 1 (variant)
    5,    //   6 ElPiano4 -> Electric Piano 2 (variant)
    3,    //   7 Honkytnk -> Honky-tonk Piano
    16,   //   8 ElOrgan1 -> Drawbar Organ
    17,   //   9 ElOrgan2 -> Percussive Organ
    18,   //  10 ElOrgan3 -> Rock Organ
    16,   //  11 ElOrgan4 -> Drawbar Organ (variant)
    19,   //  12 PipeOrg1 -> Church Organ
    19,   //  13 PipeOrg2 -> Church Organ (variant)
    19,   //  14 PipeOrg3 -> Church Organ (variant)
    21,   //  15 Acordion -> Accordion
    6,    //  16 Harpsi1  -> Harpsichord
    6,    //  17 Harpsi2  -> Harpsichord (variant)
    6,    //  18 Harpsi3  -> Harpsichord (variant)
    7,    //  19 Clavi1   -> Clavinet
    7,    //  20 Clavi2   -> Clavinet (variant)
    7,    //  21 Clavi3   -> Clavinet (variant)
    8,    //  22 Celesta1 -> Celesta
    8,    //  23 Celesta2 -> Celesta (variant)
    62,   //  24 SynBras1 -> Synth Brass 1
    63,   //  25 SynBras2 -> Synth Brass 2
    62,   //  26 SynBras3 -> Synth Brass 1 (variant)
    63,   //  27 SynBras4 -> Synth Brass 2 (variant)
    38,   //  28 SynBass1 -> Synth Bass 1
    39,   //  29 SynBass2 -> Synth Bass 2
    38,   //  30 SynBass3 -> Synth Bass 1 (variant)
    39,   //  31 SynBass4 -> Synth Bass 2 (variant)
    88,   //  32 Fantasy  -> Pad 1, new age (its other name: "Fantasia")
    95,   //  33 HarmoPan -> Pad 8, sweep (panning)
    91,   //  34 Chorale  -> Pad 4, choir (voices)
    98,   //  35 Glasses  -> FX 3, crystal (glassy)
    97,   //  36 Sndtrack -> FX 2, soundtrack
    99,   //  37 Atmspher -> FX 4, atmosphere
    88,   //  38 WarmBell -> Pad 1, new age (bell-pad)
    54,   //  39 FunnyVox -> Synth Voice (vocal)
    102,  //  40 EchoBell -> FX 7, echoes (echoing)
    96,   //  41 IceRain  -> FX 1, rain
    68,   //  42 Oboe2001 -> Oboe (oboe-like)
    102,  //  43 EchoPan  -> FX 7, echoes (echoing)
    81,   //  44 DocSolo  -> Lead 2, sawtooth (solo)
    82,   //  45 Schldaze -> Lead 3, calliope (childlike)
    94,   //  46 Bllsnger -> Pad 7, halo (sung)
    80,   //  47 SqrWave  -> Lead 1, square
    48,   //  48 StrSect1 -> String Ensemble 1
    49,   //  49 StrSect2 -> String Ensemble 2
    48,   //  50 StrSect3 -> String Ensemble 1 (variant)
    45,   //  51 Pzzicato -> Pizzicato Strings
    40,   //  52 Violin1  -> Violin
    40,   //  53 Violin2  -> Violin (variant)
    42,   //  54 Cello1   -> Cello
    42,   //  55 Cello2   -> Cello (variant)
    43,   //  56 Cntrbass -> Contrabass
    46,   //  57 Harp1    -> Orchestral Harp
    46,   //  58 Harp2    -> Orchestral Harp (variant)
    24,   //  59 Guitar1  -> Acoustic Guitar, nylon (classical)
    25,   //  60 Guitar2  -> Acoustic Guitar, steel (folk)
    27,   //  61 ElGuit1  -> Electric Guitar, clean
    26,   //  62 ElGuit2  -> Electric Guitar, jazz (variant)
    104,  //  63 Sitar    -> Sitar
    32,   //  64 AcBass1  -> Acoustic Bass
    32,   //  65 AcBass2  -> Acoustic Bass (variant)
    33,   //  66 ElBass1  -> Electric Bass, finger
    34,   //  67 ElBass2  -> Electric Bass, pick (variant)
    36,   //  68 SlpBass1 -> Slap Bass 1
    37,   //  69 SlpBass2 -> Slap Bass 2
    35,   //  70 Frtless1 -> Fretless Bass
    35,   //  71 Frtless2 -> Fretless Bass (variant)
    73,   //  72 Flute1   -> Flute
    73,   //  73 Flute2   -> Flute (variant)
    72,   //  74 Piccolo1 -> Piccolo
    72,   //  75 Piccolo2 -> Piccolo (variant)
    74,   //  76 Recorder -> Recorder
    75,   //  77 PanPipes -> Pan Flute
    64,   //  78 Sax1     -> Soprano Sax (in order of range)
    65,   //  79 Sax2     -> Alto Sax (in order of range)
    66,   //  80 Sax3     -> Tenor Sax (in order of range)
    67,   //  81 Sax4     -> Baritone Sax (in order of range)
    71,   //  82 Clrinet1 -> Clarinet
    71,   //  83 Clrinet2 -> Clarinet (variant)
    68,   //  84 Oboe     -> Oboe
    69,   //  85 EngHorn  -> English Horn
    70,   //  86 Bassoon  -> Bassoon
    22,   //  87 Hrmonica -> Harmonica
    56,   //  88 Trumpet1 -> Trumpet
    56,   //  89 Trumpet2 -> Trumpet (variant)
    57,   //  90 Trmbone1 -> Trombone
    57,   //  91 Trmbone2 -> Trombone (variant)
    60,   //  92 FrHorn1  -> French Horn
    60,   //  93 FrHorn2  -> French Horn (variant)
    58,   //  94 Tuba     -> Tuba
    61,   //  95 BrsSect1 -> Brass Section
    61,   //  96 BrsSect2 -> Brass Section (variant)
    11,   //  97 Vibe1    -> Vibraphone
    11,   //  98 Vibe2    -> Vibraphone (variant)
    12,   //  99 SynMllet -> Marimba (mallet)
    112,  // 100 Windbell -> Tinkle Bell (chimes)
    9,    // 101 Glock    -> Glockenspiel
    14,   // 102 TubeBell -> Tubular Bells
    13,   // 103 Xylphone -> Xylophone
    12,   // 104 Marimba  -> Marimba
    107,  // 105 Koto     -> Koto
    20,   // 106 Sho      -> Reed Organ (free-reed)
    77,   // 107 Shkhachi -> Shakuhachi
    78,   // 108 Whistle1 -> Whistle
    78,   // 109 Whistle2 -> Whistle (variant)
    76,   // 110 Bttlblow -> Blown Bottle
    75,   // 111 Brthpipe -> Pan Flute (breathy)
    47,   // 112 Timpani  -> Timpani
    117,  // 113 MelTom   -> Melodic Tom
    117,  // 114 DepSnare -> Melodic Tom (drum)
    118,  // 115 ElPerc1  -> Synth Drum (electronic)
    118,  // 116 ElPerc2  -> Synth Drum (electronic)
    116,  // 117 Taiko    -> Taiko Drum
    115,  // 118 TaikoRim -> Woodblock (wooden)
    119,  // 119 Cymbal   -> Reverse Cymbal (cymbal)
    115,  // 120 Cstanets -> Woodblock (wooden)
    112,  // 121 Triangle -> Tinkle Bell (ringing)
    55,   // 122 OrcheHit -> Orchestra Hit
    124,  // 123 Tlephone -> Telephone Ring
    123,  // 124 BrdTweet -> Bird Tweet
    102,  // 125 1NoteJam -> FX 7, echoes (repeating)
    98,   // 126 Wtrbells -> FX 3, crystal (bells)
    101,  // 127 JungTune -> FX 6, goblins (eerie)
};

}  // namespace

std::uint8_t generalMidiProgram(std::uint8_t mt32Program) {
    return kGeneralMidiPrograms[mt32Program & 0x7F];
}

machine::midi::ProgramMap generalMidiMap() {
    machine::midi::ProgramMap map{};
    for (std::size_t program = 0; program < map.size(); ++program) {
        map[program] = generalMidiProgram(static_cast<std::uint8_t>(program));
    }
    return map;
}

}  // namespace host
