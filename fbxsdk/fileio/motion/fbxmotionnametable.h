#pragma once
// The unique-name table of the motion readers: each name added with a key
// (the object it names) comes back trimmed, and numbered when it repeats
// one added before.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fbxsdk {

class MotionNameTable {
public:
    // Names hash into hash mask + 1 buckets, the mask 2^hash_bits - 1 (1
    // for bits of 0 or less); the table grows by growth_step entries.
    MotionNameTable(int hash_bits, int growth_step);
    int GetHashMask() const { return hash_mask_; }
    // Adds the name with the key and gives the stored name. Leading and
    // trailing spaces go, a name of spaces is "Default"; a name found before
    // (without regard to case) gets a number: " 1", " 2", ... after it, or
    // the next free value in place of the digits it ends with. An empty name
    // is not added (null).
    const char* AddUniqueName(const char* name, uint64_t key);
    // The name most recently added with the key, or null.
    const char* GetNameByKey(uint64_t key) const;
    void Clear();

private:
    size_t Bucket(const std::string& name) const;
    bool Found(const std::string& name) const;

    struct Entry {
        std::string name;
        uint64_t key;
    };
    std::vector<Entry> entries_;
    int hash_mask_;
    std::vector<std::vector<size_t>> buckets_;
    std::map<uint64_t, size_t> by_key_;
    // The last number taken for a stem and a first value: the numbers
    // before it are all taken, so a long run of repeats is not tried anew.
    std::map<std::pair<std::string, unsigned long long>, unsigned long long> next_;
    int growth_step_;
};

}  // namespace fbxsdk
