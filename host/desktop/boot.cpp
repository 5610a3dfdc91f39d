// Builds this process's machine the first time the program touches it, which is while the
// program's static objects are being made.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/desktop/desktop_machine.h"
#include "host/system/error_lines.h"
#include "host/system/resource_failure.h"
#include "platform/binding/machine_binding.h"

#if !defined(__GLIBC__)
#error "the command line is taken as glibc hands it to the executable's initializers"
#endif

namespace {

// The command line, for the machine that is built before main() runs. Plain values, so that
// they are there before any initializer runs.
int argumentCount = 0;
char** argumentValues = nullptr;

// glibc calls each function of the executable's .init_array with main's (argc, argv, envp), and
// the priority places this one ahead of every static object of the program, wherever the linker
// puts their files. Reading /proc/self/cmdline instead would need /proc mounted (not so in every
// chroot or sandbox) and read a file, with its own failures, before main; this is the very
// argv main would get, at no cost. The strings stay where they are for the life of the process.
__attribute__((constructor(101), used)) void keepCommandLine(int argc, char** argv, char**) {
    argumentCount = argc;
    argumentValues = argv;
}

// The arguments after the program's name.
std::vector<std::string> commandArguments() {
    std::vector<std::string> arguments;
    for (int i = 1; i < argumentCount && argumentValues[i]; ++i) {
        arguments.emplace_back(argumentValues[i]);
    }
    return arguments;
}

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
    host::sayUncaughtExceptions();
    // Before the process's machine, so that the lines it says on its way out still go out.
    host::startErrorLines();
    static const std::unique_ptr<host::ProcessMachine> process =
        host::buildProcessMachine(commandArguments());
    return *process->machine;
}
