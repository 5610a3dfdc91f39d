// MIDI out through JACK, as a user with a software synth has it: the test's own JACK server with
// the dummy driver, a synth in a process of its own listening on a JACK MIDI input, and the
// machine's MPU-401 sending to it. The synth may come late, go and come back, and the server
// may die or hang: the output follows, and the synth ends up playing what the screen shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/midi/jack_source.h"
#include "host/midi/midi_loop.h"
#include "machine/machine.h"
#include "platform/binding/machine_binding.h"
#include "program/sound/mpu_driver.h"
#include "support/banners.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/jack_server.h"
#include "support/live_program.h"
#include "support/run_program.h"
#include "support/screen_text.h"
#include "support/small_pipe.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace {

using Lines = std::vector<std::string>;

using test::eventually;
using test::kCloseBound;

using test::linesOf;

bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The JACK client's process, as /proc names it (its first 15 characters).
constexpr const char* kBridgeName = "korvatun-jack-b";

// A child of `parent` whose process is named `name`; 0 when there is none.
pid_t childNamed(pid_t parent, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = test::readFile(entry.path().string() + "/stat");
        // "PID (NAME) STATE PPID ...": the name may hold spaces and brackets.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) {
            return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
        }
    }
    return 0;
}

// Whether `pid` is a process that has not ended (a zombie has).
bool alive(pid_t pid) {
    const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A synth in a process of its own: a JACK MIDI input CLIENT:PORT, or one connected to the output
// named SOURCE; what it got, one message a line ("C4 3F").
class Synth {
public:
    Synth(const std::string& client, const std::string& port, const std::string& source = "")
        : Synth(source.empty()
                    ? std::vector<std::string>{KORVATUN_TEST_SYNTH, client, port}
                    : std::vector<std::string>{KORVATUN_TEST_SYNTH, client, port, source}) {}
    // A client of the tests' own, CLIENT:midi_in, that has audio outputs as a synth has when it
    // makes sound, and none when it stands for any other program (a keyboard's input, say).
    enum class Sound { kMakes, kNone };
    Synth(const std::string& client, Sound sound)
        : Synth(sound == Sound::kMakes
                    ? std::vector<std::string>{KORVATUN_TEST_JACK_CLIENT, client, "--makes-sound"}
                    : std::vector<std::string>{KORVATUN_TEST_JACK_CLIENT, client}) {}
    explicit Synth(std::vector<std::string> argv) {
        test::ChildProcess synth;
        synth.argv = std::move(argv);
        synth.output = folder_.path() + "/got.txt";
        synth.errors = folder_.path() + "/err.txt";
        synth.endsWithTest = true;
        pid_ = test::startChild(synth);
        if (!eventually([&] { return !messages(false).empty() || ended(); }, 5) ||
            linesOf(test::readFile(synth.output)).empty()) {
            throw std::runtime_error("the synth did not start: " +
                                     test::readFile(folder_.path() + "/err.txt"));
        }
    }
    ~Synth() { stop(); }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // The messages it got, in order.
    Lines messages(bool withoutReady = true) const {
        Lines lines = linesOf(test::readFile(folder_.path() + "/got.txt"));
        if (withoutReady && !lines.empty() && lines.front() == "ready") lines.erase(lines.begin());
        return lines;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    bool ended() const { return pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == pid_; }

    test::TempDir folder_;
    pid_t pid_ = -1;
};

class JackMidi : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            server_ = std::make_unique<test::JackServer>();
        } catch (const std::runtime_error& error) {
            FAIL() << error.what();
        }
    }

    static host::MidiChoice onJack(host::MidiChoice::Kind kind, const std::string& name = "") {
        host::MidiChoice choice;
        choice.kind = kind;
        choice.api = host::MidiChoice::Api::kJack;
        choice.value = name;
        return choice;
    }

    // The program's output to `choice` on JACK, as the program has it, its lines kept.
    std::unique_ptr<host::MidiLoop> follow(const host::MidiChoice& choice) {
        std::vector<std::unique_ptr<host::PolledSource>> sources;
        sources.push_back(std::make_unique<host::JackSource>(
            KORVATUN_JACK_BRIDGE, choice.kind == host::MidiChoice::Kind::kVirtual));
        auto output = std::make_unique<host::MidiLoop>(
            choice, std::move(sources),
            [this](const std::string& line) {
                const std::lock_guard lock(mutex_);
                lines_.push_back(line);
            },
            nullptr);
        output->awaitStart(3000);
        return output;
    }
    Lines lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

    // Sends through the program's driver on a machine whose MPU-401 plays to `output`.
    static void playThrough(
        std::unique_ptr<machine::midi::MidiOutput> output,
        const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>& messages) {
        machine::MachineConfig config;
        config.midiOutput = std::move(output);
        machine::Machine m(std::move(config));
        platform::MachineBinding binding(m);
        for (const auto& [command, bytes] : messages) {
            EXPECT_EQ(mpuCommand(command), 0);
            for (const std::uint8_t byte : bytes) EXPECT_EQ(mpuPutData(byte), 0);
        }
    }

    // Whether a synth that got `got` was sent `expected`, give or take what the program sends
    // again after the server lost a cycle (an xrun): every channel's program, in channel order,
    // as what that cycle carried may not have gone out. A server without realtime scheduling on
    // a busy machine loses some; each one its log tells of allows one such re-send.
    testing::AssertionResult heard(const Lines& got, const Lines& expected) const {
        const int xruns = server_ ? xrunsIn(server_->log()) : 0;
        if (sentAgainAfterXruns(got, 0, expected, 0, {}, xruns)) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "got " << testing::PrintToString(got) << ", not "
               << testing::PrintToString(expected) << " (" << xruns << " xruns logged)";
    }
    // Waits up to `seconds` until `synth` has been sent `expected`, as heard() takes it. A click
    // goes through the X server and the program before it is a message, which on a busy machine
    // can take a while: only where the time is what is tested does a test ask for less.
    testing::AssertionResult hears(const Synth& synth, const Lines& expected,
                                   double seconds = 3) const {
        eventually([&] { return static_cast<bool>(heard(synth.messages(), expected)); }, seconds);
        return heard(synth.messages(), expected);
    }

    std::unique_ptr<test::JackServer> server_;
    std::mutex mutex_;
    Lines lines_;

