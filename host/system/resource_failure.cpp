/*
 * Turns an errno into a cause a user can act on, and ends the process with it. The terminate
 * handler sorts an uncaught exception by type: a ResourceFailure, or one about memory, threads or
 * descriptors, goes to stopForWant(), which builds its line with resourceCause() and exits; the
 * rest are reported as internal errors before the abort. Soft limits are looked up when the
 * message is made. descriptorShortage() stands apart, as a probe to run ahead of need.
 */
#include "host/system/resource_failure.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "host/system/error_lines.h"
#include "host/system/exit_status.h"
#include "machine/text/printable.h"

namespace host {

namespace {

// The soft limit on `resource`, or nothing when there is none.
std::optional<rlim_t> limitOf(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return limit.rlim_cur;
}

std::string memoryCause() {
    std::string cause = "out of memory";
    if (const auto bytes = limitOf(RLIMIT_AS)) {
        // The limit is in bytes and the message in KiB: 40960000 bytes reads as 40000 KiB.
        cause += ": the process may use " + std::to_string(*bytes / 1024) + " KiB (ulimit -v)";
    }
    return cause;
}

// Whether a thread's stack, as large as a new thread's by default, still fits in memory.
bool roomForAStack() {
    const std::size_t bytes = limitOf(RLIMIT_STACK).value_or(8u << 20);
    // PROT_NONE with MAP_NORESERVE claims address space alone, so this tests whether a stack could
    // be mapped without using that much memory.
    void* room =
        mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return false;
    munmap(room, bytes);
    return true;
}

bool isResourceError(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN;
}

[[noreturn]] void onTerminate() {
    if (const auto exception = std::current_exception()) {
        try {
            std::rethrow_exception(exception);
        } catch (const ResourceFailure& failure) {
            stopForWant(failure.what(), failure.error());
        } catch (const std::bad_alloc&) {
            stopForWant("go on", ENOMEM);
        } catch (const std::system_error& failure) {
            // Other categories number their errors in their own way, so only values from these two
            // are compared with errno constants.
            if (failure.code().category() == std::generic_category() ||
                failure.code().category() == std::system_category()) {
                if (isResourceError(failure.code().value())) {
                    stopForWant("go on", failure.code().value());
                }
            }
            reportLine(std::string("internal error: ") +
                       machine::text::printable(failure.what(), 200));
        } catch (const std::exception& failure) {
            reportLine(std::string("internal error: ") +
                       machine::text::printable(failure.what(), 200));
        } catch (...) {
            reportLine("internal error: an exception of an unknown kind");
        }
    }
    finishErrorLines();
    std::abort();
}

}  // namespace

std::string resourceCause(int error) {
    switch (error) {
        case EMFILE: {
            std::string cause = "too many open files";
            if (const auto files = limitOf(RLIMIT_NOFILE)) {
                cause += ": the process may have " + std::to_string(*files) +
                         " open at once (ulimit -n)";
            }
            return cause;
        }
        case ENFILE: return "too many open files in the system";
        case ENOMEM: return memoryCause();
        case EAGAIN:
            // A thread that cannot be made gives EAGAIN for want of stack memory as well as for
            // too many threads; the trial mapping tells them apart.
            if (!roomForAStack()) return memoryCause();
            if (const auto tasks = limitOf(RLIMIT_NPROC)) {
                return "too many threads: the user may have " + std::to_string(*tasks) +
                       " processes and threads (ulimit -u)";
            }
            return std::strerror(error);
        default: return std::strerror(error);
    }
}

int descriptorShortage(int needed) {
    std::vector<int> opened;
    int error = 0;
    for (int i = 0; i < needed; ++i) {
        // Each descriptor stays open until the loop ends, since one closed at once would be handed
        // out again and prove nothing.
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            break;
        }
        opened.push_back(fd);
    }
    for (const int fd : opened) close(fd);
    // Another error, such as a missing /dev/null, is no shortage and gives 0.
    return error == EMFILE || error == ENFILE ? error : 0;
}

void stopForWant(std::string_view what, int error) noexcept {
    try {
        reportLine("cannot " + std::string(what) + ": " + resourceCause(error));
    } catch (...) {
        // Building the message can itself run out of memory, and an exception must not leave a
        // noexcept function.
        reportLine("cannot go on: out of memory");
    }
    finishErrorLines();
    // Other threads may be in the middle of anything: nothing of the program's is run on the way.
    _exit(exit_status::kResource);
}

void sayUncaughtExceptions() { std::set_terminate(&onTerminate); }

}  // namespace host
