#include "machine/memory/heap.h"

#include <cstdlib>

namespace machine::memory {

// Blocks still out belong to objects that outlive the machine; they free them themselves.
Heap::~Heap() = default;

void* Heap::allocate(std::size_t bytes) {
    if (bytes > limit_ || inUse_ > limit_ - bytes) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (!block) return nullptr;
    // An address this heap still lists was freed through another heap and is new again.
    if (const auto stale = blocks_.find(block); stale != blocks_.end()) inUse_ -= stale->second;
    blocks_.insert_or_assign(block, bytes);
    inUse_ += bytes;
    return block;
}

void Heap::release(void* block) {
    if (!block) return;
    if (const auto it = blocks_.find(block); it != blocks_.end()) {
        inUse_ -= it->second;
        blocks_.erase(it);
    }
    std::free(block);
}

}  // namespace machine::memory
