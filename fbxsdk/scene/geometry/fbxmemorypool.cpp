#include "fbxsdk/scene/geometry/fbxmemorypool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace fbxsdk {

bool FbxMemoryPool::SetItemSize(size_t size) {
    if (item_size_ == size) return true;
    if (blocks_ || size == 0) return false;
    item_size_ = size;
    if (pending_ > 0) {
        const int n = pending_;
        pending_ = 0;
        AddBlock(n);
    }
    return true;
}

void FbxMemoryPool::AddBlock(int n) {
    if (n < 1) return;
    if (item_size_ == 0) {
        pending_ = std::max(pending_, n);
        return;
    }
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(item_size_ * (size_t)n));
    Block* block = static_cast<Block*>(std::malloc(sizeof(Block)));
    if (!buffer || !block) {
        std::free(buffer);
        std::free(block);
        throw std::bad_alloc();
    }
    *block = Block{blocks_, buffer, buffer, buffer + item_size_ * (size_t)n};
    blocks_ = block;
    total_ += n;
}

void* FbxMemoryPool::Allocate(int n) {
    if (n < 1 || item_size_ == 0) return nullptr;
    const size_t bytes = item_size_ * (size_t)n;
    for (int attempt = 0; attempt < 2; attempt++) {
        for (Block* b = blocks_; b; b = b->next)
            if ((size_t)(b->end - b->position) > bytes) {
                void* p = b->position;
                b->position += bytes;
                return p;
            }
        // A block one item larger than the request, since its last item is
        // never handed out, or an eighth of what the pool holds.
        const int share = total_ / 8 == 0 ? 2 : total_ / 8;
        AddBlock(std::max(n + 1, share));
    }
    return nullptr;
}

int FbxMemoryPool::GetFreeCount() const {
    if (item_size_ == 0) return 0;
    int free = 0;
    for (const Block* b = blocks_; b; b = b->next) {
        const int left = (int)((size_t)(b->end - b->position) / item_size_);
        if (left > 1) free += left - 1;
    }
    return free;
}

void FbxMemoryPool::Reserve(int n) {
    const int free = GetFreeCount();
    if (n > free) AddBlock(n - free + 1);
}

void FbxMemoryPool::Rewind() {
    for (Block* b = blocks_; b; b = b->next) b->position = b->buffer;
}

void FbxMemoryPool::Clear() {
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_->buffer);
        std::free(blocks_);
        blocks_ = next;
    }
    total_ = 0;
    pending_ = 0;
}

int FbxMemoryPool::GetBlockCount() const {
    int n = 0;
    for (const Block* b = blocks_; b; b = b->next) n++;
    return n;
}

}  // namespace fbxsdk
