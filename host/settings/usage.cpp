/*
 * Builds the two texts that readProcessSettings returns as answers, for --help and --version. Both
 * are whole strings ending in a newline, put together without printing or opening a file, and they
 * are asked for before the settings file is read, so a bad file does not keep a user from the
 * help. The help is fixed prose around one sentence that depends on the run, the path of its
 * settings file; the version text is made from constants alone.
 */
#include "host/settings/usage.h"

#include "host/settings/build_version.h"
#include "host/settings/settings_file.h"
#include "program/app/program_info.h"

namespace host {

// Joins a fixed first part, an optional sentence with this run's path, and a fixed last part.
// settingsFile is only named, never opened, so the sentence appears whether or not the file
// exists. It is empty when no absolute folder was found in the environment, or when --config was
// given an empty name.
std::string usageText(const std::string& settingsFile) {
    // The raw literal is printed as it stands: line breaks, quotes and indentation are part of the
    // output, and a closing parenthesis directly followed by a double quote would end it early.
    // Text starts right after the opening parenthesis so that no blank line comes first. Nothing
    // here is generated from kSettingNames, so a new or changed setting has to be written in by
    // hand, twice if the file takes it: in its option's entry and in the list of key = value
    // lines. --script and --trace have no key and so are missing from that list.
    std::string text = R"(Usage: korvatun [OPTION]...
Choose the Roland MT-32 timbre played on each of MIDI channels 2-9: click a
channel, click a timbre, and the Program Change goes out at once.

Each setting is an option, an environment variable and, for most, a key of the
settings file; an option beats the variable, and the variable beats the file.
Of two values of the same option, the last wins.

  --midi NAME        KORVATUN_MIDI, midi: where MIDI goes.
                       empty: the automatic choice (below; --list-midi
                       shows it);
                       NAME: the output port whose name contains NAME
                       (case-insensitive, exact names first);
                       alsa:NAME, jack:NAME: the same on that API;
                       virtual: a virtual output port "KORVATUN";
                       file:PATH: raw bytes to a file, FIFO or device;
                       none: no MIDI interface.
                       Spaces around NAME or PATH do not count.
  --scale N          KORVATUN_SCALE, scale: the window's pixel scale, 1 to 8
                       (default: the largest that fits the desktop); on a
                       desktop too small for N, the largest whole scale that
                       fits, and the program says so
  --fullscreen       KORVATUN_FULLSCREEN, fullscreen: 1 full screen, 0 a window
                       (the default). Full screen keeps the screen at scale N
                       of --scale, centred on a black desktop (or at the
                       largest whole scale that fits, when N does not fit);
                       without --scale, it takes the largest whole scale that
                       fits
  --display window|headless
                     KORVATUN_DISPLAY, display: headless is no window at all,
                       for tests and automation (default: window)
  --no-line          show the bare screen, without the line beneath it that
                       shows where MIDI goes, a picker of outputs, Send all
                       again and an activity light; KORVATUN_LINE, line: 0
                       does the same, 1 shows the line (the default)
  --map gm|mt32      KORVATUN_MAP, map: gm sends each timbre as the General
                       MIDI instrument nearest it, for a General MIDI synth or
                       sound font (Sitar as GM's Sitar); mt32 sends the MT-32's
                       own program numbers (the default). The buttons show the
                       MT-32's names either way
  --audition         KORVATUN_AUDITION, audition: 1 plays a short note (middle
                       C, 300 ms) on the channel after each timbre chosen, so
                       that it is heard; 0 sends only the Program Change (the
                       default)
  --remember         KORVATUN_REMEMBER, remember: 1 keeps the channels'
                       timbres from one run to the next in
                       $XDG_STATE_HOME/korvatun/channels (~/.local/state/...),
                       shows them at the start and sends them, channel 2
                       first, as soon as there is an output; 0 does not (the
                       default)
  --script FILE      KORVATUN_SCRIPT: the input script FILE drives the program
  --trace            KORVATUN_TRACE: 1 puts every I/O port access and MIDI
                       message on stderr, one line each; 0 does not (the
                       default)

  --config FILE      read the settings file FILE instead of the usual one; FILE
                       must be a regular file; a pipe or a device is refused
  --list-midi        list every MIDI output port on every source, one a line,
                       with its kind, and which one the automatic choice would
                       take, then exit
  --export-setup FILE
                     write the remembered channels (see --remember) as a
                       Standard MIDI File, every Program Change at its start
                       (through the map, with --map gm), then exit
  -h, --help         show this help and exit
  --version          show the version and exit

The settings file is $XDG_CONFIG_HOME/korvatun/korvatun.conf, or
~/.config/korvatun/korvatun.conf when XDG_CONFIG_HOME is unset or empty; it
need not be there. Its lines are key = value: midi = NAME, scale = N,
fullscreen = 0|1, display = window|headless, line = 0|1, map = gm|mt32,
audition = 0|1, remember = 0|1; # starts a comment.
)";
    // Placed straight after the paragraph on where the file is usually found, so that the general
    // rule is followed by the actual path. The literal before it ends in a newline, and this
    // sentence brings its own; without a path, the next part follows on directly.
    if (!settingsFile.empty()) text += "This run reads " + shownPath(settingsFile) + ".\n";
    // Appended for every run, with or without a path. The order of the automatic choice is told
    // here in words, separately from the code that makes the choice, so a change to that order has
    // to be repeated here. The same goes for the exit status and for what Ctrl+R and SIGUSR1 do.
    text += R"(A launcher starts korvatun with no options: to name the MIDI port for it once,
set midi = NAME in ~/.config/korvatun/korvatun.conf.

The automatic choice takes a port named like an MT-32, then a device's (a
USB-MIDI cable), then one of a program that makes sound, then the first that is
not a "through" port.

Ctrl+R in the window, or SIGUSR1, sends again the program of each channel that
has a timbre chosen, channel 2 first: for an MT-32 switched off and on again
behind a cable that stays in.

A bad option, setting or line of the settings file stops korvatun before
anything else with one line on stderr and exit status 2; started from a
desktop launcher, it shows that line in a message box too.
)";
    return text;
}

// Gives two lines, the name and version parted by a space, then "build " and the build's version.
// Starting from a std::string makes each + join text, which character pointers alone could not do.
std::string versionText() {
    return std::string(kProgramName) + " " + kProgramVersion + "\nbuild " + kBuildVersion + "\n";
}

}  // namespace host
