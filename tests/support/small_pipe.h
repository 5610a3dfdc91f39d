#pragma once

#include <string>

namespace test {

// A pipe that holds 4 KiB, as a slow reader's does: the end a writer (the program, as its
// stdout or stderr) gets, and the end the test reads when it chooses to.
class SmallPipe {
public:
    static constexpr int kBytes = 4096;

    // Throws std::runtime_error when the pipe cannot be made.
    SmallPipe();
    ~SmallPipe();
    SmallPipe(const SmallPipe&) = delete;
    SmallPipe& operator=(const SmallPipe&) = delete;

    int writer() const { return writer_; }
    // The writer's end as a child started by startChild() names it, for its output or errors.
    std::string writerPath() const;
    // Puts `bytes` into the pipe (all of it by default), so that a write that follows waits
    // for the test to read.
    void fill(int bytes = kBytes);
    // The test's copy of the writer's end goes, so that the reader sees the end of the stream
    // once the child's has gone too.
    void closeWriter();
    // The reader goes: a write to the pipe fails (EPIPE) from then on.
    void closeReader();

    // Reads until `text` has come, or the stream has ended; everything read so far.
    const std::string& readUntil(const std::string& text);
    // Reads to the end of the stream.
    const std::string& readAll();
    // Takes what is there without waiting.
    const std::string& readWaiting();
    // Takes what there is, waiting for something; false at the end of the stream, or when
    // nothing came for so long that the writer must be stuck.
    bool readSome();

    const std::string& received() const { return received_; }
    // Whether a read gave up waiting.
    bool stuck() const { return stuck_; }

private:
    int reader_ = -1;
    int writer_ = -1;
    std::string received_;
    bool stuck_ = false;
};

}  // namespace test
