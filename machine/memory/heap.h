#pragma once

#include <cstddef>
#include <limits>
#include <unordered_map>

namespace machine::memory {

// The program's heap. It can be given a limit, as a small computer's memory has one, so that an
// allocation can fail the way the program must be ready for.
class Heap {
public:
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;
    ~Heap();

    // A block of `bytes`, or null when the limit or the host's memory would be exceeded.
    void* allocate(std::size_t bytes);
    // Gives a block back. Null does nothing. A block another heap gave out is still freed, so
    // that an object outliving its machine cannot leak or corrupt memory.
    void release(void* block);

    void setLimit(std::size_t bytes) { limit_ = bytes; }
    std::size_t bytesInUse() const { return inUse_; }
    std::size_t blocksInUse() const { return blocks_.size(); }

private:
    std::size_t limit_ = kUnlimited;
    std::size_t inUse_ = 0;
    std::unordered_map<void*, std::size_t> blocks_;
};

}  // namespace machine::memory
