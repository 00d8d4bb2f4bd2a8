#pragma once
// A bump allocator of fixed-size items in blocks, and an ordered set whose
// nodes come from one: building a mesh's topology inserts one node per
// edge, and the pool turns those into one allocation per build.
#include <cstddef>
#include <functional>
#include <set>

namespace fbxsdk {

class FbxMemoryPool {
public:
    explicit FbxMemoryPool(size_t item_size = 0) : item_size_(item_size) {}
    ~FbxMemoryPool() { Clear(); }
    FbxMemoryPool(const FbxMemoryPool&) = delete;
    FbxMemoryPool& operator=(const FbxMemoryPool&) = delete;

    // The item size may be set while the pool holds no block.
    bool SetItemSize(size_t size);
    size_t GetItemSize() const { return item_size_; }
    // Room for n consecutive items; null for n below 1 or a pool without an
    // item size. A block never hands out its last item.
    void* Allocate(int n);
    // A block of n items at the head of the block list (kept for later when
    // the item size is not known yet).
    void AddBlock(int n);
    // Items the blocks can still hand out one at a time.
    int GetFreeCount() const;
    // Makes sure at least n single items can be handed out without a new
    // block; the block is added once the item size is known.
    void Reserve(int n);
    // Every block handed out from its start again (its items are all free).
    void Rewind();
    // Frees every block.
    void Clear();
    int GetTotalCount() const { return total_; }
    int GetBlockCount() const;

private:
    struct Block {
        Block* next;
        unsigned char* buffer;
        unsigned char* position;
        unsigned char* end;
    };
    size_t item_size_;
    int total_ = 0;
    int pending_ = 0;
    Block* blocks_ = nullptr;
};

// A stateful allocator over a pool; freed nodes stay in the pool until it
// is rewound or cleared.
template <class T> class FbxPoolAllocator {
public:
    using value_type = T;
    explicit FbxPoolAllocator(FbxMemoryPool* pool) : pool_(pool) {}
    template <class U> FbxPoolAllocator(const FbxPoolAllocator<U>& o) : pool_(o.pool_) {}
    T* allocate(size_t n) {
        // Only single nodes come from the pool; anything else (never asked
        // for by the node-based containers) goes to the heap.
        if (n == 1 && pool_->SetItemSize(sizeof(T)))
            if (void* p = pool_->Allocate(1)) return static_cast<T*>(p);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
        if (n != 1 || pool_->GetItemSize() != sizeof(T)) std::allocator<T>().deallocate(p, n);
    }
    template <class U> bool operator==(const FbxPoolAllocator<U>& o) const { return pool_ == o.pool_; }
    template <class U> bool operator!=(const FbxPoolAllocator<U>& o) const { return pool_ != o.pool_; }
    FbxMemoryPool* pool_;
};

// An ordered set whose nodes live in its own pool.
template <class Key, class Compare = std::less<Key>> class FbxPooledSet {
public:
    using Set = std::set<Key, Compare, FbxPoolAllocator<Key>>;
    FbxPooledSet() : set_(Compare(), FbxPoolAllocator<Key>(&pool_)) {}
    FbxPooledSet(const FbxPooledSet&) = delete;
    FbxPooledSet& operator=(const FbxPooledSet&) = delete;
    bool Insert(const Key& key) { return set_.insert(key).second; }
    bool Contains(const Key& key) const { return set_.count(key) > 0; }
    int GetCount() const { return (int)set_.size(); }
    // Room for n nodes ahead of the inserts (one block for the lot).
    void Reserve(int n) { pool_.Reserve(n); }
    // Empties the set; its pool's blocks stay for the next fill.
    void Empty() {
        set_.clear();
        pool_.Rewind();
    }
    // Empties the set and frees its pool.
    void Clear() {
        set_.clear();
        pool_.Clear();
    }
    const FbxMemoryPool& GetPool() const { return pool_; }
    const Set& Items() const { return set_; }

private:
    FbxMemoryPool pool_;  // declared first: the set's nodes die before it
    Set set_;
};

}  // namespace fbxsdk
