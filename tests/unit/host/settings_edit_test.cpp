/*
 * Checks how a MIDI choice is written into the settings, first as an edit of text and then as a
 * save to disk. withMidiSetting takes the whole text and a name and gives back either the new text
 * or an error; its results are compared byte for byte and also read back through
 * parseSettingsFile. rememberMidiSetting does the same for a path and returns a message only when
 * it fails, so its tests also look at the file, its mode and the names left in the folder. Each
 * file test works in a temporary folder of its own, and the last one changes process-wide limits
 * that it must put back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/settings/settings_edit.h"
#include "host/settings/settings_file.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "unit/host/described_settings.h"

namespace {

namespace fs = std::filesystem;

using test::currentUmask;
using test::modeOf;
using test::namesIn;

// Turns the values into one text by way of a single layer, so that two sets of settings can be
// compared at once and a failure shows both.
std::string described(const host::SettingValues& values) {
    return test::described(host::layered({&values}));
}

// The text's lines, each with its line end, the last without one when the text has none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    // An empty text gives no lines at all. Each round moves start past at least one byte, so the
    // loop ends.
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        // For "a\nb" the first round finds the line end at 1 and next is 2, giving "a\n"; the
        // second finds none, next is the size 3, and "b" is the last line. Joined again, the lines
        // are the text.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

// The last midi line is the one changed, because it is the one that counts when the file is read;
// without any, a line is added at the end. The line's indent, its spacing around '=' and its
// comment stay. An added line ends as the file's other lines do, so "scale = 2\r\nfullscreen = 1"
// gets "\r\n" both after its unfinished last line and after the new one.
TEST(SettingsEdit, TheMidiLineTakesTheNameAndEveryOtherByteStays) {
    const struct {
        const char* name;
        std::string text;
        // The empty name is the automatic choice: it leaves the line with no value, as "midi =",
        // and does not take the line out.
        const char* midi;
        std::string edited;
    } cases[] = {
        {"empty", "", "fluid", "midi = fluid\n"},
        {"no line end at the end", "scale = 2", "fluid", "scale = 2\nmidi = fluid\n"},
        {"comments and blank lines", "# my synth\n\n  \t\nscale=3 # laptop\n", "fluid",
         "# my synth\n\n  \t\nscale=3 # laptop\nmidi = fluid\n"},
        {"a midi line in a comment is none", "# midi = sc-55\n", "fluid",
         "# midi = sc-55\nmidi = fluid\n"},
        {"one midi line", "scale = 2\nmidi = sc-55\nfullscreen = 1\n", "fluid",
         "scale = 2\nmidi = fluid\nfullscreen = 1\n"},
        {"the last of two midi lines", "midi = a\nscale = 2\nmidi = b\n# end\n", "fluid",
         "midi = a\nscale = 2\nmidi = fluid\n# end\n"},
        {"line ends of DOS", "scale = 2\r\nmidi = a\r\n# end\r\n", "fluid",
         "scale = 2\r\nmidi = fluid\r\n# end\r\n"},
        {"a line of DOS added", "scale = 2\r\n", "fluid", "scale = 2\r\nmidi = fluid\r\n"},
        {"a line of DOS added after no line end", "scale = 2\r\nfullscreen = 1", "fluid",
         "scale = 2\r\nfullscreen = 1\r\nmidi = fluid\r\n"},
        {"the comment of the midi line", "midi = sc-55   # the old one\n", "fluid",
         "midi = fluid   # the old one\n"},
        {"a comment that names midi", "midi = a # midi = b\n", "fluid",
         "midi = fluid # midi = b\n"},
        {"indented, tabs around '='", " \t midi\t=  sc-55 \t\n", "fluid",
         " \t midi\t=  fluid \t\n"},
        {"no spaces around '='", "midi=x", "fluid", "midi=fluid"},
        {"an empty value, spaced", "midi =\n", "fluid", "midi = fluid\n"},
        {"an empty value, unspaced", "midi=\r\n", "fluid", "midi=fluid\r\n"},
        {"an empty value before a comment", "midi = # automatic\n", "fluid",
         "midi = fluid # automatic\n"},
        {"an empty value against a comment", "midi =# automatic\n", "fluid",
         "midi = fluid # automatic\n"},
        {"a byte-order mark before the midi line", "\xEF\xBB\xBFmidi = a\n", "fluid",
         "\xEF\xBB\xBFmidi = fluid\n"},
        {"a byte-order mark alone", "\xEF\xBB\xBF", "fluid", "\xEF\xBB\xBFmidi = fluid\n"},
        {"a bad value put right", "midi = file:\n", "none", "midi = none\n"},
        {"a name with spaces and '='", "midi = a\n", "USB MIDI:MIDI 1 = A",
         "midi = USB MIDI:MIDI 1 = A\n"},
        {"the automatic choice for a name", "midi = sc-55\n", "", "midi =\n"},
        {"the automatic choice before a comment", "midi = sc-55 # old\n", "", "midi = # old\n"},
        {"the automatic choice added", "scale = 2\n", "", "scale = 2\nmidi =\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const host::SettingsEdit edit = host::withMidiSetting(c.text, c.midi);
        // The message is evaluated only when the check fails, so the error is read only when there
        // is one.
        ASSERT_FALSE(edit.error) << *edit.error;
        // The printed forms write line ends, tabs and the byte-order mark as escapes, so a lost
        // "\r" can be seen in the failure's message.
        EXPECT_EQ(testing::PrintToString(edit.text), testing::PrintToString(c.edited));
    }
}

// Whatever the file and the name, the file reads back as that name's choice with every other
// setting as it was, and no line changes but the midi line, or one added at the end.
TEST(SettingsEdit, TheEditedFileReadsBackAsTheChoiceAndNothingElse) {
    // Every text is tried with every name, 11 by 10. Each text must be a valid settings file by
    // itself, or the check before the edit fails.
    const std::string texts[] = {
        "",
        "scale = 2",
        "# my synth\n\n   \n\t# indented\nscale=3 # for the laptop\n#midi = x\n",
        "midi = a\ndisplay = headless\nmidi = b\nfullscreen = 1\n",
        "display = headless\r\nmidi = a\r\nscale = 2\r\n",
        "scale = 2\r\nfullscreen = 1",
        "midi = a # the synth\nfullscreen = 1\n",
        "  \tmidi\t =  a  \n",
        "midi=x",
        "midi =\n# automatic\n",
        "\xEF\xBB\xBFscale = 4\n",
    };
    // Each of these must be a name that the edit accepts and midiChoiceOf can read, the empty one
    // included.
    const char* names[] = {
        "fluid",
        "",
        "none",
        "virtual",
        "alsa: FLUID",
        "jack:fluidsynth:midi_00",
        "file:/dev/snd/midiC1D0",
        "USB MIDI:MIDI 1 = A",
        "Roland MT-32 \xC3\xA9",
        "None",
    };
    for (const std::string& text : texts) {
        for (const char* name : names) {
            SCOPED_TRACE(testing::PrintToString(text) + " with " + testing::PrintToString(name));
            const host::SourceRead before = host::parseSettingsFile(text, "k.conf");
            ASSERT_FALSE(before.error()) << *before.error();
            const host::SettingsEdit edit = host::withMidiSetting(text, name);
            ASSERT_FALSE(edit.error) << *edit.error;

            const host::SourceRead after = host::parseSettingsFile(edit.text, "k.conf");
            ASSERT_FALSE(after.error()) << *after.error();
            // What the file should now say is what it said before with midi alone replaced, so a
            // setting lost or altered by the edit shows up as a difference.
            host::SettingValues expected = before.values;
            expected.midi = host::midiChoiceOf(name);
            ASSERT_TRUE(expected.midi);
            EXPECT_EQ(described(after.values), described(expected));

            // Values that read back right could still hide a changed comment or line end, so the
            // lines are compared too.
            const std::vector<std::string> old = linesOf(text);
            const std::vector<std::string> now = linesOf(edit.text);
            std::size_t changed = 0;
            // Goes only as far as the shorter list; a line added at the end is checked after the
            // loop.
            for (std::size_t i = 0; i < old.size() && i < now.size(); ++i) {
                if (old[i] == now[i]) continue;
                ++changed;
                // The one line that may change besides: the last, given a line end.
                const bool endGiven = i + 1 == old.size() && now[i].starts_with(old[i]) &&
                                      (now[i].size() - old[i].size() <= 2) &&
                                      now[i].ends_with('\n');
                // When a line is added after "fullscreen = 1" without a line end, that line
                // becomes "fullscreen = 1\r\n" in a DOS file. It grew by two bytes of line end
                // only and does not count as changed.
                if (endGiven) {
                    --changed;
                } else {
                    // Each line is parsed by itself, so a line may differ only if it set midi
                    // before and still does.
                    EXPECT_TRUE(host::parseSettingsFile(old[i], "old").values.midi) << old[i];
                    EXPECT_TRUE(host::parseSettingsFile(now[i], "now").values.midi) << now[i];
                }
            }
            // No line was added, so a midi line was there to edit. The count may also be 0, as the
            // line can already hold the choice.
            if (now.size() == old.size()) {
                EXPECT_LE(changed, 1u);
            } else {
                EXPECT_EQ(changed, 0u);
                ASSERT_EQ(now.size(), old.size() + 1);
                // This beginning fits the empty name too, whose added line is "midi =" and nothing
                // more.
                EXPECT_TRUE(now.back().starts_with("midi =")) << now.back();
            }
        }
    }
}

// A name is refused when the written line would not be read back as that name. "a\nscale = 8"
// would even add a second setting to the file.
TEST(SettingsEdit, ANameTheFileCannotGiveBackIsRefused) {
    const struct {
        // A std::string with its length given, because one name has a zero byte inside, where a C
        // string would end.
        std::string name;
        // Control characters appear escaped in the message, so that it stays on one line and sends
        // nothing to the terminal.
        const char* error;
    } cases[] = {
        {"SC-55 #2", "midi='SC-55 #2' cannot be kept: '#' would start a comment"},
        {" fluid", "midi=' fluid' cannot be kept: the spaces at its ends would not be read back"},
        {"fluid ", "midi='fluid ' cannot be kept: the spaces at its ends would not be read back"},
        {"a\nscale = 8", "midi='a\\nscale = 8' cannot be kept: it has a control character"},
        {"fluid\r", "midi='fluid\\r' cannot be kept: it has a control character"},
        {"a\tb", "midi='a\\tb' cannot be kept: it has a control character"},
        {"\x1B[2J", "midi='\\x1B[2J' cannot be kept: it has a control character"},
        {std::string("a\0b", 3), "midi='a\\x00b' cannot be kept: it has a control character"},
        {"a\x7F", "midi='a\\x7F' cannot be kept: it has a control character"},
        {"file:", "midi='file:' names no file: use file:PATH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        // This text can be edited with a good name, so the refusal is due to the name alone.
        const host::SettingsEdit edit = host::withMidiSetting("midi = a\n", c.name);
        ASSERT_TRUE(edit.error);
        EXPECT_EQ(*edit.error, c.error);
        // With an error there is no text, neither the old nor a partly edited one.
        EXPECT_EQ(edit.text, "");
    }
}

TEST(RememberMidiSetting, ANewFileIsMadeInNewFolders) {
    const test::TempDir folder;
    const std::string config = folder.path() + "/config";
    const std::string path = config + "/korvatun/korvatun.conf";
    // The modes expected below depend on the umask of whoever runs the test: under 022 the file
    // gets 0644, under 077 it gets 0600.
    const mode_t mask = currentUmask();

    // No value means success; value_or turns it into "", so that a failure prints the message
    // received.
    EXPECT_EQ(host::rememberMidiSetting(path, "fluid").value_or(""), "");
    EXPECT_EQ(test::readFile(path), "midi = fluid\n");
    EXPECT_EQ(modeOf(path), 0644 & ~mask);
    EXPECT_EQ(modeOf(config), 0700 & ~mask);
    EXPECT_EQ(modeOf(config + "/korvatun"), 0700 & ~mask);
    // Exactly one name: the save leaves no working file beside the result.
    EXPECT_EQ(namesIn(config + "/korvatun"), std::set<std::string>{"korvatun.conf"});
}

TEST(RememberMidiSetting, AnExistingFileKeepsItsOtherLinesAndItsMode) {
    const test::TempDir folder;
    const std::string path = folder.path() + "/korvatun.conf";
    test::writeFile(path, "# mine\r\nscale = 2\r\nmidi = sc-55 # old\r\nfullscreen = 1");
    // Write bits for the group and others, which a usual umask (022, 002) takes from a new file.
    ASSERT_EQ(chmod(path.c_str(), 0662), 0);

    EXPECT_EQ(host::rememberMidiSetting(path, "alsa:FLUID").value_or(""), "");
    EXPECT_EQ(test::readFile(path),
              "# mine\r\nscale = 2\r\nmidi = alsa:FLUID # old\r\nfullscreen = 1");
    // Creating a file with this mode would not be enough: a umask of 022 would make it 0640. The
    // mode has to be set again after the new file is made.
    EXPECT_EQ(modeOf(path), 0662u);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"korvatun.conf"});

    // Again, as the next pick would: the same line changes.
    EXPECT_EQ(host::rememberMidiSetting(path, "none").value_or(""), "");
    EXPECT_EQ(test::readFile(path), "# mine\r\nscale = 2\r\nmidi = none # old\r\nfullscreen = 1");
}

// Putting a new file in the place of the link would leave the settings in the config folder and
// the real file unchanged. The new text has to go to the file the link names.
TEST(RememberMidiSetting, ALinkIsFollowedAndStaysALink) {
    const test::TempDir folder;
    const std::string real = folder.path() + "/dotfiles";
    const std::string config = folder.path() + "/config";
    ASSERT_TRUE(fs::create_directory(real));
    ASSERT_TRUE(fs::create_directory(config));
    test::writeFile(real + "/korvatun.conf", "scale = 3\n");
    const std::string link = config + "/korvatun.conf";
    // The target is relative to the folder that holds the link, not to the folder the test runs
    // in.
    ASSERT_EQ(symlink("../dotfiles/korvatun.conf", link.c_str()), 0);

    EXPECT_EQ(host::rememberMidiSetting(link, "fluid").value_or(""), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../dotfiles/korvatun.conf");
    EXPECT_EQ(test::readFile(real + "/korvatun.conf"), "scale = 3\nmidi = fluid\n");
    // Both folders are looked at, since a working file could be left beside the real file or
    // beside the link.
    EXPECT_EQ(namesIn(real), std::set<std::string>{"korvatun.conf"});
    EXPECT_EQ(namesIn(config), std::set<std::string>{"korvatun.conf"});
}

// A file that cannot be edited is left as it was, and so is the folder around it.
TEST(RememberMidiSetting, WhatCannotBeEditedIsLeftAlone) {
    const test::TempDir folder;
    const std::string dir = folder.path();
    test::writeFile(dir + "/k.conf", "scale = 2\n");
    // One byte over the limit, and a single comment line, so that only the size can be at fault.
    test::writeFile(dir + "/large.conf", std::string(host::kMaxSettingsFileBytes + 1, '#'));
    // Small enough to be read, but too large once edited: the line end it lacks and "midi =
    // fluid\n" add 14 bytes, which takes it 10 past the limit.
    test::writeFile(dir + "/full.conf", std::string(host::kMaxSettingsFileBytes - 4, '#'));
    // An ordinary file that one case uses as if it were a folder.
    test::writeFile(dir + "/plain", "");
    ASSERT_TRUE(fs::create_directory(dir + "/folder.conf"));
    // With no writer, a plain open for reading would wait on this FIFO for ever, so it has to be
    // turned down by its kind.
    ASSERT_EQ(mkfifo((dir + "/fifo.conf").c_str(), 0600), 0);
    // A save that followed this link would create gone.conf; the comparison of names below would
    // show it.
    ASSERT_EQ(symlink("gone.conf", (dir + "/dangling.conf").c_str()), 0);
    const struct {
        std::string path;
        const char* name;
        std::string error;
    } cases[] = {
        {dir + "/k.conf", "SC-55 #2",
         "cannot write the settings file " + dir +
             "/k.conf: midi='SC-55 #2' cannot be kept: '#' would start a comment"},
        {dir + "/large.conf", "fluid",
         "cannot write the settings file " + dir + "/large.conf: it is larger than 64 KiB"},
        {dir + "/full.conf", "fluid",
         "cannot write the settings file " + dir + "/full.conf: it would be larger than 64 KiB"},
        {dir + "/new/k.conf", "SC-55 #2",
         "cannot write the settings file " + dir +
             "/new/k.conf: midi='SC-55 #2' cannot be kept: '#' would start a comment"},
        {dir + "/folder.conf", "fluid",
         "cannot write the settings file " + dir + "/folder.conf: it is not a regular file"},
        {dir + "/fifo.conf", "fluid",
         "cannot write the settings file " + dir + "/fifo.conf: it is not a regular file"},
        {dir + "/dangling.conf", "fluid",
         "cannot write the settings file " + dir +
             "/dangling.conf: it is a link to a file that does not exist"},
        {dir + "/plain/k.conf", "fluid",
         "cannot write the settings file " + dir + "/plain/k.conf: Not a directory"},
        {"/dev/null", "fluid",
         "cannot write the settings file /dev/null: it is not a regular file"},
        {"", "fluid", "cannot write the settings file: no path names it"},
    };
    // Taken once, after everything is set up, and compared after each case. It also shows that a
    // refused name for new/k.conf does not leave the folder "new" behind.
    const std::set<std::string> names = namesIn(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(host::rememberMidiSetting(c.path, c.name).value_or(""), c.error);
        EXPECT_EQ(namesIn(dir), names);
    }
    // The names alone would not show a file that was cut short or rewritten, so the contents are
    // checked as well.
    EXPECT_EQ(test::readFile(dir + "/k.conf"), "scale = 2\n");
    EXPECT_EQ(test::readFile(dir + "/large.conf").size(), host::kMaxSettingsFileBytes + 1);
    EXPECT_EQ(test::readFile(dir + "/full.conf").size(), host::kMaxSettingsFileBytes - 4);
    EXPECT_TRUE(fs::is_empty(dir + "/folder.conf"));
}

TEST(RememberMidiSetting, AReadOnlyFolderIsSaidAndLeftAsItWas) {
    // Mode bits do not hold the superuser back, so the save would succeed and the test would fail.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes to a read-only folder";
    const test::TempDir folder;
    const std::string dir = folder.path() + "/korvatun";
    ASSERT_TRUE(fs::create_directory(dir));
    test::writeFile(dir + "/k.conf", "midi = sc-55\n");
    // The folder can be listed and entered, but nothing can be made in it. The file's own mode is
    // not touched: the save fails because it needs a new file beside the old one.
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);

    EXPECT_EQ(host::rememberMidiSetting(dir + "/k.conf", "fluid").value_or(""),
              "cannot write the settings file " + dir + "/k.conf: Permission denied");
    // Here the missing folder is what cannot be made, and the message says so before the system's
    // reason.
    EXPECT_EQ(host::rememberMidiSetting(dir + "/new/k.conf", "fluid").value_or(""),
              "cannot write the settings file " + dir +
                  "/new/k.conf: cannot make its folder: Permission denied");
    EXPECT_EQ(test::readFile(dir + "/k.conf"), "midi = sc-55\n");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"k.conf"});
    chmod(dir.c_str(), 0700);  // for the folder's removal
}

// A write that fails partway (here the process may write no file larger than a few bytes) takes
// its new file away, and the old one stays whole.
TEST(RememberMidiSetting, AWriteThatFailsPartwayLeavesNothingBehind) {
    const test::TempDir folder;
    const std::string path = folder.path() + "/k.conf";
    // 216 bytes, and as many after the edit, since "sc-55" and "fluid" are equally long. This is
    // well past the limit of 100 set below, so the write cannot finish.
    const std::string text = "# " + std::string(200, 'x') + "\nmidi = sc-55\n";
    test::writeFile(path, text);

    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard one stays, because without privileges a process
    // could not raise it again.
    const struct rlimit small = {100, limit.rlim_max};
    // By default this signal ends the process; ignored, it leaves the write to fail with an error
    // that can be reported.
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto said = host::rememberMidiSetting(path, "fluid");
    // The limit holds for the whole process, the test's own output included when it goes to a
    // file. It is therefore lifted before any check can print, and only then is the signal given
    // back its old handling.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(said.value_or(""), "cannot write the settings file " + path + ": File too large");
    EXPECT_EQ(test::readFile(path), text);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"k.conf"});
}

}  // namespace