private:
    static int xrunsIn(const std::string& log) {
        int count = 0;
        for (const std::string& line : linesOf(log)) {
            if (line.find("XRun") != std::string::npos) ++count;
        }
        return count;
    }
    // got[i...] against expected[j...], with `programs` the program of each channel that got
    // has carried so far and `spare` re-sends still allowed.
    static bool sentAgainAfterXruns(const Lines& got, std::size_t i, const Lines& expected,
                                    std::size_t j, std::map<int, std::string> programs, int spare) {
        if (i == got.size()) return j == expected.size();
        if (spare > 0 && !programs.empty()) {
            Lines everyChannel;
            for (const auto& [channel, program] : programs) everyChannel.push_back(program);
            if (got.size() - i >= everyChannel.size() &&
                std::equal(everyChannel.begin(), everyChannel.end(), got.begin() + i) &&
                sentAgainAfterXruns(got, i + everyChannel.size(), expected, j, programs,
                                    spare - 1)) {
                return true;
            }
        }
        if (j == expected.size() || got[i] != expected[j]) return false;
        // A Program Change, "Cn pp": its channel's program from now on.
        if (got[i].size() == 5 && got[i][0] == 'C') {
            programs[std::stoi(got[i].substr(1, 1), nullptr, 16)] = got[i];
        }
        return sentAgainAfterXruns(got, i + 1, expected, j + 1, std::move(programs), spare);
    }
};

TEST_F(JackMidi, ProgramChangesReachTheNamedSynth) {
    Synth synth("synth", "in");
    auto output = follow(onJack(host::MidiChoice::Kind::kName, "SYNTH"));
    EXPECT_EQ(lines(), Lines{"MIDI: opened JACK output port 'synth:in'"});
    playThrough(std::move(output),
                {{0xD1, {0xC1, 0x05}}, {0xD8, {0xC8, 0x00}}, {0xD4, {0xC4, 0x7F}}});
    EXPECT_TRUE(hears(synth, Lines{"C1 05", "C8 00", "C4 7F"}));
}

TEST_F(JackMidi, AVirtualPortIsThereForASynthToConnectTo) {
    auto output = follow(onJack(host::MidiChoice::Kind::kVirtual));
    EXPECT_EQ(lines(), Lines{"MIDI: opened virtual JACK output port 'KORVATUN:KORVATUN'"});
    Synth synth("listener", "in", "KORVATUN");
    ASSERT_TRUE(server_->waitForConnection("KORVATUN:KORVATUN", "listener:in"));
    playThrough(std::move(output), {{0xD2, {0xC2, 0x3F}}});
    EXPECT_TRUE(hears(synth, Lines{"C2 3F"}));
}

