#include "fbxsdk/scene/fbxset.h"

#include <algorithm>
#include <cstring>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

void FbxSet::Clear() {
    FbxFree(pairs_);
    pairs_ = nullptr;
    count_ = 0;
    blocks_ = 0;
    needs_sort_ = false;
}

bool FbxSet::Add(uintptr_t key, void* value) {
    if (count_ == blocks_ * block_) {
        pairs_ = (Pair*)FbxRealloc(pairs_, FbxAllocSize((size_t)(blocks_ + 1) * (size_t)block_, sizeof(Pair)));
        blocks_++;
    }
    int at = 0;
    if (count_ > 0) {
        int lo = 0, hi = count_ - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (pairs_[mid].key == key) {
                lo = mid;
                break;
            }
            if (pairs_[mid].key < key) lo = mid + 1;
            else hi = mid - 1;
        }
        at = lo;
        if (at == count_) needs_sort_ = true;
        else std::memmove(pairs_ + at + 1, pairs_ + at, sizeof(Pair) * (size_t)(count_ - at));
    }
    pairs_[at] = Pair{key, value};
    count_++;
    return true;
}

FbxSet::Pair* FbxSet::Find(uintptr_t key) const {
    int lo = 0, hi = count_ - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (pairs_[mid].key == key) return pairs_ + mid;
        if (pairs_[mid].key < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return nullptr;
}

void FbxSet::SortIfNeeded() {
    if (!needs_sort_) return;
    std::sort(pairs_, pairs_ + count_, [](const Pair& a, const Pair& b) { return a.key < b.key; });
    needs_sort_ = false;
}

void* FbxSet::Get(uintptr_t key, int* index) {
    SortIfNeeded();
    Pair* p = Find(key);
    if (index) *index = p ? (int)(p - pairs_) : -1;
    return p ? p->value : nullptr;
}

void* FbxSet::GetFromIndex(int index, uintptr_t* key) {
    if (index < 0 || index >= count_) return nullptr;
    SortIfNeeded();
    if (key) *key = pairs_[index].key;
    return pairs_[index].value;
}

}  // namespace fbxsdk
