// The General MIDI program each MT-32 preset timbre is played as on a General MIDI synth.
#include "host/follow/general_midi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "program/sound/timbre_names.h"

namespace {

// The MT-32's preset timbres by program, as its display names them, so that each case below
// reads as "Sitar -> 104".
constexpr std::array<const char*, 128> kTimbres = {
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

// The MT-32 program of the timbre `name`.
std::uint8_t mt32Program(const std::string& name) {
    // The index in the table is the program number, so a linear search turns a name back into its
    // number: "Sitar" closes the eighth row of eight and gives 63. The table has 128 entries, so
    // the cast loses nothing.
    for (std::size_t program = 0; program < kTimbres.size(); ++program) {
        if (name == kTimbres[program]) return static_cast<std::uint8_t>(program);
    }
    // A misspelt name fails the test but does not stop it: FAIL() would need a function that
    // returns void. The 0 returned afterwards is also the program of AcPiano1, so later messages
    // for that name describe AcPiano1's mapping.
    ADD_FAILURE() << "no MT-32 timbre is named " << name;
    return 0;
}

// Builds the text in the very form the cases are written in: "Sitar" is found at 63, 63 maps to
// 104, and the result is "Sitar -> 104". Comparing whole strings makes a failure show the name
// with both the expected and the actual program.
std::string mapped(const std::string& name) {
    return name + " -> " + std::to_string(host::generalMidiProgram(mt32Program(name)));
}

// The names above are the program's own, at the same numbers.
TEST(GeneralMidi, TheTimbresHereAreTheProgramsOwn) {
    // The lookups by name in this file are only as good as the local table. An entry out of place
    // here would send the other tests to the wrong MT-32 program, so each of the 128 is compared
    // with the program's own list at the same index.
    for (std::size_t program = 0; program < kTimbres.size(); ++program) {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(kTimbres[program], timbreNames[program]) << "program " << program;
    }
}

// Pins the exact program for a selection of timbres. Those not listed, such as AcPiano3, are held
// only to a range of eight by the family test below, so a change to one of them within its family
// passes here.
TEST(GeneralMidi, EachTimbreIsPlayedAsTheInstrumentItIs) {
    const char* const cases[] = {
        // pianos and keyboards
        "AcPiano1 -> 0",
        "AcPiano2 -> 1",
        "ElPiano1 -> 4",
        "ElPiano2 -> 5",
        "Honkytnk -> 3",
        "Harpsi1 -> 6",
        "Clavi1 -> 7",
        "Celesta1 -> 8",
        // organs
        "ElOrgan1 -> 16",
        "ElOrgan3 -> 18",
        "PipeOrg1 -> 19",
        "Acordion -> 21",
        "Hrmonica -> 22",
        // strings
        "StrSect1 -> 48",
        "Pzzicato -> 45",
        "Violin1 -> 40",
        "Cello1 -> 42",
        "Cntrbass -> 43",
        "Harp1 -> 46",
        // brass
        "Trumpet1 -> 56",
        "Trmbone1 -> 57",
        "Tuba -> 58",
        "FrHorn1 -> 60",
        "BrsSect1 -> 61",
        "SynBras1 -> 62",
        // reeds
        "Sax1 -> 64",
        "Sax4 -> 67",
        "Oboe -> 68",
        "EngHorn -> 69",
        "Bassoon -> 70",
        "Clrinet1 -> 71",
        // pipes
        "Piccolo1 -> 72",
        "Flute1 -> 73",
        "Recorder -> 74",
        "PanPipes -> 75",
        "Bttlblow -> 76",
        "Shkhachi -> 77",
        "Whistle1 -> 78",
        // basses
        "AcBass1 -> 32",
        "ElBass1 -> 33",
        "Frtless1 -> 35",
        "SlpBass1 -> 36",
        "SynBass1 -> 38",
        // guitars and the like
        "Guitar1 -> 24",
        "Guitar2 -> 25",
        "ElGuit1 -> 27",
        "Sitar -> 104",
        "Koto -> 107",
        // tuned and untuned percussion
        "Vibe1 -> 11",
        "Glock -> 9",
        "TubeBell -> 14",
        "Xylphone -> 13",
        "Marimba -> 12",
        "Timpani -> 47",
        "MelTom -> 117",
        "ElPerc1 -> 118",
        "Taiko -> 116",
        "OrcheHit -> 55",
        // synth sounds
        "SqrWave -> 80",
        "Fantasy -> 88",
        "Bllsnger -> 94",
        "IceRain -> 96",
        "Sndtrack -> 97",
        "Wtrbells -> 98",
        "Atmspher -> 99",
        "JungTune -> 101",
        "1NoteJam -> 102",
        // sound effects
        "BrdTweet -> 123",
        "Tlephone -> 124",
    };
    // The copy into a std::string is deliberate: the entries are C strings, and the next line
    // needs find and substr.
    for (const std::string c : cases) {
        // The name is what stands before the first space, which works because no timbre name
        // contains one. "Honkytnk -> 3" gives "Honkytnk", and mapped has to rebuild the whole
        // entry from it.
        EXPECT_EQ(mapped(c.substr(0, c.find(' '))), c);
    }
}

// Every timbre belongs to one family below, and lands in that family's programs of General
// MIDI: a table shifted by one, or a row of it misplaced, lands some timbre outside.
TEST(GeneralMidi, EachFamilyLandsInItsGeneralMidiFamily) {
    // The sixteen ranges are eight programs wide and follow each other without a gap from 0 to
    // 127. A timbre is listed by where its General MIDI program lies, not by how it is played:
    // Timpani stands with the strings because its program 47 is the last of 40 to 47.
    const struct {
        const char* family;
        // Both ends are inclusive.
        std::uint8_t first, last;  // its General MIDI programs
        std::vector<std::string> timbres;
    } families[] = {
        {"pianos",
         0,
         7,
         {"AcPiano1", "AcPiano2", "AcPiano3", "ElPiano1", "ElPiano2", "ElPiano3", "ElPiano4",
          "Honkytnk", "Harpsi1", "Harpsi2", "Harpsi3", "Clavi1", "Clavi2", "Clavi3"}},
        {"tuned percussion",
         8,
         15,
         {"Celesta1", "Celesta2", "Vibe1", "Vibe2", "SynMllet", "Glock", "TubeBell", "Xylphone",
          "Marimba"}},
        {"organs",
         16,
         23,
         {"ElOrgan1", "ElOrgan2", "ElOrgan3", "ElOrgan4", "PipeOrg1", "PipeOrg2", "PipeOrg3",
          "Acordion", "Hrmonica", "Sho"}},
        {"guitars", 24, 31, {"Guitar1", "Guitar2", "ElGuit1", "ElGuit2"}},
        {"basses",
         32,
         39,
         {"AcBass1", "AcBass2", "ElBass1", "ElBass2", "SlpBass1", "SlpBass2", "Frtless1",
          "Frtless2", "SynBass1", "SynBass2", "SynBass3", "SynBass4"}},
        {"strings",
         40,
         47,
         {"Violin1", "Violin2", "Cello1", "Cello2", "Cntrbass", "Pzzicato", "Harp1", "Harp2",
          "Timpani"}},
        {"ensembles", 48, 55, {"StrSect1", "StrSect2", "StrSect3", "FunnyVox", "OrcheHit"}},
        {"brass",
         56,
         63,
         {"Trumpet1", "Trumpet2", "Trmbone1", "Trmbone2", "FrHorn1", "FrHorn2", "Tuba", "BrsSect1",
          "BrsSect2", "SynBras1", "SynBras2", "SynBras3", "SynBras4"}},
        {"reeds",
         64,
         71,
         {"Sax1", "Sax2", "Sax3", "Sax4", "Clrinet1", "Clrinet2", "Oboe", "EngHorn", "Bassoon",
          "Oboe2001"}},
        {"pipes",
         72,
         79,
         {"Flute1", "Flute2", "Piccolo1", "Piccolo2", "Recorder", "PanPipes", "Shkhachi",
          "Whistle1", "Whistle2", "Bttlblow", "Brthpipe"}},
        {"synth leads", 80, 87, {"SqrWave", "DocSolo", "Schldaze"}},
        {"synth pads", 88, 95, {"Fantasy", "HarmoPan", "Chorale", "WarmBell", "Bllsnger"}},
        {"synth effects",
         96,
         103,
         {"Glasses", "Sndtrack", "Atmspher", "EchoBell", "IceRain", "EchoPan", "1NoteJam",
          "Wtrbells", "JungTune"}},
        {"ethnic", 104, 111, {"Sitar", "Koto"}},
        {"percussive",
         112,
         119,
         {"MelTom", "DepSnare", "ElPerc1", "ElPerc2", "Taiko", "TaikoRim", "Cymbal", "Cstanets",
          "Triangle", "Windbell"}},
        {"sound effects", 120, 127, {"Tlephone", "BrdTweet"}},
    };
    // Remembers the family each timbre was listed in, to catch one listed twice and, after the
    // loop, one not listed at all.
    std::map<std::string, std::string> familyOf;
    for (const auto& f : families) {
        for (const std::string& timbre : f.timbres) {
            SCOPED_TRACE(std::string(f.family) + ": " + mapped(timbre));
            // emplace leaves an existing entry alone and returns false in second, so on a repeated
            // name the message still gives the family that listed it first.
            EXPECT_TRUE(familyOf.emplace(timbre, f.family).second) << "also " << familyOf[timbre];
            // A name in the table that is no MT-32 timbre is reported by mt32Program itself, so a
            // typing error in a family cannot pass unnoticed.
            const std::uint8_t program = host::generalMidiProgram(mt32Program(timbre));
            EXPECT_GE(program, f.first);
            EXPECT_LE(program, f.last);
        }
    }
    // With the check for duplicates above, this proves that each of the 128 timbres is in exactly
    // one family, and therefore that its program was held to a range.
    for (const char* timbre : kTimbres) EXPECT_TRUE(familyOf.contains(timbre)) << timbre;
}

// Every program is one of General MIDI's, and of a number past 127 only the low 7 bits count,
// as a Program Change's data byte has them.
TEST(GeneralMidi, EveryNumberMapsToAGeneralMidiProgram) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop. The values 0 to 255 are all that the argument can hold.
    for (int program = 0; program < 256; ++program) {
        const std::uint8_t mapped = host::generalMidiProgram(static_cast<std::uint8_t>(program));
        EXPECT_LE(mapped, 127) << "MT-32 program " << program;
        // Compares each number with its low 7 bits: 191 (0xBF) becomes 63 (0x3F), the Sitar, so
        // both must give 104. Below 128 the mask changes nothing, and the check has force only for
        // the upper half.
        EXPECT_EQ(mapped, host::generalMidiProgram(static_cast<std::uint8_t>(program & 0x7F)))
            << "MT-32 program " << program;
    }
}

}  // namespace
