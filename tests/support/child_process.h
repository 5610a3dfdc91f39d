#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A process for a test to start: a server it talks to, or the program under test.
struct ChildProcess {
    // The program and its arguments; a program named without a '/' is looked for on PATH.
    std::vector<std::string> argv;
    // The child's whole environment; nothing: the test's own.
    std::optional<std::map<std::string, std::string>> environment;
    // The folder the child starts in; "": the test's own.
    std::string workDir;
    // The files the standard streams are read from and written to, named as the test sees them
    // (before the child changes folder); the outputs are created or emptied. When standard
    // output and standard error name the same file, both go into it, in turn.
    std::string input = "/dev/null";
    std::string output = "/dev/null";
    std::string errors = "/dev/null";
    // Standard streams (STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO) the child starts with
    // closed, as a shell's >&- leaves them; a file named for one above is still created.
    std::vector<int> closedStreams;
    // Open descriptors of the test's that the child keeps, although made close-on-exec.
    std::vector<int> inherited;
    // Limits the child runs under (RLIMIT_NOFILE, RLIMIT_AS, ...), each resource's soft limit
    // set to its value.
    std::map<int, rlim_t> limits;
    // Whether the child is sent SIGTERM when the test process ends, even when the test dies, so
    // that no server outlives it.
    bool endsWithTest = false;
    // Signals the child's program starts with blocked, as a launcher that holds them until the
    // program can take them leaves them: one sent before the program runs waits for it.
    std::vector<int> blockedSignals;
    // Whether startChild() returns only once the child runs its program (or has failed to), so
    // that a test can time what it does from the program's first instant. Not for a child that
    // opens a FIFO no one has opened yet, which waits for the test.
    bool awaitExec = false;
};

// Starts the child and gives its process id; throws std::runtime_error when it cannot. A child
// that cannot open its streams or enter its folder ends with status 126, one whose program
// cannot be run with 127.
pid_t startChild(const ChildProcess& child);

}  // namespace test
