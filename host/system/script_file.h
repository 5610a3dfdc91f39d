#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "host/system/wake_pipe.h"
#include "machine/input/script_player.h"

namespace host {

// A script is a text a person writes: far smaller than this.
inline constexpr std::size_t kMaxScriptBytes = 4 * 1024 * 1024;

class LiveScriptReader;

struct ScriptFile {
    // A regular file's whole text (a device's too), read before the program starts.
    std::string text;
    // For a pipe, a FIFO, a socket or a terminal: its text, read as it arrives.
    std::unique_ptr<LiveScriptReader> live;
    std::optional<std::string> error;  // why it cannot be read, when it cannot
    int errorNumber = 0;               // the errno of that, when there was one
};

// Opens the script at `path`. A regular file is read whole: a read error partway, a directory,
// or a file larger than kMaxScriptBytes (read no further) is an error, never an empty script.
// A pipe or FIFO is read as it arrives, so that its writer can drive the program live; opening
// a FIFO does not wait for a writer, and until one comes the script simply has no lines yet.
ScriptFile openScriptFile(const std::string& path);

// Reads a live script from a descriptor in a thread of its own that only ever waits in poll(),
// so that it can always be stopped: a writer that never writes, or never closes, holds nothing
// up. What it has read waits for take(), up to kBufferBytes, beyond which it reads no more
// until taken, and the writer is held back by its pipe.
class LiveScriptReader : public machine::input::ScriptFeed {
public:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    // Takes `fd`, which must be non-blocking, and closes it when destroyed.
    explicit LiveScriptReader(int fd);
    ~LiveScriptReader() override;
    LiveScriptReader(const LiveScriptReader&) = delete;
    LiveScriptReader& operator=(const LiveScriptReader&) = delete;

    void start(std::function<void()> arrived) override;
    Arrival take() override;
    void await(int ms) override;
    // From now on await() returns at once, from any thread: a close was asked for, which the
    // program is to see at its next poll rather than after the script's next line.
    void stopWaiting();

private:
    void run();
    // Keeps what a read brought, and tells.
    void arrive(std::string_view text, bool ended, std::optional<std::string> error);

    int fd_;
    WakePipe stop_;
    std::function<void()> arrived_;
    // Guards what has been read and not yet taken, stopping_ and waitsStopped_.
    std::mutex arrivalMutex_;
    std::condition_variable changed_;
    Arrival arrival_;
    bool stopping_ = false;
    bool waitsStopped_ = false;
    std::thread thread_;
};

}  // namespace host
