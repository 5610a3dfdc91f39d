#pragma once

#include <sys/resource.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace test {

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the program with `arguments` and only the given environment (plus PATH and HOME), in
// `workDir`, with no standard input, and waits for it; under `limits` (as ChildProcess has them)
// when given. XDG_CONFIG_HOME and XDG_STATE_HOME are `workDir` unless `env` says otherwise, so
// that no settings file of the user's is read and no channels of theirs are read or written: a
// test that wants one writes `workDir`/korvatun/korvatun.conf or `workDir`/korvatun/channels.
ProgramRun runProgram(const std::string& executable, const std::map<std::string, std::string>& env,
                      const std::string& workDir, const std::vector<std::string>& arguments = {},
                      const std::map<int, rlim_t>& limits = {});

// The program as runProgram starts it, for a test to change (its standard input, say) before
// startChild(); what it writes goes to `workDir`/.stdout and .stderr.
ChildProcess programProcess(const std::string& executable,
                            const std::map<std::string, std::string>& env,
                            const std::string& workDir,
                            const std::vector<std::string>& arguments = {},
                            const std::map<int, rlim_t>& limits = {});

// The same, started and left running: its process id, to signal it or wait for it. What it
// writes goes to `workDir`/.stdout and .stderr.
int startProgram(const std::string& executable, const std::map<std::string, std::string>& env,
                 const std::string& workDir, const std::vector<std::string>& arguments = {},
                 const std::map<int, rlim_t>& limits = {});
// Waits for a program started so and gives what it wrote and how it ended.
ProgramRun finishProgram(int pid, const std::string& workDir);
// The same, for a program that might wait for ever: one still running at `deadline` is killed
// (its status then 128 + SIGKILL).
ProgramRun finishProgramBy(int pid, const std::string& workDir,
                           std::chrono::steady_clock::time_point deadline);

}  // namespace test
