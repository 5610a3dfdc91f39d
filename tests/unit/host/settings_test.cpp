#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/process/settings.h"

namespace {

using host::DisplayKind;
using host::MidiChoice;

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
    EXPECT_EQ(s.midi.kind, MidiChoice::Kind::kDefault);
    EXPECT_EQ(s.midi.api, MidiChoice::Api::kAny);
    EXPECT_EQ(s.scriptPath, "");
    EXPECT_FALSE(s.trace);
}

TEST(Settings, GoodValuesAreRead) {
    const auto s = read({{"KORVATUN_DISPLAY", "headless"},
                         {"KORVATUN_SCALE", "3"},
                         {"KORVATUN_FULLSCREEN", "1"},
                         {"KORVATUN_SCRIPT", "my script.txt"},
                         {"KORVATUN_TRACE", "1"}});
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(s.settings.display, DisplayKind::kHeadless);
    EXPECT_EQ(s.settings.scale, 3);
    EXPECT_TRUE(s.settings.fullscreen);
    EXPECT_EQ(s.settings.scriptPath, "my script.txt");
    EXPECT_TRUE(s.settings.trace);
}

TEST(Settings, MidiChoices) {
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
        {"KORVATUN_TRACE", "yes", "1"},
        {"KORVATUN_MIDI", "file:", "file:PATH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const auto result = read({{c.name, c.value}});
        ASSERT_TRUE(result.error);
        const std::string& error = *result.error;
        EXPECT_EQ(error.find(std::string(c.name) + "='" + c.value + "'"), 0u) << error;
        EXPECT_NE(error.find(c.allowed), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