TEST_F(JackMidi, ANameThatMatchesNothingListsThePortsThereAreAndWaits) {
    Synth synth("fluid", "midi_in");
    auto output = follow(onJack(host::MidiChoice::Kind::kName, "MT-32"));
    EXPECT_EQ(lines(), Lines{"MIDI: no output port matches 'MT-32'; JACK: 'fluid:midi_in'; "
                             "waiting for one"});
}

// The program as a user with a JACK synth runs it: the Program Change of a click reaches the
// synth, even though the run ends right after it.
TEST_F(JackMidi, TheProgramPlaysToAJackSynthByName) {
    Synth synth("mt32emu", "midi_in");
    const test::TempDir folder;
    const std::string& dir = folder.path();
    test::writeFile(dir + "/input.txt", "click 280 20\nclick 600 243\n");
    const auto run = test::runProgram(KORVATUN_EXECUTABLE,
                                      {{"KORVATUN_DISPLAY", "headless"},
                                       {"KORVATUN_MIDI", "jack:mt32emu"},
                                       {"KORVATUN_SCRIPT", "input.txt"},
                                       {"JACK_DEFAULT_SERVER", server_->name()},
                                       {"JACK_NO_AUDIO_RESERVATION", "1"}},
                                      dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "korvatun: MIDI: opened JACK output port 'mt32emu:midi_in'\n");
    EXPECT_TRUE(hears(synth, Lines{"C4 3F"}));
}

