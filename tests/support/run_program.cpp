/*
 * Starts a program for a test as a child process and collects how it ended and what it wrote.
 * Every start goes through one description of the child, which sends both output streams to files
 * in the work folder. The finishing functions first reap the process and then read those files
 * back, so the same folder has to be given at the start and at the end. A process id can be
 * finished only once, because the wait uses it up.
 */
#include "support/run_program.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/files.h"

namespace test {

ChildProcess programProcess(const std::string& executable,
                            const std::map<std::string, std::string>& env,
                            const std::string& workDir, const std::vector<std::string>& arguments,
                            const std::map<int, rlim_t>& limits) {
    ChildProcess program;
    program.argv = {executable};
    program.argv.insert(program.argv.end(), arguments.begin(), arguments.end());
    program.environment = env;
    for (const char* keep : {"PATH", "HOME"}) {
        // emplace leaves an existing key alone, so a PATH or HOME given in `env` wins over the
        // test's own.
        if (const char* value = std::getenv(keep)) program.environment->emplace(keep, value);
    }
    program.environment->emplace("XDG_CONFIG_HOME", workDir);
    program.environment->emplace("XDG_STATE_HOME", workDir);
    program.workDir = workDir;
    program.output = workDir + "/.stdout";
    program.errors = workDir + "/.stderr";
    program.limits = limits;
    return program;
}

int startProgram(const std::string& executable, const std::map<std::string, std::string>& env,
                 const std::string& workDir, const std::vector<std::string>& arguments,
                 const std::map<int, rlim_t>& limits) {
    return startChild(programProcess(executable, env, workDir, arguments, limits));
}

ProgramRun finishProgram(int pid, const std::string& workDir) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ProgramRun run;
    // A program killed by SIGKILL (9), for instance, gives 128 + 9 = 137.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.out = readFile(workDir + "/.stdout");
    run.err = readFile(workDir + "/.stderr");
    return run;
}

ProgramRun finishProgramBy(int pid, const std::string& workDir,
                           std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Whether it has ended, leaving it to be waited for.
        siginfo_t info{};
        // WNOWAIT leaves the ended child for finishProgram() to reap. With WNOHANG, si_pid stays 0
        // while the child still runs, which is why `info` is zeroed on each round.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno != EINTR) throw std::runtime_error("waitid failed");
            continue;
        }
        if (info.si_pid == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // The child has not been reaped yet, so its id cannot have passed to another process,
            // even if it ended just now.
            kill(pid, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return finishProgram(pid, workDir);
}

ProgramRun runProgram(const std::string& executable, const std::map<std::string, std::string>& env,
                      const std::string& workDir, const std::vector<std::string>& arguments,
                      const std::map<int, rlim_t>& limits) {
    return finishProgram(startProgram(executable, env, workDir, arguments, limits), workDir);
}

}  // namespace test
