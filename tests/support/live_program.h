#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace test {

// What the program promises from a close request (a close signal, the window's close) to its end.
inline constexpr auto kCloseBound = std::chrono::seconds(2);

// The built program headless, its script a pipe that the test writes and holds open: it runs
// until the test ends the script or signals it, as a user's program runs until they close it.
// One the test leaves running is killed.
class LiveProgram {
public:
    using Clock = std::chrono::steady_clock;

    // The program as programProcess() has it, headless, with its script on standard input;
    // process() may be changed (its streams, its signals) before start(). Throws
    // std::runtime_error when the pipe cannot be made.
    LiveProgram(const std::string& executable, const std::map<std::string, std::string>& env,
                const std::string& workDir);
    ~LiveProgram();
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    ChildProcess& process() { return process_; }
    // Returns once the child runs the program.
    void start();
    pid_t pid() const { return pid_; }

    // Lines of the script, as they arrive; and its end, which closes the program.
    void send(const std::string& lines);
    void endScript();

    // Waits up to `seconds` for the program to end: its exit status, or 128 + the signal that
    // ended it; nothing when it still runs.
    std::optional<int> awaitEnd(double seconds);
    // When it was seen to have ended: within a millisecond of it.
    Clock::time_point endedAt() const { return endedAt_; }
    bool running();

private:
    ChildProcess process_;
    int scriptReader_ = -1;
    int scriptWriter_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    Clock::time_point endedAt_{};
};

}  // namespace test
