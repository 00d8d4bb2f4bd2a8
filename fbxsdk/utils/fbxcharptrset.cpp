#include "fbxsdk/utils/fbxcharptrset.h"

#include <algorithm>
#include <cstddef>
#include <strings.h>

namespace fbxsdk {

int FbxCharPtrSet::Compare(const char* a, const char* b) const {
    if (!mCaseSensitive) return strcasecmp(a, b);
    for (;; a++, b++) {
        const unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

namespace {

// The first place whose key does not sort before the key.
template <class Items, class Less> size_t LowerBound(const Items& items, const char* key, Less less) {
    size_t low = 0, high = items.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (less(items[middle].key.c_str(), key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}  // namespace

void FbxCharPtrSet::Add(const char* key, void* value) {
    if (!key) key = "";
    auto less = [this](const char* a, const char* b) { return Compare(a, b) < 0; };
    added_.insert(added_.begin() + (std::ptrdiff_t)LowerBound(added_, key, less), Item{key, value});
    size_t limit = 32;
    while (limit * limit < items_.size()) limit *= 2;
    if (added_.size() > limit) Merge();
}

void FbxCharPtrSet::Merge() {
    if (added_.empty()) return;
    const size_t count = items_.size() + added_.size();
    const size_t block = (size_t)block_size_;
    size_t room = items_.capacity() < block ? block : items_.capacity();
    while (room < count) room *= 2;
    room = (room + block - 1) / block * block;
    std::vector<Item> merged;
    merged.reserve(room);
    // Among equal keys the added ones go first.
    size_t a = 0, b = 0;
    while (a < added_.size() || b < items_.size()) {
        const bool take_added =
            b == items_.size() || (a < added_.size() && Compare(added_[a].key.c_str(), items_[b].key.c_str()) <= 0);
        merged.push_back(std::move(take_added ? added_[a++] : items_[b++]));
    }
    items_.swap(merged);
    added_.clear();
}

void* FbxCharPtrSet::Find(const char* key, int* index) {
    Sort();
    if (index) Merge();
    if (index) *index = -1;
    if (!key) return nullptr;
    auto less = [this](const char* a, const char* b) { return Compare(a, b) < 0; };
    for (const std::vector<Item>* items : {&items_, &added_}) {
        const size_t at = LowerBound(*items, key, less);
        if (at < items->size() && Compare((*items)[at].key.c_str(), key) == 0) {
            if (index) *index = (int)at;
            return (*items)[at].value;
        }
    }
    return nullptr;
}

void* FbxCharPtrSet::GetFromIndex(int index, const char** key) {
    if (index < 0 || index >= GetCount()) return nullptr;
    Sort();
    Merge();
    if (key) *key = items_[index].key.c_str();
    return items_[index].value;
}

void** FbxCharPtrSet::GetValueRefAt(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    Sort();
    Merge();
    return &items_[index].value;
}

void FbxCharPtrSet::RemoveFromIndex(int index) {
    if (index < 0 || index >= GetCount()) return;
    Sort();
    Merge();
    items_.erase(items_.begin() + index);
}

void FbxCharPtrSet::Sort() {
    if (!mNeedsSort) return;
    Merge();
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.key.c_str(), b.key.c_str()) < 0; });
    mNeedsSort = false;
}

void FbxCharPtrSet::Clear() {
    std::vector<Item>().swap(items_);
    std::vector<Item>().swap(added_);
    mNeedsSort = false;
}

}  // namespace fbxsdk
