/*
 * Checks how text becomes host settings: a whole environment goes through readSettings, a single
 * value through readSetting, and several sets of values are merged by layered. The environment
 * tests go through read(), which puts a map in place of the process environment, so nothing set
 * outside a test can change its result. A good value is compared with the field it fills, a bad
 * one with the text of its error. The tables run in loops under SCOPED_TRACE, so a failure tells
 * which row it came from.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/settings/settings.h"

namespace {

using host::DisplayKind;
using host::MidiChoice;

// A name missing from the map gives null, which means unset, while a name mapped to an empty
// string gives a pointer to that string, so the two stay distinct. The pointers lead into env and
// hold for the whole readSettings call, even when env is a temporary built in the argument.
host::SettingsResult read(const std::map<std::string, std::string>& env) {
    return host::readSettings([&](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

TEST(Settings, DefaultsWhenNothingIsSet) {
    const auto result = read({});
    ASSERT_FALSE(result.error);
    const auto& s = result.settings;
    EXPECT_EQ(s.display, DisplayKind::kWindow);
    EXPECT_FALSE(s.scale);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.line);
    EXPECT_EQ(s.midi.kind, MidiChoice::Kind::kDefault);
    EXPECT_EQ(s.midi.api, MidiChoice::Api::kAny);
    EXPECT_EQ(s.scriptPath, "");
    EXPECT_FALSE(s.trace);
    EXPECT_EQ(s.map, host::ProgramMapKind::kMt32);
    EXPECT_FALSE(s.audition);
    EXPECT_FALSE(s.remember);
}

TEST(Settings, GoodValuesAreRead) {
    // These values differ from the defaults tested above, so a variable that was ignored would
    // show: line is turned off because it starts on, and the map is gm because mt32 is what an
    // empty environment gives.
    const auto s = read({{"KORVATUN_DISPLAY", "headless"},
                         {"KORVATUN_SCALE", "3"},
                         {"KORVATUN_FULLSCREEN", "1"},
                         {"KORVATUN_LINE", "0"},
                         {"KORVATUN_SCRIPT", "my script.txt"},
                         {"KORVATUN_TRACE", "1"},
                         {"KORVATUN_MAP", "gm"},
                         {"KORVATUN_AUDITION", "1"},
                         {"KORVATUN_REMEMBER", "1"}});
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(s.settings.display, DisplayKind::kHeadless);
    EXPECT_EQ(s.settings.scale, 3);
    EXPECT_TRUE(s.settings.fullscreen);
    EXPECT_FALSE(s.settings.line);
    EXPECT_EQ(s.settings.scriptPath, "my script.txt");
    EXPECT_TRUE(s.settings.trace);
    EXPECT_EQ(s.settings.map, host::ProgramMapKind::kGeneralMidi);
    EXPECT_TRUE(s.settings.audition);
    EXPECT_TRUE(s.settings.remember);
    EXPECT_EQ(read({{"KORVATUN_MAP", "mt32"}}).settings.map, host::ProgramMapKind::kMt32);
}

TEST(Settings, MidiChoices) {
    // The last field is what midi.value must hold. A known API before the colon is split off, so
    // alsa:Munt gives kAlsa and Munt, while USB MIDI:MIDI 1 20:0 stays whole, colons included. An
    // API with nothing after it keeps the default kind, but within that API.
    const struct {
        const char* value;
        MidiChoice::Kind kind;
        MidiChoice::Api api;
        const char* name;
    } cases[] = {
        {"", MidiChoice::Kind::kDefault, MidiChoice::Api::kAny, ""},
        {"MT-32", MidiChoice::Kind::kName, MidiChoice::Api::kAny, "MT-32"},
        {"USB MIDI:MIDI 1 20:0", MidiChoice::Kind::kName, MidiChoice::Api::kAny,
         "USB MIDI:MIDI 1 20:0"},
        {"alsa:Munt", MidiChoice::Kind::kName, MidiChoice::Api::kAlsa, "Munt"},
        {"jack:", MidiChoice::Kind::kDefault, MidiChoice::Api::kJack, ""},
        {"virtual", MidiChoice::Kind::kVirtual, MidiChoice::Api::kAny, ""},
        {"file:/dev/snd/midiC1D0", MidiChoice::Kind::kFile, MidiChoice::Api::kAny,
         "/dev/snd/midiC1D0"},
        {"none", MidiChoice::Kind::kNone, MidiChoice::Api::kAny, ""},
        // Spaces around the value, and around the name after its API, do not count.
        {"jack: fluid", MidiChoice::Kind::kName, MidiChoice::Api::kJack, "fluid"},
        {" alsa:\tMunt MT-32 \n", MidiChoice::Kind::kName, MidiChoice::Api::kAlsa, "Munt MT-32"},
        {"  fluid  ", MidiChoice::Kind::kName, MidiChoice::Api::kAny, "fluid"},
        {"jack:  ", MidiChoice::Kind::kDefault, MidiChoice::Api::kJack, ""},
        {" none", MidiChoice::Kind::kNone, MidiChoice::Api::kAny, ""},
        {"virtual ", MidiChoice::Kind::kVirtual, MidiChoice::Api::kAny, ""},
        {"file: out.mid ", MidiChoice::Kind::kFile, MidiChoice::Api::kAny, "out.mid"},
        {" ", MidiChoice::Kind::kDefault, MidiChoice::Api::kAny, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto result = read({{"KORVATUN_MIDI", c.value}});
        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.settings.midi.kind, c.kind);
        EXPECT_EQ(result.settings.midi.api, c.api);
        EXPECT_EQ(result.settings.midi.value, c.name);
    }
}

TEST(Settings, BadValuesNameTheVariableTheValueAndWhatIsAllowed) {
    // Matching is strict: Window and GM fail on their capitals, and a scale of " 2" on its leading
    // space, though a MIDI value may have spaces around it. 0 and 9 lie just outside the two ends
    // of the scale's range.
    const struct {
        const char* name;
        const char* value;
        const char* allowed;
    } cases[] = {
        {"KORVATUN_DISPLAY", "Window", "window or headless"},
        {"KORVATUN_SCALE", "0", "1 to 8"},
        {"KORVATUN_SCALE", "9", "1 to 8"},
        {"KORVATUN_SCALE", "2.5", "1 to 8"},
        {"KORVATUN_SCALE", "-1", "1 to 8"},
        {"KORVATUN_SCALE", " 2", "1 to 8"},
        {"KORVATUN_FULLSCREEN", "true", "0 or 1"},
        {"KORVATUN_LINE", "no", "0 or 1"},
        {"KORVATUN_TRACE", "yes", "1"},
        {"KORVATUN_MAP", "GM", "gm (General MIDI) or mt32"},
        {"KORVATUN_MAP", "general", "gm (General MIDI) or mt32"},
        {"KORVATUN_AUDITION", "on", "0 or 1"},
        {"KORVATUN_REMEMBER", "2", "0 or 1"},
        {"KORVATUN_MIDI", "file:", "file:PATH"},
        {"KORVATUN_MIDI", "file:  ", "file:PATH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const auto result = read({{c.name, c.value}});
        ASSERT_TRUE(result.error);
        const std::string& error = *result.error;
        // Position 0 means that the message starts with the variable and its value, as in
        // KORVATUN_SCALE='9'; what is allowed may stand anywhere in it.
        EXPECT_EQ(error.find(std::string(c.name) + "='" + c.value + "'"), 0u) << error;
        EXPECT_NE(error.find(c.allowed), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Every source reads a value the same way; only the name its messages call it by differs.
TEST(Settings, AValueIsJudgedAloneAndNamedByItsLabel) {
    // A MIDI keyword in the wrong case is no error, since it could be a port's real name, so it is
    // taken as one with a warning. The suggestion is tidied: JACK: fluid becomes jack:fluid. A
    // control character is shown escaped, so the byte 1B appears as \x1B. What follows a valid API
    // is not held against the keywords, so jack:None gives no warning.
    const struct {
        host::Setting setting;
        const char* value;
        const char* error;  // "": none
        const char* warning;
    } cases[] = {
        {host::Setting::kScale, "9", "LABEL='9' is not a scale: use a whole number from 1 to 8",
         ""},
        {host::Setting::kDisplay, "", "LABEL='' is not a display: use window or headless", ""},
        {host::Setting::kFullscreen, "", "LABEL='' is not allowed: use 0 or 1", ""},
        {host::Setting::kLine, "yes", "LABEL='yes' is not allowed: use 0 or 1", ""},
        {host::Setting::kScript, "", "LABEL='' names no script: use the path of one", ""},
        {host::Setting::kTrace, "2", "LABEL='2' is not allowed: use 1 to trace, or 0", ""},
        {host::Setting::kMidi, "", "", ""},
        {host::Setting::kMidi, "None", "",
         "LABEL='None' is taken as a port name; did you mean 'none'?"},
        {host::Setting::kMidi, " Virtual ", "",
         "LABEL=' Virtual ' is taken as a port name; did you mean 'virtual'?"},
        {host::Setting::kMidi, "JACK: fluid", "",
         "LABEL='JACK: fluid' is taken as a port name; did you mean 'jack:fluid'?"},
        {host::Setting::kMidi, "File:\x1B", "",
         "LABEL='File:\\x1B' is taken as a port name; did you mean 'file:\\x1B'?"},
        {host::Setting::kMidi, " none ", "", ""},
        {host::Setting::kMidi, "jack:None", "", ""},
        {host::Setting::kMidi, "nonesuch", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        host::SettingValues values;
        const auto read = host::readSetting(c.setting, c.value, "LABEL", values);
        // An absent message becomes "", the table's way of writing none, so an unexpected message
        // fails the row too.
        EXPECT_EQ(read.error.value_or(""), c.error);
        EXPECT_EQ(read.warning.value_or(""), c.warning);
    }
}

// The first source that sets a setting gives it; one that sets nothing leaves it to the next.
TEST(Settings, LayersTakeEachSettingFromTheHighestThatSetsIt) {
    // scale is set in all three, so 4 hides 3 and 2; display is set in bottom alone and still gets
    // through; fullscreen is set in none and keeps its default.
    host::SettingValues top, middle, bottom;
    top.scale = 4;
    middle.scale = 3;
    middle.scriptPath = "middle.txt";
    middle.scriptNamedBy = "KORVATUN_SCRIPT";
    bottom.scale = 2;
    bottom.display = DisplayKind::kHeadless;
    bottom.scriptPath = "bottom.txt";
    bottom.scriptNamedBy = "--script";
    middle.from = host::SettingFrom::kEnvironment;
    middle.midi = MidiChoice{};
    middle.midi->kind = MidiChoice::Kind::kVirtual;
    middle.midiNamedBy = "KORVATUN_MIDI";
    bottom.from = host::SettingFrom::kFile;
    bottom.midi = MidiChoice{};
    bottom.midi->kind = MidiChoice::Kind::kNone;
    bottom.midiNamedBy = "the settings file k.conf";
    // The order of the list is the ranking, highest first. A value and the name of what gave it
    // come from the same layer: middle.txt must not be credited to --script.
    const host::Settings s = host::layered({&top, &middle, &bottom});
    EXPECT_EQ(s.scale, 4);
    EXPECT_EQ(s.display, DisplayKind::kHeadless);
    EXPECT_EQ(s.scriptPath, "middle.txt");
    EXPECT_EQ(s.scriptNamedBy, "KORVATUN_SCRIPT");
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.midi.kind, MidiChoice::Kind::kVirtual);
    EXPECT_EQ(s.midiFrom, host::SettingFrom::kEnvironment);
    EXPECT_EQ(s.midiNamedBy, "KORVATUN_MIDI");
    // top sets no MIDI choice, so with no layer below it the origin is the default and no name is
    // given.
    EXPECT_EQ(host::layered({&top}).midi.kind, MidiChoice::Kind::kDefault);
    EXPECT_EQ(host::layered({&top}).midiFrom, host::SettingFrom::kDefault);
    EXPECT_EQ(host::layered({&top}).midiNamedBy, "");
}

}  // namespace
