#include "fbxsdk/scene/animation/fbxblockpool.h"

#include <cstring>
#include <limits>
#include <thread>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

FbxBlockPool::FbxBlockPool(size_t block_size, int64_t count, bool unlimited, bool thread_safe)
    : limit_(unlimited ? std::numeric_limits<int64_t>::max() : count),
      block_size_(thread_safe && block_size < sizeof(void*) ? sizeof(void*) : block_size),
      unlimited_(unlimited),
      thread_safe_(thread_safe) {
    if (block_size_ == 0) return;
    for (int64_t i = 0; i < count; i++) Release(FbxMalloc(block_size_));
}

FbxBlockPool::~FbxBlockPool() { Clear(); }

void FbxBlockPool::Lock() {
    while (lock_.exchange(1, std::memory_order_acquire) != 0) std::this_thread::yield();
}

void* FbxBlockPool::Allocate() {
    void* block = nullptr;
    if (thread_safe_) {
        Lock();
        if (head_) {
            block = head_;
            std::memcpy(&head_, block, sizeof(void*));
        }
        Unlock();
    } else if (!plain_.empty()) {
        block = plain_.back();
        plain_.pop_back();
    }
    if (block) {
        free_count_--;
        return block;
    }
    if (unlimited_ || free_count_.load() < limit_) return block_size_ ? FbxMalloc(block_size_) : nullptr;
    return nullptr;
}

void FbxBlockPool::Release(void* block) {
    if (!block) return;
    if (thread_safe_) {
        Lock();
        std::memcpy(block, &head_, sizeof(void*));
        head_ = block;
        Unlock();
    } else {
        plain_.push_back(block);
    }
    free_count_++;
}

void FbxBlockPool::Clear() {
    while (free_count_.load() > 0) {
        void* b = nullptr;
        if (thread_safe_) {
            Lock();
            b = head_;
            if (b) std::memcpy(&head_, b, sizeof(void*));
            Unlock();
        } else if (!plain_.empty()) {
            b = plain_.back();
            plain_.pop_back();
        }
        if (!b) break;
        free_count_--;
        FbxFree(b);
    }
}

}  // namespace fbxsdk
