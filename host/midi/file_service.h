#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "host/midi/midi_service.h"

namespace host {

// Raw MIDI bytes to a file, a FIFO or a raw MIDI device (/dev/snd/midiC1D0): the path is the one
// port, there while it can be written. A FIFO without a reader, or a device that is not plugged
// in, is looked at again once a second; a reader that goes away, or a device pulled out, is
// noticed at once. Writes never block: a message that cannot be written within a few
// milliseconds (a reader that has stopped reading) is refused, and the port is back when it can
// take bytes again.
//
// A terminal (a serial MIDI adapter's device, a pty a serial bridge reads) is put in raw mode
// before the first byte, so that no byte is changed on its way out, and `note` is told so.
class FileService : public MidiService {
public:
    FileService(std::string path, std::function<void(const std::string&)> note);
    ~FileService() override;

    std::string describe(const std::string& port) const override;

private:
    class Link;

    void run() override;
    void tryOpen();
    void makeRaw();
    void closeFile(const std::string& problem);
    // The thread's wait: for work, for the file to fail or to take bytes again, or (while there
    // is no file) for the next look.
    void watch();

    const std::string path_;
    std::function<void(const std::string&)> note_;
    int fd_ = -1;
    bool opened_ = false;  // the first open, which creates and empties a regular file, is done
    bool connected_ = false;
    bool stalled_ = false;  // refused a message; tried again from retryAt_ when it takes bytes
    std::chrono::steady_clock::time_point retryAt_;
};

// Why `path` cannot be opened for writing, for the user: a FIFO without a reader is "no program is
// reading it"; anything else, the system's reason.
std::string fileProblem(int error, const std::string& path);

}  // namespace host