// A user who starts the program from a menu, with a keyboard program started before the synth:
// the automatic choice plays to the synth, and --list-midi shows why.
TEST_F(JackMidi, TheAutomaticChoiceFindsTheSynthAndListsThePortsInItsOrder) {
    Synth keyboard("jack-keyboard", Synth::Sound::kNone);
    Synth fluid("fluid", Synth::Sound::kMakes);
    const test::TempDir folder;
    const std::string& dir = folder.path();
    const std::map<std::string, std::string> env = {{"KORVATUN_DISPLAY", "headless"},
                                                    {"JACK_DEFAULT_SERVER", server_->name()},
                                                    {"JACK_NO_AUDIO_RESERVATION", "1"}};
    auto listEnv = env;
    listEnv["KORVATUN_MIDI"] = "alsa:";  // nothing on ALSA here: only a line for it
    const auto alsa = test::runProgram(KORVATUN_EXECUTABLE, listEnv, dir, {"--list-midi"});
    EXPECT_EQ(alsa.status, 0);
    EXPECT_EQ(alsa.err, "");
    const auto list =
        test::runProgram(KORVATUN_EXECUTABLE, env, dir, {"--list-midi", "--midi", "jack:keyboard"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "JACK 'fluid:midi_in' (makes sound): the automatic choice\n"
              "JACK 'jack-keyboard:midi_in' (another program): the choice given by --midi\n");

    test::writeFile(dir + "/input.txt", "click 280 20\nclick 600 243\n");
    auto playEnv = env;
    playEnv["KORVATUN_SCRIPT"] = "input.txt";
    const auto run = test::runProgram(KORVATUN_EXECUTABLE, playEnv, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(hears(fluid, Lines{"C4 3F"})) << run.err;
    EXPECT_TRUE(heard(keyboard.messages(), Lines{}));
}

// The built program in a window, on the real clock, clicked through the X server, while the
// synth and the server come and go.
class JackFollowing : public JackMidi {
protected:
    static void SetUpTestSuite() { x_ = new test::XServer(); }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void start(const std::string& midi) {
        pid_ = test::startProgram(KORVATUN_EXECUTABLE,
                                  {{"DISPLAY", x_->display()},
                                   {"KORVATUN_SCALE", "1"},
                                   {"KORVATUN_MIDI", midi},
                                   {"JACK_DEFAULT_SERVER", server_->name()},
                                   {"JACK_NO_AUDIO_RESERVATION", "1"}},
                                  dir_);
        window_ = x_->waitForWindow("KORVATUN");
        ASSERT_NE(window_, 0u) << err();
    }
    std::string err() const { return test::readFile(dir_ + "/.stderr"); }
    // What the program and the server said, for a message that did not come.
    std::string said() const { return "the program:\n" + err() + "the server:\n" + server_->log(); }
    // Waits up to `seconds` for the program to say `line` on stderr.
    bool says(const std::string& line, double seconds = 2) const {
        return eventually([&] { return has(linesOf(err()), line); }, seconds);
    }
    void click(int x, int y) {
        const std::string command = "DISPLAY=" + x_->display() + " xdotool mousemove --window " +
                                    std::to_string(window_) + " " + std::to_string(x) + " " +
                                    std::to_string(y) + " click 1 sleep 0.4";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Channel 5 plays the Sitar, channel 3 the first acoustic piano.
    void chooseTwo() {
        click(280, 20);
        click(600, 243);
        click(120, 20);
        click(40, 75);
    }
    // SIGTERM, and how the program ended within `seconds` (-1 when it had not).
    test::ProgramRun close(double seconds = 3) {
        kill(pid_, SIGTERM);
        return awaitEnd(seconds);
    }
    // How the program ended within `seconds` (-1 when it had not).
    test::ProgramRun awaitEnd(double seconds) {
        int status = 0;
        const bool ended =
            eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
        test::ProgramRun run;
        run.status =
            ended ? (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) : -1;
        if (ended) pid_ = -1;
        run.out = test::readFile(dir_ + "/.stdout");
        run.err = err();
        return run;
    }

    static test::XServer* x_;
    const test::TempDir folder_;
    const std::string dir_ = folder_.path();
    int pid_ = -1;
    unsigned long window_ = 0;
};
test::XServer* JackFollowing::x_ = nullptr;

TEST_F(JackFollowing, ASynthThatComesAfterTheChoicesGetsThemInChannelOrder) {
    start("jack:synth");
    EXPECT_TRUE(
        says("korvatun: MIDI: no output port matches 'synth'; JACK: no output ports "
             "(no MIDI inputs on the JACK server); waiting for one (to choose one, set midi = "
             "NAME in " +
             dir_ + "/korvatun/korvatun.conf)"))
        << err();
    chooseTwo();
    Synth synth("synth", "in");
    EXPECT_TRUE(hears(synth, Lines{"C2 00", "C4 3F"}, 1)) << said();
    EXPECT_TRUE(says("korvatun: MIDI: opened JACK output port 'synth:in', 2 channels re-sent"))
        << err();
    const auto run = close();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, test::kStartBanner + test::kExitBanner);
}

TEST_F(JackFollowing, ASynthThatGoesAndComesBackGetsEveryChannelAgainThenWhatIsNew) {
    auto synth = std::make_unique<Synth>("synth", "in");
    start("jack:synth");
    chooseTwo();
    EXPECT_TRUE(hears(*synth, Lines{"C4 3F", "C2 00"})) << said();
    synth.reset();
    EXPECT_TRUE(
        says("korvatun: MIDI: JACK output port 'synth:in' has gone (its port went away); "
             "waiting for MIDI output"))
        << err();
    synth = std::make_unique<Synth>("synth", "in");
    EXPECT_TRUE(hears(*synth, Lines{"C2 00", "C4 3F"})) << said();
    EXPECT_TRUE(says("korvatun: MIDI: back on JACK output port 'synth:in', 2 channels re-sent"));
    click(40, 99);  // ElOrgan1 on channel 3
    EXPECT_TRUE(hears(*synth, Lines{"C2 00", "C4 3F", "C2 08"})) << said();
    EXPECT_EQ(close().status, 0);
}

TEST_F(JackFollowing, AServerThatDiesIsSaidOnceAndANewOneGetsEveryChannel) {
    auto synth = std::make_unique<Synth>("synth", "in");
    start("jack:synth");
    chooseTwo();
    EXPECT_TRUE(hears(*synth, Lines{"C4 3F", "C2 00"})) << said();
    server_->kill();
    const std::string gone =
        "korvatun: MIDI: JACK output port 'synth:in' has gone (the JACK "
        "server shut down); waiting for MIDI output";
    EXPECT_TRUE(says(gone, 1)) << err();
    synth.reset();
    EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the program ended";

    server_ = std::make_unique<test::JackServer>();
    synth = std::make_unique<Synth>("synth", "in");
    EXPECT_TRUE(hears(*synth, Lines{"C2 00", "C4 3F"})) << said();
    EXPECT_TRUE(says("korvatun: MIDI: back on JACK output port 'synth:in', 2 channels re-sent"));
    const auto run = close();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, test::kStartBanner + test::kExitBanner);
    const Lines said = linesOf(run.err);
    EXPECT_EQ(std::count(said.begin(), said.end(), gone), 1);
}

// A new user's JACK: a keyboard's input is there first, and the program takes it; a synth started
// after takes over with every channel, and when it restarts it is waited for, not left for the
// keyboard's input.
TEST_F(JackFollowing, TheAutomaticChoiceMovesToASynthAndWaitsForItsRestart) {
    Synth keyboard("jack-keyboard", Synth::Sound::kNone);
    start("jack:");
    chooseTwo();
    EXPECT_TRUE(hears(keyboard, Lines{"C4 3F", "C2 00"})) << said();
    auto fluid = std::make_unique<Synth>("fluid", Synth::Sound::kMakes);
    EXPECT_TRUE(hears(*fluid, Lines{"C2 00", "C4 3F"})) << said();
    EXPECT_TRUE(
        says("korvatun: MIDI: now plays to JACK output port 'fluid:midi_in', 2 channels re-sent"))
        << err();
    fluid.reset();
    EXPECT_TRUE(
        says("korvatun: MIDI: JACK output port 'fluid:midi_in' has gone (its port went away); "
             "waiting for MIDI output"))
        << err();
    fluid = std::make_unique<Synth>("fluid", Synth::Sound::kMakes);
    EXPECT_TRUE(hears(*fluid, Lines{"C2 00", "C4 3F"})) << said();
    EXPECT_TRUE(
        says("korvatun: MIDI: back on JACK output port 'fluid:midi_in', 2 channels re-sent"))
        << err();
    click(40, 99);  // ElOrgan1 on channel 3
    EXPECT_TRUE(hears(*fluid, Lines{"C2 00", "C4 3F", "C2 08"})) << said();
    EXPECT_TRUE(heard(keyboard.messages(), Lines{"C4 3F", "C2 00"}));
    EXPECT_EQ(close().status, 0);
}

// The window's line, read back from the X server: where MIDI goes, the list of every port opened
// by a click, a port chosen in it (which gets every channel, and is written to the settings file
// for the next start), and "Send all again". With KORVATUN_TEST_PICTURES set, the window is kept
// there as line-scale-1.png and line-list-scale-1.png.
TEST_F(JackFollowing, TheLineShowsWhereMidiGoesAndItsListChoosesAPort) {
    Synth keyboard("jack-keyboard", Synth::Sound::kNone);
    Synth fluid("fluid", Synth::Sound::kMakes);
    std::filesystem::create_directories(dir_ + "/korvatun");
    test::writeFile(dir_ + "/korvatun/korvatun.conf", "# my settings\nscale = 1  # small\n");
    start("jack:");
    chooseTwo();
    EXPECT_TRUE(hears(fluid, Lines{"C4 3F", "C2 00"})) << said();
    const auto shown = [&](const char* keep = nullptr) {
        std::optional<test::RgbPicture> picture;
        eventually([&] { return (picture = x_->capture(window_)).has_value(); }, 5);
        if (!picture) return std::vector<int>{};
        const char* folder = std::getenv("KORVATUN_TEST_PICTURES");
        if (keep && folder) test::writePng(std::string(folder) + "/" + keep, *picture);
        EXPECT_EQ(picture->width, 640);
        EXPECT_EQ(picture->height, 500);
        return test::toColorIndices(*picture);
    };
    const auto lineSays = [&](const std::string& words) {
        std::string seen;
        eventually([&] { return (seen = test::textAt(shown(), 640, 24, 486, 51)) == words; }, 3);
        return seen;
    };
    // The synth makes sound and is not named like an MT-32: the line tells of the GM switch.
    const std::string hint = "MIDI: for a General MIDI synth, switch GM on";
    EXPECT_EQ(lineSays(hint), hint);
    EXPECT_TRUE(
        says("korvatun: MIDI: JACK output port 'fluid:midi_in' makes sound and is not "
             "named like an MT-32: map = gm (the GM switch beneath the screen, or --map "
             "gm) plays the instruments the buttons name"))
        << err();
    click(488, 490);  // GM: every channel again, as its General MIDI instrument
    EXPECT_TRUE(hears(fluid, Lines{"C4 3F", "C2 00", "C2 00", "C4 68"})) << said();
    EXPECT_EQ(lineSays("MIDI: playing to JACK 'fluid:midi_in'"),
              "MIDI: playing to JACK 'fluid:midi_in'");
    EXPECT_EQ(test::textAt(shown("line-scale-1.png"), 640, 520, 486, 14), "Send all again");

    click(100, 490);  // the words: the list opens over the screen
    // Three rows, 12 pixels each, above the line: the automatic choice, the synth, the keyboard.
    const int top = 480 - (3 * 12 + 8) + 4;
    std::vector<int> list = shown("line-list-scale-1.png");
    const auto row = [&](int x, int i, int count) {
        const int y = top + i * 12 + 2;
        return test::textAt(list, 640, x, y, count, list.empty() ? 0 : list[y * 640 + 19]);
    };
    EXPECT_EQ(row(40, 0, 40), "automatic (an MT-32 first)");
    EXPECT_EQ(row(24, 1, 1), "*");
    EXPECT_EQ(row(224, 1, 40), "fluid:midi_in");
    EXPECT_EQ(row(40, 2, 22), "JACK, another program");
    EXPECT_EQ(row(224, 2, 40), "jack-keyboard:midi_in");

    click(300, top + 2 * 12 + 5);  // the keyboard's input
    EXPECT_TRUE(hears(keyboard, Lines{"C2 00", "C4 68"})) << said();
    const std::string conf = dir_ + "/korvatun/korvatun.conf";
    EXPECT_TRUE(says("korvatun: MIDI: remembered for the next start in " + conf +
                     ": midi = jack:jack-keyboard:midi_in"))
        << err();
    EXPECT_EQ(test::readFile(conf),
              "# my settings\nscale = 1  # small\nmidi = jack:jack-keyboard:midi_in\n");
    // For a few seconds the line says so, shortened to fit.
    const std::string remembered = "MIDI: kept in the settings file for the next start";
    EXPECT_EQ(lineSays(remembered), remembered);

    click(570, 490);  // Send all again
    EXPECT_TRUE(hears(keyboard, Lines{"C2 00", "C4 68", "C2 00", "C4 68"})) << said();
    // A port picked is never left, not even for the synth.
    EXPECT_TRUE(heard(fluid.messages(), Lines{"C4 3F", "C2 00", "C2 00", "C4 68"}));
    EXPECT_EQ(close().status, 0);
}

// A synth reset behind a cable that stays (an MT-32 power-cycled) sends nothing: the user asks,
// with Ctrl+R in the window or SIGUSR1, and every chosen channel goes again in channel order.
TEST_F(JackFollowing, CtrlRAndSigusr1SendEveryChannelAgain) {
    Synth synth("synth", "in");
    start("jack:synth");
    chooseTwo();
    EXPECT_TRUE(hears(synth, Lines{"C4 3F", "C2 00"})) << said();
    const std::string key =
        "DISPLAY=" + x_->display() + " xdotool key --window " + std::to_string(window_) + " ctrl+r";
    ASSERT_EQ(std::system(key.c_str()), 0) << key;
    EXPECT_TRUE(hears(synth, Lines{"C4 3F", "C2 00", "C2 00", "C4 3F"})) << said();
    EXPECT_TRUE(says("korvatun: MIDI: 2 channels re-sent on request")) << err();
    kill(pid_, SIGUSR1);
    EXPECT_TRUE(hears(synth, Lines{"C4 3F", "C2 00", "C2 00", "C4 3F", "C2 00", "C4 3F"}))
        << said();
    const auto run = close();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, test::kStartBanner + test::kExitBanner);
    const Lines lines = linesOf(run.err);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "korvatun: MIDI: 2 channels re-sent on request"), 2);
}

