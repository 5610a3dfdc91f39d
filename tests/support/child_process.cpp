#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test {

namespace {

// Makes `fd` the standard stream `target`, open across exec.
void becomeStream(int fd, int target) {
    if (fd == target) {
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
    } else {
        dup2(fd, target);
    }
}

}  // namespace

pid_t startChild(const ChildProcess& child) {
    if (child.argv.empty()) throw std::invalid_argument("a child process needs a program");
    // All the child needs is made before the fork: after it, in a test that may run other
    // threads, the child only makes system calls.
    std::vector<char*> argv;
    for (const std::string& argument : child.argv) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    std::vector<char*> envp;
    if (child.environment) {
        for (const auto& [name, value] : *child.environment) entries.push_back(name + "=" + value);
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    const bool sharedOutput = child.errors == child.output;
    const pid_t parent = getpid();
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : child.blockedSignals) sigaddset(&blocked, signal);
    // Its writing end is the child's until the child runs its program: the test reads the end of
    // the pipe then.
    int execSeen[2] = {-1, -1};
    if (child.awaitExec && pipe2(execSeen, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) {
        if (child.awaitExec) {
            close(execSeen[1]);
            char byte = 0;
            while (read(execSeen[0], &byte, 1) < 0 && errno == EINTR) {
            }
            close(execSeen[0]);
        }
        return pid;
    }

    if (child.endsWithTest) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The test may have ended before the line above took effect.
        if (getppid() != parent) _exit(1);
    }
    constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int in = open(child.input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(child.output.c_str(), kWrite, 0644);
    const int err = sharedOutput ? out : open(child.errors.c_str(), kWrite, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    if (!child.workDir.empty() && chdir(child.workDir.c_str()) != 0) _exit(126);
    becomeStream(in, STDIN_FILENO);
    becomeStream(out, STDOUT_FILENO);
    becomeStream(err, STDERR_FILENO);
    for (const int fd : child.closedStreams) close(fd);
    for (const int fd : child.inherited) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
    for (const auto& [resource, value] : child.limits) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0) _exit(126);
        limit.rlim_cur = value;
        if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    if (child.environment) {
        execvpe(argv[0], argv.data(), envp.data());
    } else {
        execvp(argv[0], argv.data());
    }
    _exit(127);
}

}  // namespace test
