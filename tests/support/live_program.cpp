/*
 * Runs the program as a child whose script comes down a pipe. The constructor makes the pipe and
 * prepares the process, start() launches it, send() feeds it, and endScript() closes the writing
 * end. running() is where an ended child is reaped and its status kept; awaitEnd() polls it.
 */
#include "support/live_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/run_program.h"

namespace test {

LiveProgram::LiveProgram(const std::string& executable,
                         const std::map<std::string, std::string>& env, const std::string& workDir)
    : process_(programProcess(executable, env, workDir)) {
    int ends[2] = {-1, -1};
    // Close-on-exec keeps the writing end out of the program, which would otherwise never see its
    // own script end.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the script");
    scriptReader_ = ends[0];
    scriptWriter_ = ends[1];
    // The child opens the pipe's reading end anew, as its standard input.
    process_.input = "/proc/self/fd/" + std::to_string(scriptReader_);
    process_.environment->insert_or_assign("KORVATUN_DISPLAY", "headless");
    process_.environment->insert_or_assign("KORVATUN_SCRIPT", "/dev/stdin");
    process_.awaitExec = true;
}

LiveProgram::~LiveProgram() {
    if (scriptWriter_ >= 0) close(scriptWriter_);
    if (scriptReader_ >= 0) close(scriptReader_);
    // Once status_ is set the child has been reaped, and its process id may belong to another
    // process.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void LiveProgram::start() {
    pid_ = startChild(process_);
    close(scriptReader_);
    scriptReader_ = -1;
}

void LiveProgram::send(const std::string& lines) {
    if (write(scriptWriter_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
        throw std::runtime_error("the script's pipe did not take its lines");
    }
}

void LiveProgram::endScript() {
    if (scriptWriter_ >= 0) close(scriptWriter_);
    scriptWriter_ = -1;
}

bool LiveProgram::running() {
    if (status_ || pid_ <= 0) return false;
    int wstatus = 0;
    // A child can be reaped only once, so its status is stored for later calls.
    if (waitpid(pid_, &wstatus, WNOHANG) != pid_) return true;
    endedAt_ = Clock::now();
    // A child ended by SIGTERM, signal 15, gives 143.
    status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return false;
}

std::optional<int> LiveProgram::awaitEnd(double seconds) {
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status_;
}

}  // namespace test