// A server that hangs while the program starts: a close asked for then, by a signal or at the
// window, ends the wait for MIDI at once, and the program closes through its own exit within the
// bound; the JACK client, still starting, is not waited for, and does not outlive the program.
TEST_F(JackFollowing, AServerThatHangsAtTheStartDoesNotHoldTheCloseUp) {
    const struct {
        const char* name;
        bool signal;
    } requests[] = {{"SIGTERM", true}, {"the window's close", false}};
    for (const auto& request : requests) {
        SCOPED_TRACE(request.name);
        server_->pause();
        const auto startedAt = std::chrono::steady_clock::now();
        start("jack:synth");
        pid_t bridge = 0;
        ASSERT_TRUE(eventually([&] { return (bridge = childNamed(pid_, kBridgeName)) > 0; }, 5));
        std::this_thread::sleep_until(startedAt + std::chrono::milliseconds(300));
        const auto requestedAt = std::chrono::steady_clock::now();
        if (request.signal) {
            kill(pid_, SIGTERM);
        } else {
            x_->requestClose(window_);
        }
        const auto run = awaitEnd(10);
        const auto took = std::chrono::steady_clock::now() - requestedAt;
        server_->resume();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_LT(took, kCloseBound);
        EXPECT_EQ(run.out, test::kStartBanner + test::kExitBanner);
        EXPECT_TRUE(eventually([&] { return !alive(bridge); }, 2));
    }
}

