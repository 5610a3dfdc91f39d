#include "support/jack_server.h"

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/files.h"

namespace test {

namespace {

void quiet(const char*) {}

// Whether a client can reach the server now, without starting one of its own.
bool answers() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("korvatun-probe", JackNoStartServer, &status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

}  // namespace

JackServer::JackServer()
    : name_("korvatun-test-" + std::to_string(getpid())), logPath_(logDir_.path() + "/jackd.log") {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    jack_set_error_function(&quiet);
    jack_set_info_function(&quiet);

    ChildProcess server;
    server.argv = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "64"};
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
        if (answers()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("jackd did not answer within 10 s: " + readFile(logPath_));
}

bool JackServer::waitForConnection(const std::string& output, const std::string& input) const {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("korvatun-watch", JackNoStartServer, &status);
    if (!client) return false;
    bool connected = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!connected && std::chrono::steady_clock::now() < deadline) {
        jack_port_t* port = jack_port_by_name(client, output.c_str());
        connected = port && jack_port_connected_to(port, input.c_str());
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    jack_client_close(client);
    return connected;
}

JackServer::~JackServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace test
