#pragma once
// A small map from pointer-sized keys to pointer-sized values in one array
// of pairs sorted by key (lookups bisect), growing one block at a time.
#include <cstdint>

namespace fbxsdk {

class FbxSet {
public:
    struct Pair {
        uintptr_t key;
        void* value;
    };
    explicit FbxSet(int block_size = 20) : block_(block_size >= 2 ? block_size : 1) {}
    ~FbxSet() { Clear(); }
    FbxSet(const FbxSet&) = delete;
    FbxSet& operator=(const FbxSet&) = delete;
    void Clear();
    bool Add(uintptr_t key, void* value);
    bool Add(const void* key, void* value) { return Add((uintptr_t)key, value); }
    // Searches in the current order, without sorting first.
    Pair* Find(uintptr_t key) const;
    void* Get(uintptr_t key, int* index = nullptr);
    void* Get(const void* key, int* index = nullptr) { return Get((uintptr_t)key, index); }
    void* GetFromIndex(int index, uintptr_t* key = nullptr);
    int GetCount() const { return count_; }
    int GetCapacity() const { return blocks_ * block_; }

private:
    void SortIfNeeded();
    Pair* pairs_ = nullptr;
    int count_ = 0;
    int blocks_ = 0;
    int block_;
    bool needs_sort_ = false;
};

}  // namespace fbxsdk