TEST_F(JackFollowing, AStoppedServerDoesNotHoldTheProgramsCloseUp) {
    Synth synth("synth", "in");
    start("jack:synth");
    click(280, 20);
    click(600, 243);
    EXPECT_TRUE(hears(synth, Lines{"C4 3F"})) << said();
    server_->pause();
    click(120, 20);
    click(40, 75);  // sent to a server that does not take it
    const auto run = close(3);
    server_->resume();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, test::kStartBanner + test::kExitBanner);
}

// The program headless, driven by a live script, closed while its JACK client or server does not
// answer and nobody reads its stderr: it ends through its own exit within the bound, with
// status 0, and what it said reaches a stderr that is read from the close on. The JACK client
// does not outlive it.
class JackClosing : public JackMidi {};

TEST_F(JackClosing, ANonAnsweringJackClientOrServerDoesNotHoldTheCloseUp) {
    const struct {
        const char* name;
        bool serverHangsAtStart;  // else a synth plays, and the JACK client is stopped
        bool stderrReadAtClose;   // else a full stderr is never read
        std::string said;         // what stderr says after its filling, once read
    } cases[] = {
        // The close ended the wait for MIDI: the output, closing, says nothing of it.
        {"a server that hangs at the start", true, true, ""},
        {"a stopped JACK client", false, true,
         "korvatun: MIDI: opened JACK output port 'synth:in'\n"},
        {"a stopped JACK client, stderr never read", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Synth> synth;
        if (c.serverHangsAtStart) {
            server_->pause();
        } else {
            synth = std::make_unique<Synth>("synth", "in");
        }
        const test::TempDir folder;
        const std::string& dir = folder.path();
        test::LiveProgram program(KORVATUN_EXECUTABLE,
                                  {{"KORVATUN_MIDI", "jack:synth"},
                                   {"JACK_DEFAULT_SERVER", server_->name()},
                                   {"JACK_NO_AUDIO_RESERVATION", "1"}},
                                  dir);
        test::SmallPipe err;
        err.fill();
        program.process().errors = err.writerPath();
        const auto startedAt = std::chrono::steady_clock::now();
        program.start();
        err.closeWriter();
        pid_t bridge = 0;
        ASSERT_TRUE(
            eventually([&] { return (bridge = childNamed(program.pid(), kBridgeName)) > 0; }, 5));
        if (c.serverHangsAtStart) {
            std::this_thread::sleep_until(startedAt + std::chrono::milliseconds(300));
        } else {
            program.send("click 280 20\nclick 600 243\n");  // channel 5, Sitar
            ASSERT_TRUE(hears(*synth, Lines{"C4 3F"}));
            ASSERT_EQ(kill(bridge, SIGSTOP), 0);
        }
        const auto requestedAt = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
        if (c.stderrReadAtClose) err.readAll();
        const auto status = program.awaitEnd(10);
        server_->resume();
        ASSERT_EQ(status, 0);
        EXPECT_LT(program.endedAt() - requestedAt, kCloseBound);
        EXPECT_EQ(test::readFile(dir + "/.stdout"), test::kStartBanner + test::kExitBanner);
        err.readWaiting();
        EXPECT_EQ(err.received().substr(test::SmallPipe::kBytes), c.said);
        EXPECT_TRUE(eventually([&] { return !alive(bridge); }, 2));
        if (alive(bridge)) kill(bridge, SIGKILL);
    }
    // A client stopped in the middle of the server's cycles leaves the server waiting for it,
    // which makes its shutdown take seconds: it ends as a crash ends it, at once.
    server_->kill();
}

}  // namespace
