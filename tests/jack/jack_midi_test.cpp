// MIDI out through JACK, as a user with a software synth has it: the test's own JACK server
// with the dummy driver, a synth's MIDI input opened through RtMidi, and the machine's MPU-401
// sending to it through the program's driver.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/midi/rtmidi_output.h"
#include "machine/machine.h"
#include "platform/binding/machine_binding.h"
#include "program/sound/mpu_driver.h"
#include "support/files.h"
#include "support/jack_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A MIDI input on JACK that keeps what arrives.
class Synth {
public:
    explicit Synth(const std::string& client) : in_(RtMidi::UNIX_JACK, client) {
        in_.ignoreTypes(false, false, false);
    }
    void listen(const std::string& port) { in_.openVirtualPort(port); }
    // Connects to the first output port whose name contains `name`; false when there is none.
    bool connectTo(const std::string& name) {
        for (unsigned i = 0; i < in_.getPortCount(); ++i) {
            if (in_.getPortName(i).find(name) != std::string::npos) {
                in_.openPort(i, "in");
                return true;
            }
        }
        return false;
    }
    // The messages that arrive within a second, up to `count`.
    std::vector<Bytes> receive(std::size_t count) {
        std::vector<Bytes> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        Bytes message;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            in_.getMessage(&message);
            if (message.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                got.push_back(message);
            }
        }
        return got;
    }

private:
    RtMidiIn in_;
};

class JackMidi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            server_ = new test::JackServer();
        } catch (const std::runtime_error& error) {
            startError_ = error.what();
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(server_, nullptr) << startError_; }

    static host::MidiChoice onJack(host::MidiChoice::Kind kind, const std::string& name = "") {
        host::MidiChoice choice;
        choice.kind = kind;
        choice.api = host::MidiChoice::Api::kJack;
        choice.value = name;
        return choice;
    }

    // Sends through the program's driver on a machine whose MPU-401 plays to `output`.
    static void playThrough(std::unique_ptr<machine::midi::MidiOutput> output,
                            const std::vector<std::pair<std::uint8_t, Bytes>>& messages) {
        machine::MachineConfig config;
        config.midiOutput = std::move(output);
        machine::Machine m(std::move(config));
        platform::MachineBinding binding(m);
        for (const auto& [command, bytes] : messages) {
            EXPECT_EQ(mpuCommand(command), 0);
            for (const std::uint8_t byte : bytes) EXPECT_EQ(mpuPutData(byte), 0);
        }
    }

    static test::JackServer* server_;
    static std::string startError_;
};
test::JackServer* JackMidi::server_ = nullptr;
std::string JackMidi::startError_;

TEST_F(JackMidi, ProgramChangesReachTheNamedSynth) {
    Synth synth("synth");
    synth.listen("in");
    std::vector<std::string> reports;
    auto output = std::make_unique<host::RtMidiOutput>(
        onJack(host::MidiChoice::Kind::kName, "SYNTH"),
        [&](const std::string& line) { reports.push_back(line); });
    EXPECT_EQ(output->opened(), "JACK output port 'synth:in'");

    playThrough(std::move(output), {{0xD1, {0xC1, 0x05}}, {0xD8, {0xC8, 0x00}}, {0xD4, {0xC4, 0x7F}}});
    const std::vector<Bytes> expected = {{0xC1, 0x05}, {0xC8, 0x00}, {0xC4, 0x7F}};
    EXPECT_EQ(synth.receive(3), expected);
    EXPECT_TRUE(reports.empty());
}

TEST_F(JackMidi, AVirtualPortIsThereForASynthToConnectTo) {
    auto output = std::make_unique<host::RtMidiOutput>(onJack(host::MidiChoice::Kind::kVirtual),
                                                       nullptr);
    EXPECT_EQ(output->opened(), "virtual JACK output port 'KORVATUN'");
    Synth synth("listener");
    ASSERT_TRUE(synth.connectTo("KORVATUN"));
    ASSERT_TRUE(server_->waitForConnection("KORVATUN:KORVATUN", "listener:in"));

    playThrough(std::move(output), {{0xD2, {0xC2, 0x3F}}});
    EXPECT_EQ(synth.receive(1), (std::vector<Bytes>{{0xC2, 0x3F}}));
}

TEST_F(JackMidi, ANameThatMatchesNothingListsThePortsThereAre) {
    Synth synth("fluid");
    synth.listen("midi_in");
    try {
        host::RtMidiOutput output(onJack(host::MidiChoice::Kind::kName, "MT-32"), nullptr);
        FAIL() << "opened " << output.opened();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "no output port matches 'MT-32'; JACK: 'fluid:midi_in'");
    }
}

// The program as a user with a JACK synth runs it: the Program Change of a click reaches the
// synth, even though the run ends right after it.
TEST_F(JackMidi, TheProgramPlaysToAJackSynthByName) {
    Synth synth("mt32emu");
    synth.listen("midi_in");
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
    EXPECT_EQ(synth.receive(1), (std::vector<Bytes>{{0xC4, 0x3F}}));
}

}  // namespace
