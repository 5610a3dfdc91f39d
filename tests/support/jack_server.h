#pragma once

#include <sys/types.h>
#include <string>

#include "support/temp_dir.h"

namespace test {

// A JACK server of the test's own, with the dummy driver (48 kHz, 1024 frames), named
// "korvatun-test", or "korvatun-test-2" when CTest gives the test its second "jack" resource: two
// tests with a server run at once, each on its own. A server made after
// another has gone has the same name, as a restarted server has, and JACK gives a dead server's
// place in its registry only to a server of the same name: fixed names never leave places that a
// killed server held taken for good. Clients in this process and its children find it
// through JACK_DEFAULT_SERVER, which the constructor sets. The test process itself never talks
// to the server through libjack, which cannot follow a server that died: the JACK tools do.
// Stopped by its process id when destroyed.
class JackServer {
public:
    // Throws std::runtime_error, with the server's own output, when it does not come up.
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }
    // What the server has written so far.
    std::string log() const;
    // Waits up to 5 s until the output port is connected to the input port, by full names.
    bool waitForConnection(const std::string& output, const std::string& input) const;
    // Ends the server at once, as a crash would.
    void kill();
    // Stops the server (SIGSTOP) and lets it go on (SIGCONT), as a server that hangs.
    void pause();
    void resume();

private:
    std::string name_;
    TempDir logDir_;
    std::string logPath_;
    pid_t pid_ = -1;
};

}  // namespace test
