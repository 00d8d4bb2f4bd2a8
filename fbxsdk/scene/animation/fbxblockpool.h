#pragma once
// A pool recycling memory blocks of one fixed size, last in first out;
// plain, or guarded by a spin lock for use across threads.
#include <atomic>
#include <cstdint>
#include <deque>

namespace fbxsdk {

class FbxBlockPool {
public:
    FbxBlockPool(size_t block_size, int64_t count = 0, bool unlimited = true, bool thread_safe = false);
    ~FbxBlockPool();
    FbxBlockPool(const FbxBlockPool&) = delete;
    FbxBlockPool& operator=(const FbxBlockPool&) = delete;

    // A free block, or a new one while the pool may still grow; null when
    // a limited pool has none left.
    void* Allocate();
    void Release(void* block);
    // Frees every free block.
    void Clear();
    int64_t GetFreeCount() const { return free_count_.load(); }
    size_t GetBlockSize() const { return block_size_; }

private:
    void Lock();
    void Unlock() { lock_.store(0, std::memory_order_release); }
    int64_t limit_;
    std::atomic<int64_t> free_count_{0};
    size_t block_size_;
    bool unlimited_, thread_safe_;
    std::deque<void*> plain_;
    // The thread-safe free list: a stack linked through the blocks' first word.
    std::atomic<int64_t> lock_{0};
    void* head_ = nullptr;
};
// The name the key store's attribute pool goes by.
using FbxItemPool = FbxBlockPool;

}  // namespace fbxsdk
