// A file replaced whole: the old one or the new one, never a part, and nothing else left behind.
#include "host/system/file_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/system/whole_file.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test::currentUmask;
using test::modeOf;
using test::namesIn;

TEST(ReplaceFile, ANewFileIsMadeInNewFoldersWithTheModeGiven) {
    const test::TempDir folder;
    const std::string state = folder.path() + "/state";
    const std::string path = state + "/korvatun/channels";
    const mode_t mask = currentUmask();
    // Every byte goes as it is: NUL, a high byte, line ends of both kinds.
    const std::string text("MThd\0\0\0\x06\xFF\r\n\n", 12);

    EXPECT_EQ(host::replaceFile(path, text, 0640).value_or(""), "");
    EXPECT_EQ(test::readFile(path), text);
    EXPECT_EQ(modeOf(path), 0640 & ~mask);
    EXPECT_EQ(modeOf(state), 0700 & ~mask);
    EXPECT_EQ(modeOf(state + "/korvatun"), 0700 & ~mask);
    EXPECT_EQ(namesIn(state + "/korvatun"), std::set<std::string>{"channels"});
}

TEST(ReplaceFile, AnExistingFileIsReplacedWholeAndKeepsItsMode) {
    const test::TempDir folder;
    const std::string path = folder.path() + "/channels";
    test::writeFile(path, std::string(5000, 'x'));
    // Bits a usual umask (022, 002) takes from a new file, which the old file keeps.
    ASSERT_EQ(chmod(path.c_str(), 0662), 0);
    // The old file is not written to: what had it open reads it whole, as it was.
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    EXPECT_EQ(host::replaceFile(path, "2 = 57\n", 0600).value_or(""), "");
    EXPECT_EQ(test::readFile(path), "2 = 57\n");
    EXPECT_EQ(modeOf(path), 0662u);
    const host::WholeRead old = host::readWhole(reader, 1 << 20);
    close(reader);
    EXPECT_EQ(old.text, std::string(5000, 'x'));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"channels"});

    EXPECT_EQ(host::replaceFile(path, "", 0600).value_or(""), "");
    EXPECT_EQ(test::readFile(path), "");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"channels"});
}

TEST(ReplaceFile, ALinkIsFollowedAndStaysALink) {
    const test::TempDir folder;
    const std::string real = folder.path() + "/dotfiles";
    const std::string state = folder.path() + "/state";
    ASSERT_TRUE(fs::create_directory(real));
    ASSERT_TRUE(fs::create_directory(state));
    test::writeFile(real + "/channels", "old\n");
    ASSERT_EQ(chmod((real + "/channels").c_str(), 0604), 0);
    const std::string link = state + "/channels";
    ASSERT_EQ(symlink("../dotfiles/channels", link.c_str()), 0);

    EXPECT_EQ(host::replaceFile(link, "new\n").value_or(""), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../dotfiles/channels");
    EXPECT_EQ(test::readFile(real + "/channels"), "new\n");
    EXPECT_EQ(modeOf(real + "/channels"), 0604u);
    EXPECT_EQ(namesIn(real), std::set<std::string>{"channels"});
    EXPECT_EQ(namesIn(state), std::set<std::string>{"channels"});
}

// What is there and is not a file to replace is left as it was, and so is the folder around it.
TEST(ReplaceFile, WhatIsNotARegularFileIsLeftAlone) {
    const test::TempDir folder;
    const std::string dir = folder.path();
    test::writeFile(dir + "/plain", "kept\n");
    ASSERT_TRUE(fs::create_directory(dir + "/folder"));
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("gone", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("folder", (dir + "/to-folder").c_str()), 0);
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {dir + "/folder", "it is not a regular file"},
        {dir + "/to-folder", "it is not a regular file"},
        {dir + "/fifo", "it is not a regular file"},
        {"/dev/null", "it is not a regular file"},
        {dir + "/dangling", "it is a link to a file that does not exist"},
        {dir + "/plain/channels", "Not a directory"},
        {dir + "/plain/deeper/channels", "Not a directory"},
        {"", "no path names it"},
    };
    const std::set<std::string> names = namesIn(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(host::replaceFile(c.path, "new\n").value_or(""), c.error);
        EXPECT_EQ(namesIn(dir), names);
    }
    EXPECT_EQ(test::readFile(dir + "/plain"), "kept\n");
    EXPECT_TRUE(fs::is_empty(dir + "/folder"));
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo"));
}

// A write that fails partway (here the process may write no file larger than a few bytes) takes
// its new file away, and the old one stays whole.
TEST(ReplaceFile, AWriteThatFailsPartwayLeavesNothingBehind) {
    const test::TempDir folder;
    const std::string path = folder.path() + "/channels";
    const std::string text = "old " + std::string(200, 'x') + "\n";
    test::writeFile(path, text);

    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit small = {100, limit.rlim_max};
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto said = host::replaceFile(path, std::string(300, 'y'));
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(said.value_or(""), "File too large");
    EXPECT_EQ(test::readFile(path), text);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"channels"});
}

}  // namespace
