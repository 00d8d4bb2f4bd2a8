#include "fbxsdk/utils/fbxcharptrset.h"

#include <algorithm>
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

void FbxCharPtrSet::Add(const char* key, void* value) {
    if (!key) key = "";
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + (size_t)block_size_);
    int low = 0, high = GetCount() - 1;
    while (high >= low) {
        const int middle = (low + high) >> 1;
        const int c = Compare(items_[middle].key.c_str(), key);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) low = middle;
        }
    }
    items_.insert(items_.begin() + low, Item{key, value});
}

void* FbxCharPtrSet::Find(const char* key, int* index) {
    Sort();
    int low = 0, high = GetCount() - 1;
    while (key && low <= high) {
        const int middle = (low + high) >> 1;
        const int c = Compare(items_[middle].key.c_str(), key);
        if (c == 0) {
            if (index) *index = middle;
            return items_[middle].value;
        }
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    if (index) *index = -1;
    return nullptr;
}

void* FbxCharPtrSet::GetFromIndex(int index, const char** key) {
    if (index < 0 || index >= GetCount()) return nullptr;
    Sort();
    if (key) *key = items_[index].key.c_str();
    return items_[index].value;
}

void** FbxCharPtrSet::GetValueRefAt(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    Sort();
    return &items_[index].value;
}

void FbxCharPtrSet::RemoveFromIndex(int index) {
    if (index < 0 || index >= GetCount()) return;
    Sort();
    items_.erase(items_.begin() + index);
}

void FbxCharPtrSet::Sort() {
    if (!mNeedsSort) return;
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.key.c_str(), b.key.c_str()) < 0; });
    mNeedsSort = false;
}

void FbxCharPtrSet::Clear() {
    std::vector<Item>().swap(items_);
    mNeedsSort = false;
}

}  // namespace fbxsdk
