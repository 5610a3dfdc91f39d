#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/bus/mpu401_card.h"
#include "machine/bus/port_bus.h"
#include "machine/clock/clock.h"
#include "machine/display/display.h"
#include "machine/input/close_sequence.h"
#include "machine/input/input_pacer.h"
#include "machine/input/keyboard_buffer.h"
#include "machine/input/mouse_driver.h"
#include "machine/input/script_player.h"
#include "machine/memory/heap.h"
#include "machine/midi/channel_programs.h"
#include "machine/midi/midi_output.h"
#include "machine/video/framebuffer.h"
#include "machine/video/rasterizer.h"

namespace machine {

// Writes a 640 x 480 RGB picture to a file; returns an error message, or nothing on success.
using ImageWriter = std::function<std::optional<std::string>(
    const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height)>;
// Takes one line about a problem the machine met while running.
using Reporter = std::function<void(const std::string& line)>;

struct MachineConfig {
    std::unique_ptr<Display> display;  // null: headless
    bool mousePresent = true;
    // The input script to play, which ends by closing the program; when there is none the program
    // gets input from the display only.
    std::optional<std::vector<input::ScriptCommand>> script;
    // Instead: a live script, read and played as its text arrives; it ends the same way.
    std::unique_ptr<input::ScriptFeed> liveScript;
    std::string scriptName;
    // Where the MPU-401 sends MIDI; with none, there is no MPU-401 on the bus. With one, the card
    // answers whether or not the output is attached to a port at the moment.
    std::unique_ptr<midi::MidiOutput> midiOutput;
    // When set, the MPU-401 sends each Program Change with the program this map gives it (a
    // General MIDI synth's nearest instrument, say); the trace shows the program that left.
    std::optional<midi::ProgramMap> programMap;
    // Where the channels' programs are kept from one run to the next: what the program recalls
    // at its start, and where it keeps them at its end. Unset: nothing is recalled or kept.
    std::function<midi::ChannelPrograms()> recallChannels;
    std::function<void(const midi::ChannelPrograms&)> keepChannels;
    ImageWriter writeImage;
    // Takes the line about a shot that could not be written; when not set, it is reported.
    Reporter shotFailed;
    // Takes the line about a live script's malformed line, when it arrives; when not set, it is
    // reported. The program is then closed as when the window is closed.
    Reporter scriptFailed;
    Reporter report;
    // When set, every I/O port access and every MIDI message, one line each.
    bus::Tracer trace;
    // The keys the program takes as "quit", for closing it through its own input.
    input::CloseGesture closeGesture;
    // Asked at each poll: whether the process has been asked to end (a signal), which closes the
    // program as closing the window does.
    std::function<bool()> closeSignalled;
};

// The computer the program runs on: the graphics screen, the mouse and keyboard, the clock, the
// I/O bus with its MPU-401 MIDI interface, and the display the user sees it on. It composes them;
// the input pacing and the close sequence are their own parts. The program reaches it only
// through its platform calls.
class Machine : private InputSink, private input::ScriptTarget {
public:
    // A machine with `config`'s devices. The default one, with defaults for everything, is what
    // a process powers on with: enough for its first calls (a mouse reset).
    explicit Machine(MachineConfig config = {});
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The second phase of power-on: the devices of `config` take the place of those the machine
    // has. What the program's calls have set so far (the mouse driver's counter and ranges, the
    // screen, the keyboard's keys) stays, unless `config` brings a mouse of another kind.
    void plugIn(MachineConfig config);
    // The way out: the display, the MIDI output and the script are taken down now, before the
    // program's own static objects go, and what they have to say is said. The machine then is a
    // headless one with no MIDI interface.
    void unplug();

    video::Framebuffer& frame() { return frame_; }
    video::Rasterizer& raster() { return raster_; }
    input::MouseDriver& mouseDriver() { return mouse_; }
    input::KeyboardBuffer& keyboard() { return keyboard_; }
    clock::Clock& clock() { return clock_; }
    bus::PortBus& bus() { return bus_; }
    memory::Heap& heap() { return heap_; }
    bool closing() const { return close_.closing(); }

    // Enters the 640 x 480 graphics mode: a black screen and the default drawing settings.
    void initGraphics();
    // Back to text mode. Shots of the script that are due are taken first, of the screen as it
    // was.
    void closeGraphics();

    // A call of the mouse driver. A status call is an input poll.
    void mouseCall(pc::mouse::Registers& registers);
    // Is a key waiting? An input poll.
    bool keyWaiting();
    // The next key, waiting (and polling) until one arrives.
    int readKey();
    void delayMs(std::uint64_t ms);

    // A message the screen shows, for a user who has no screen: reported when headless.
    void announce(const std::string& text);

    // Program Changes go through `map` from now on (none: as the program sends them); each
    // channel's last one goes again through it.
    void setProgramMap(std::optional<midi::ProgramMap> map);

    // The channels' programs kept from the last run (none: every -1), and keeping them now.
    midi::ChannelPrograms recalledChannels() const;
    void keepChannels(const midi::ChannelPrograms& programs) const;

    // Writes the screen, without the pointer, as a PNG; returns an error message on failure.
    std::optional<std::string> writeScreenshot(const std::string& path) const;

private:
    // Time passes, the display's input and the script's next step arrive, and the input this
    // kind of poll may see is taken.
    void poll(input::InputPacer::Poll kind);
    void apply(const input::InputEvent& event);
    void present();
    void showMidiState();

    void pointerMoved(int x, int y) override;
    void buttonChanged(int button, bool down) override;
    void keyTyped(int code) override;
    void closeRequested() override;

    void scriptMove(int x, int y) override;
    void scriptButton(int button, bool down) override;
    void scriptKey(int code) override;
    void scriptShot(const std::string& path, int line) override;
    void scriptClose() override;
    void scriptFailed(const input::ScriptError& error) override;

    void report(const std::string& line) const;
    // Says what of the script was not played.
    void reportUnplayedScript() const;

    std::function<midi::ChannelPrograms()> recallChannels_;
    std::function<void(const midi::ChannelPrograms&)> keepChannels_;
    video::Framebuffer frame_;
    video::Rasterizer raster_;
    input::MouseDriver mouse_;
    input::KeyboardBuffer keyboard_;
    std::unique_ptr<Display> display_;
    clock::Clock clock_;
    bus::PortBus bus_;
    memory::Heap heap_;
    std::unique_ptr<midi::MidiOutput> midiOutput_;
    std::unique_ptr<bus::Mpu401Card> card_;
    std::optional<input::ScriptPlayer> script_;
    std::string scriptName_;
    ImageWriter writeImage_;
    Reporter shotFailed_;
    Reporter scriptFailed_;
    Reporter report_;
    std::function<bool()> closeSignalled_;

    input::InputPacer pacer_;
    input::CloseSequence close_;
    std::uint64_t presentedVersion_ = ~std::uint64_t{0};
    std::uint64_t shownMidiVersion_ = ~std::uint64_t{0};
    PointerState presentedPointer_;
};

}  // namespace machine
