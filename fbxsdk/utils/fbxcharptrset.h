#pragma once
// A set of C-string keys with an untyped value each, kept sorted by key for
// binary search; duplicate keys are allowed and stand next to each other.
// Added items wait in a short sorted run of their own, merged into the main
// array once the run outgrows the square root of the set (or an index is
// asked for), so that filling a set costs about n times the root of n moves
// whatever the order of the keys.
#include <string>
#include <vector>

namespace fbxsdk {

class FbxCharPtrSet {
public:
    // The capacity grows by whole blocks of block_size items.
    explicit FbxCharPtrSet(int block_size = 20) : block_size_(block_size < 1 ? 1 : block_size) {}
    // Inserts a copy of the key before the equal keys already there.
    void Add(const char* key, void* value);
    // The value of an item with the key, null (and index -1) when none.
    void* Find(const char* key, int* index = nullptr);
    // The value (and the set's own key) at an index; null out of range.
    void* GetFromIndex(int index, const char** key = nullptr);
    void** GetValueRefAt(int index);
    void RemoveFromIndex(int index);
    // Restores the order when an owner has marked it stale.
    void Sort();
    void Clear();
    int GetCount() const { return (int)(items_.size() + added_.size()); }
    // Room of the main array, in whole blocks (their number doubles as the
    // set grows).
    int GetCapacity() const { return (int)items_.capacity(); }

    // Case-insensitive keys unless set, before the first item goes in.
    bool mCaseSensitive = false;
    bool mNeedsSort = false;

private:
    struct Item {
        std::string key;
        void* value;
    };
    int Compare(const char* a, const char* b) const;
    // The added run joins the main array; every index counts in it after.
    void Merge();
    int block_size_;
    std::vector<Item> items_;
    std::vector<Item> added_;
};

}  // namespace fbxsdk
