#pragma once

#include <sys/resource.h>

#include <map>
#include <string>

namespace test {

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the program with only the given environment (plus PATH and HOME), in `workDir`, with
// no standard input, and waits for it; under `limits` (as ChildProcess has them) when given.
ProgramRun runProgram(const std::string& executable, const std::map<std::string, std::string>& env,
                      const std::string& workDir, const std::map<int, rlim_t>& limits = {});

// The same, started and left running: its process id, to signal it or wait for it. What it
// writes goes to `workDir`/.stdout and .stderr.
int startProgram(const std::string& executable, const std::map<std::string, std::string>& env,
                 const std::string& workDir, const std::map<int, rlim_t>& limits = {});
// Waits for a program started so and gives what it wrote and how it ended.
ProgramRun finishProgram(int pid, const std::string& workDir);

}  // namespace test
