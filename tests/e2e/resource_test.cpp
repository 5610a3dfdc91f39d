// The built program under limits on what it may have (open files, memory), as `ulimit` sets
// them: wherever a limit bites, the program ends with one line that says what it could not have
// and why, and status 5, never with the runtime's words or a crash.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <regex>
#include <string>

#include "support/banners.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test::kExitBanner;
using test::kStartBanner;

constexpr int kResourceStatus = 5;

// What a run under one limit came to; "" when it is one of the two endings allowed: the
// program's own run, or the one line `failure` matches and status 5.
std::string judge(const test::ProgramRun& run, const std::regex& failure) {
    if (run.status == 0 && run.out == kStartBanner + kExitBanner && run.err.empty()) return "";
    if (run.status == kResourceStatus && run.out.empty() && std::regex_match(run.err, failure)) {
        return "";
    }
    return "status " + std::to_string(run.status) + ", stderr: " + run.err;
}

// Below what the program's libraries take, the dynamic loader says so, not the program.
bool loaderFailed(const test::ProgramRun& run) {
    return run.status == 127 &&
           run.err.find("error while loading shared libraries") != std::string::npos;
}

test::ProgramRun runUnder(int resource, rlim_t limit) {
    const test::TempDir folder;
    return test::runProgram(KORVATUN_EXECUTABLE,
                            {{"KORVATUN_DISPLAY", "headless"}, {"KORVATUN_MIDI", "none"}},
                            folder.path(), {}, {{resource, limit}});
}

// From a limit too small to load the libraries up to one that is plenty: each descriptor the
// program opens on its way up is met by some limit.
TEST(ResourceLimits, TooFewOpenFilesEndTheProgramWithTheCauseAndTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' checks open files of their own, and fail without them";
#endif
    int failures = 0;
    bool loaded = false;
    bool ranAtSomeLimit = false;
    for (rlim_t files = 3; files <= 32; ++files) {
        SCOPED_TRACE("ulimit -n " + std::to_string(files));
        const test::ProgramRun run = runUnder(RLIMIT_NOFILE, files);
        if (!loaded && loaderFailed(run)) continue;
        loaded = true;
        const std::regex failure(
            "korvatun: cannot [a-z' ]+: too many open files: the process "
            "may have " +
            std::to_string(files) + " open at once \\(ulimit -n\\)\n");
        EXPECT_EQ(judge(run, failure), "");
        if (ranAtSomeLimit) {
            EXPECT_EQ(run.status, 0) << "a larger limit must not fail";
        }
        ranAtSomeLimit = ranAtSomeLimit || run.status == 0;
        failures += run.status == kResourceStatus;
    }
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(ranAtSomeLimit);
}

// From plenty of address space down to too little to load the libraries: between them, every
// thread and allocation the program's start makes is met by some limit.
TEST(ResourceLimits, TooLittleMemoryEndsTheProgramWithTheCauseAndTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs far more address space than any limit";
#endif
    int failures = 0;
    bool loaderGaveUp = false;
    for (rlim_t kib = 100 * 1024; kib > 0; kib -= 2 * 1024) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        const test::ProgramRun run = runUnder(RLIMIT_AS, kib * 1024);
        loaderGaveUp = loaderFailed(run);
        if (loaderGaveUp) break;
        const std::regex failure("korvatun: cannot [a-z' ]+: out of memory: the process may use " +
                                 std::to_string(kib) + " KiB \\(ulimit -v\\)\n");
        EXPECT_EQ(judge(run, failure), "");
        failures += run.status == kResourceStatus;
    }
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(loaderGaveUp);
}

}  // namespace
