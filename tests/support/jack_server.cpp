#include "support/jack_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"

namespace test {

namespace {

// Runs a JACK tool and waits for it: its exit status, what it wrote in `output` when given.
int runTool(std::vector<std::string> argv, const std::string& output = "/dev/null") {
    ChildProcess tool;
    tool.argv = std::move(argv);
    tool.output = output;
    const pid_t pid = startChild(tool);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server's name: "korvatun-test", the name a test run by hand uses, for CTest's "jack"
// resource 1, and "korvatun-test-N" for resource N (CTEST_RESOURCE_GROUP_<n>_JACK holds
// "id:N,slots:1").
std::string serverName() {
    const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    for (int group = 0; count && group < std::atoi(count); ++group) {
        const std::string variable = "CTEST_RESOURCE_GROUP_" + std::to_string(group) + "_JACK";
        const char* given = std::getenv(variable.c_str());
        if (!given) continue;
        const std::string text = given;
        const auto start = text.find("id:");
        if (start == std::string::npos) continue;
        const auto end = text.find(',', start);
        const std::string id =
            text.substr(start + 3, end == std::string::npos ? end : end - start - 3);
        return id == "1" ? "korvatun-test" : "korvatun-test-" + id;
    }
    return "korvatun-test";
}

// Whether a client can reach the server now, without starting one of its own: jack_wait says
// "running" or "not running".
bool answers(const std::string& name, const std::string& scratch) {
    runTool({"jack_wait", "-s", name, "-c"}, scratch);
    return readFile(scratch) == "running\n";
}

}  // namespace

JackServer::JackServer() : name_(serverName()), logPath_(logDir_.path() + "/jackd.log") {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

    ChildProcess server;
    // Without realtime scheduling, a client that is not run within its period is an xrun, and
    // the MIDI it was to pass on in that cycle is lost: a long period keeps a busy machine from
    // losing messages the test waits for.
    server.argv = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy",
                   "-r",    "48000",         "-p", "1024"};
    server.output = logPath_;
    server.errors = logPath_;
    // The server goes when the test does, even if the test dies.
    server.endsWithTest = true;
    pid_ = startChild(server);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("jackd ended at once: " + readFile(logPath_));
        }
        if (answers(name_, logDir_.path() + "/wait.txt")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("jackd did not answer within 10 s: " + readFile(logPath_));
}

std::string JackServer::log() const { return readFile(logPath_); }

bool JackServer::waitForConnection(const std::string& output, const std::string& input) const {
    const std::string listing = logDir_.path() + "/connections.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // jack_lsp -c: each port on a line, the ports it is connected to below it, indented.
        runTool({"jack_lsp", "-s", name_, "-c"}, listing);
        const std::string text = readFile(listing);
        const auto at = text.find(output + "\n");
        if (at != std::string::npos && (at == 0 || text[at - 1] == '\n')) {
            const std::string below = text.substr(at + output.size() + 1);
            for (std::size_t start = 0; start < below.size();) {
                const auto end = below.find('\n', start);
                const std::string line = below.substr(start, end - start);
                if (line.empty() || line[0] != ' ') break;
                if (line.find_first_not_of(' ') != std::string::npos &&
                    line.substr(line.find_first_not_of(' ')) == input) {
                    return true;
                }
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void JackServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void JackServer::pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void JackServer::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

JackServer::~JackServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace test
