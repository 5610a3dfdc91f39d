#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace host {

// Every line the program writes on standard error goes through one writer, so that a reader of
// stderr that stops reading (a full pipe, a stopped terminal) never holds the program up: a
// line is copied into a bounded queue and the call returns at once; a thread of the writer's
// own empties the queue into stderr. When the queue is full, lines are dropped and counted, and
// as soon as stderr takes lines again one more says how many:
//   korvatun: 512 lines were dropped: stderr was not being read

// Writes `line` (one line, without its newline) on standard error, from any thread, without
// waiting for stderr. Text from outside in it must have been made printable
// (machine/text/printable.h).
void writeErrorLine(std::string_view line) noexcept;
// A line of the program's own: "korvatun: " and `line`.
void reportLine(std::string_view line) noexcept;

// How long the lines still queued at the end are given to reach stderr: a reader that reads
// takes them all, a stalled one costs the end no more than this.
inline constexpr int kErrorLinesEndBoundMs = 1000;

// Gives the lines written so far up to `boundMs` to reach stderr; after it, lines are written
// only when stderr takes them at once. For the way out of the process: std::exit does this by
// itself, a path that ends the process with _exit does it first.
void finishErrorLines(int boundMs = kErrorLinesEndBoundMs) noexcept;

// Waits up to `boundMs` for the lines written so far to reach stderr; the writer goes on as
// before. For what must reach stderr before the process writes elsewhere.
void flushErrorLines(int boundMs) noexcept;

// Makes the process's writer now, so that it outlives every object made after it; the first
// line makes it otherwise.
void startErrorLines() noexcept;

// Whether standard error was a terminal when the process's writer was made: someone may be
// reading it as the program runs.
bool stderrIsTerminal() noexcept;

// The queue and its thread, on any descriptor.
class LineWriter {
public:
    static constexpr std::size_t kDefaultCapacity = 64 * 1024;

    // Writes to `fd`, which it leaves open; `capacity` bytes of lines wait at most. Its thread
    // is started by the first line. Without a thread of its own (none could be had) it writes
    // each line only when `fd` takes it at once.
    explicit LineWriter(int fd, std::size_t capacity = kDefaultCapacity);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void write(std::string_view line) noexcept;
    // Waits up to `boundMs` for the lines written so far to be written (or dropped, or refused by
    // a reader that has gone); whether they were.
    bool flush(int boundMs) noexcept;
    // Waits up to `boundMs` for the lines written so far to be written, then stops the thread
    // (a write it is stuck in is interrupted). Lines after it are written as without a thread.
    void finish(int boundMs) noexcept;

    // Whether the lines go through the writer's own thread (to be started by the first).
    bool queued() const;
    // Lines dropped so far, those said to have been dropped among them; after finish(), those
    // still queued too.
    std::uint64_t droppedLines() const;

private:
    void run();
    // With mutex_ held: starts the thread; whether it runs (if not, lines are written at once).
    bool startThread();
    static void* start(void* writer);
    // These with mutex_ held. Whether `bytes` more fit in the queue.
    bool fits(std::size_t bytes) const;
    void append(std::string_view text);
    void appendLine(std::string_view line);
    // Queues the line about the lines dropped since the last such line, when it fits.
    void noteDropped();
    // Without the thread: the line, when `fd_` takes it without waiting.
    void writeAtOnce(std::string_view line);

    const int fd_;
    std::vector<char> ring_;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable lineArrived_;
    std::condition_variable progressed_;
    std::size_t head_ = 0;           // the first byte not yet written
    std::size_t size_ = 0;           // bytes waiting
    std::uint64_t queuedBytes_ = 0;  // bytes ever queued
    std::uint64_t doneBytes_ = 0;    // of them, those written or given up
    // Lines dropped and not yet said; while `dropping_`, the queue takes no line until it is
    // down to half, so that a burst that does not fit is told of in one line, not in many.
    std::uint64_t dropped_ = 0;
    std::uint64_t droppedEver_ = 0;
    bool dropping_ = false;
    bool midLine_ = false;  // the last byte written ended no line
    bool broken_ = false;   // stderr refused a write for good (its reader gone): lines go nowhere
    bool threaded_ = true;  // lines are queued for the thread (started by the first)
    bool running_ = false;  // the thread was started
    bool finishing_ = false;
    bool abandoned_ = false;
    bool ended_ = false;
    bool joining_ = false;
    pthread_t thread_{};
};

}  // namespace host
