/*
 * Checks how the text of a settings file turns into values, problems and warnings, where the usual
 * file is looked for, and how a file is read from disk. The parsing tests hand text straight to
 * parseSettingsFile under the name k.conf and compare the outcome with a described line or an
 * exact message. The path test passes its own variable lookup in place of the process's
 * environment. The reading test works on real paths: files in a temporary folder, a link, a socket
 * and some devices.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <string>

#include "host/settings/settings_file.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "unit/host/described_settings.h"

namespace {

// Layers these values alone, with no source above or below them, so that defaults fill what the
// text left out. That is why an empty text is described as "window scale=fit fullscreen=0
// midi=default".
std::string described(const host::SettingValues& values) {
    return test::described(host::layered({&values}));
}

// Every text here must parse with neither an error nor a warning. The described line mentions
// line= only when the line is off, so cases that do not turn it off show nothing of it.
TEST(SettingsFile, GoodLinesAreRead) {
    const struct {
        const char* name;
        std::string text;
        const char* read;
    } cases[] = {
        {"empty", "", "window scale=fit fullscreen=0 midi=default"},
        {"every key", "midi = fluid\nscale = 2\nfullscreen = 1\ndisplay = headless\nline = 0\n",
         "headless scale=2 fullscreen=1 midi=name 'fluid' line=0"},
        {"comments and blank lines",
         "# my synth\n\n   \n\t# indented\nscale=3 # for the laptop\n#scale = 4\n",
         "window scale=3 fullscreen=0 midi=default"},
        {"spaces and tabs around key and value", " \tscale\t=  5 \t\n",
         "window scale=5 fullscreen=0 midi=default"},
        {"a MIDI name's spaces", "midi = jack: fluid \n",
         "window scale=fit fullscreen=0 midi=name jack 'fluid'"},
        {"a MIDI name with spaces and '='", "midi = USB MIDI:MIDI 1 = A\n",
         "window scale=fit fullscreen=0 midi=name 'USB MIDI:MIDI 1 = A'"},
        {"an empty MIDI value is the automatic choice", "midi = fluid\nmidi =\n",
         "window scale=fit fullscreen=0 midi=default"},
        {"the last line of a key wins", "scale = 2\nscale = 7\n",
         "window scale=7 fullscreen=0 midi=default"},
        {"line ends of DOS", "display = headless\r\nscale = 2\r\n",
         "headless scale=2 fullscreen=0 midi=default"},
        {"no line end at the end", "fullscreen = 1", "window scale=fit fullscreen=1 midi=default"},
        {"a byte-order mark", "\xEF\xBB\xBFscale = 6\n",
         "window scale=6 fullscreen=0 midi=default"},
        {"spaces after file:", "midi = file: /dev/snd/midiC1D0\n",
         "window scale=fit fullscreen=0 midi=file '/dev/snd/midiC1D0'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = host::parseSettingsFile(c.text, "k.conf");
        // A failed ASSERT leaves the whole test, so the message of the unexpected error is printed
        // and the cases after it do not run.
        ASSERT_FALSE(read.error()) << *read.error();
        EXPECT_TRUE(read.warnings.empty());
        EXPECT_EQ(described(read.values), c.read);
    }
}

// The first bad line is the error, named by file and line, with what is wrong and what is
// allowed.
TEST(SettingsFile, ABadLineIsNamedByFileAndLine) {
    // Messages quote the line after its comment and outer spaces are cut: "scale 2 # two" is
    // quoted as 'scale 2'. Control bytes are written out as escapes, so the one byte \x1B in a key
    // comes back as four printable characters and cannot act on a terminal.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"midii = fluid\n",
         "k.conf:1: unknown key 'midii' (expected midi, scale, fullscreen, display, line, map, "
         "audition or remember)"},
        {"# fine\n\nMidi = fluid\n",
         "k.conf:3: unknown key 'Midi' (expected midi, scale, fullscreen, display, line, map, "
         "audition or remember)"},
        {"mi\x1B[2Jdi = x\n",
         "k.conf:1: unknown key 'mi\\x1B[2Jdi' (expected midi, scale, fullscreen, display, "
         "line, map, audition or remember)"},
        {"midi fluid\n", "k.conf:1: 'midi fluid' is not a setting: use key = value"},
        {"scale 2 # two\n", "k.conf:1: 'scale 2' is not a setting: use key = value"},
        {"  = fluid\n", "k.conf:1: '= fluid' names no setting: use key = value"},
        {"script = shot.txt\n",
         "k.conf:1: 'script' is not read from the settings file: use --script or KORVATUN_SCRIPT"},
        {"trace = 1\n",
         "k.conf:1: 'trace' is not read from the settings file: use --trace or KORVATUN_TRACE"},
        {"scale = 9\n", "k.conf:1: scale='9' is not a scale: use a whole number from 1 to 8"},
        {"scale =\n", "k.conf:1: scale='' is not a scale: use a whole number from 1 to 8"},
        {"fullscreen = yes\n", "k.conf:1: fullscreen='yes' is not allowed: use 0 or 1"},
        {"line = no\n", "k.conf:1: line='no' is not allowed: use 0 or 1"},
        {"display = tv\x01\n",
         "k.conf:1: display='tv\\x01' is not a display: use window or headless"},
        {"midi = file:\n", "k.conf:1: midi='file:' names no file: use file:PATH"},
        {"scale = 2\r\nscale = 0\r\nnonsense\r\n",
         "k.conf:2: scale='0' is not a scale: use a whole number from 1 to 8"},
        {"scale = 0\nmidi = file:\n",
         "k.conf:1: scale='0' is not a scale: use a whole number from 1 to 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = host::parseSettingsFile(c.text, "k.conf");
        // The error must be there before the next line dereferences it. Where two lines are bad,
        // as in "scale = 0" before "midi = file:", the expected message is that of the earlier
        // one.
        ASSERT_TRUE(read.error());
        EXPECT_EQ(*read.error(), c.error);
    }
}

// A bad value is a problem of its setting, which a source above may overrule: the lines after it
// are read. A line that is no setting at all stops the reading there.
TEST(SettingsFile, ABadValueIsItsSettingsProblemAndTheReadingGoesOn) {
    // A problem without a setting, std::nullopt, is a line that is no setting. In the last case
    // the bad fullscreen is passed over, 'midii' ends the reading, and "scale = 3" is not reached,
    // so the scale stays at fit.
    const struct {
        std::string text;
        const char* read;
        std::vector<std::optional<host::Setting>> problems;  // each problem's setting
    } cases[] = {
        {"scale = 0\nmidi = fluid\ndisplay = tv\nline = 0\n",
         "window scale=fit fullscreen=0 midi=name 'fluid' line=0",
         {host::Setting::kScale, host::Setting::kDisplay}},
        {"scale = 2\nnonsense\nmidi = fluid\n",
         "window scale=2 fullscreen=0 midi=default",
         {std::nullopt}},
        {"fullscreen = yes\nmidii = fluid\nscale = 3\n",
         "window scale=fit fullscreen=0 midi=default",
         {host::Setting::kFullscreen, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = host::parseSettingsFile(c.text, "k.conf");
        // Values are returned beside the problems, so what was read before and after a bad value
        // can still be compared.
        EXPECT_EQ(described(read.values), c.read);
        std::vector<std::optional<host::Setting>> problems;
        for (const auto& problem : read.problems) problems.push_back(problem.setting);
        // Comparing whole lists checks the number of problems and their order in the text as well
        // as their settings.
        EXPECT_EQ(problems, c.problems);
    }
}

// A slip is a warning and no error, since the value is still a possible port name. The odd value
// sits on the second line to show that warnings count lines as errors do.
TEST(SettingsFile, ALikelySlipIsSaidWithItsLine) {
    const auto read = host::parseSettingsFile("scale = 2\nmidi = None\n", "k.conf");
    ASSERT_FALSE(read.error());
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_EQ(read.warnings[0],
              "k.conf:2: midi='None' is taken as a port name; did you mean 'none'?");
}

// XDG_CONFIG_HOME is taken when it is an absolute path, otherwise .config under HOME if that is
// absolute. With neither, the path is empty, which means there is no usual file.
TEST(SettingsFile, TheUsualFileFollowsXdgConfigHome) {
    const struct {
        std::map<std::string, std::string> env;
        const char* path;
    } cases[] = {
        {{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}, "/x/conf/korvatun/korvatun.conf"},
        {{{"HOME", "/home/u"}}, "/home/u/.config/korvatun/korvatun.conf"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/korvatun/korvatun.conf"},
        // A relative XDG_CONFIG_HOME is not a place to look, by the XDG rules.
        {{{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/u"}},
         "/home/u/.config/korvatun/korvatun.conf"},
        {{{"XDG_CONFIG_HOME", "/x"}}, "/x/korvatun/korvatun.conf"},
        {{}, ""},
        {{{"HOME", ""}}, ""},
        {{{"HOME", "home"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.env));
        // Answers as getenv does: null for a variable that is not set, and an empty string for one
        // set to nothing. The pointers lead into c.env, which outlives the call.
        EXPECT_EQ(host::defaultSettingsFile([&](const char* name) -> const char* {
                      const auto it = c.env.find(name);
                      return it == c.env.end() ? nullptr : it->second.c_str();
                  }),
                  c.path);
    }
}

// A missing file is told apart by a flag beside the error text, so a caller can pass over a file
// that is not there and still report one that is there but unreadable.
TEST(SettingsFile, ReadingTellsAMissingFileFromOneThatCannotBeRead) {
    const test::TempDir folder;
    const std::string dir = folder.path();
    test::writeFile(dir + "/k.conf", "scale = 2\n");
    test::writeFile(dir + "/plain", "");
    // Exactly the allowed number of bytes, which must still be read whole. large.conf has one
    // newline more and must be refused, so the two files pin the limit from both sides.
    const std::string largest(host::kMaxSettingsFileBytes, '#');
    test::writeFile(dir + "/largest.conf", largest);
    test::writeFile(dir + "/large.conf", largest + "\n");
    // A socket's file, which open() cannot open (a FIFO, which would keep a reading that waits
    // from ending, is the end-to-end tests').
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir + "/socket";
    // The path must be shorter than the array, not just fit it: copy() writes no terminating zero,
    // and the one needed is left over from the zeroed address.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // bind() is what creates the socket's file at that path.
    ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The link's target is relative, so it is resolved from the link's own folder and leads to
    // k.conf beside it, whatever the working directory is.
    ASSERT_EQ(symlink("k.conf", (dir + "/link.conf").c_str()), 0);
    const struct {
        std::string path;
        const char* text;
        const char* error;  // "": none
        // True both when a part of the path does not exist and when a part that should be a folder
        // is a plain file, as in /plain/k.conf. A folder, a device or an oversized file is there,
        // so it is an error without being missing.
        bool missing;
    } cases[] = {
        {dir + "/k.conf", "scale = 2\n", "", false},
        {dir + "/link.conf", "scale = 2\n", "", false},
        {dir + "/largest.conf", largest.c_str(), "", false},
        {dir + "/large.conf", "", "the settings file is larger than 64 KiB", false},
        {dir + "/none.conf", "", "cannot open the settings file: No such file or directory", true},
        {dir + "/no-folder/k.conf", "", "cannot open the settings file: No such file or directory",
         true},
        {dir + "/plain/k.conf", "", "cannot open the settings file: Not a directory", true},
        {dir, "", "cannot read the settings file: it is a directory", false},
        // No socket, and no device, whether it never ends or is empty.
        {socketPath, "", "cannot read the settings file: it is not a regular file", false},
        {"/dev/zero", "", "cannot read the settings file: it is not a regular file", false},
        {"/dev/null", "", "cannot read the settings file: it is not a regular file", false},
        {"/proc/self/mem", "", "cannot read the settings file: Input/output error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto file = host::readSettingsFile(c.path);
        EXPECT_EQ(file.text, c.text);
        // No error and an empty message compare alike here, which lets the table write "" for
        // success.
        EXPECT_EQ(file.error.value_or(""), c.error);
        EXPECT_EQ(file.missing, c.missing);
    }
    close(socketFd);
}

}  // namespace
