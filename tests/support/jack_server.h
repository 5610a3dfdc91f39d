#pragma once

#include <string>
#include <sys/types.h>

#include "support/temp_dir.h"

namespace test {

// A JACK server of the test's own, with the dummy driver (48 kHz, 64 frames), under a name no
// other run uses. Clients in this process find it through JACK_DEFAULT_SERVER, which the
// constructor sets; child processes get it from env(). Stopped by its process id when
// destroyed.
class JackServer {
public:
    // Throws std::runtime_error, with the server's own output, when it does not come up.
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }
    // Waits up to 5 s until the output port is connected to the input port, by full names.
    bool waitForConnection(const std::string& output, const std::string& input) const;

private:
    std::string name_;
    TempDir logDir_;
    std::string logPath_;
    pid_t pid_ = -1;
};

}  // namespace test
