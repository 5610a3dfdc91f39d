// Builds this process's machine the first time the program touches it, which is while the
// program's static objects are being made.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "host/midi/jack_bridge.h"
#include "host/process/error_lines.h"
#include "host/process/process_machine.h"
#include "host/process/resource_failure.h"
#include "platform/binding/machine_binding.h"

namespace {

// A standard descriptor that is closed is opened on /dev/null before anything else, so that no
// file the process opens (the close signals' pipe, say) takes its place and is written to as if
// it were standard output or error.
void openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

machine::Machine& platform::bootMachine() {
    openClosedStandardDescriptors();
    // Started as the JACK bridge of another KORVATUN: be that, never the program.
    if (const char* bridge = std::getenv(host::bridge::kEnvironment)) {
        const std::string_view value(bridge);
        host::runJackBridge(std::atoi(bridge), value.ends_with(",virtual"));
    }
    host::sayUncaughtExceptions();
    // Before the process's machine, so that the lines it says on its way out still go out.
    host::startErrorLines();
    static const std::unique_ptr<host::ProcessMachine> process = host::buildProcessMachine();
    return *process->machine;
}
