#pragma once
// Unique names for a list of imported objects (marker names of a capture):
// each name registered with an id comes back trimmed, and numbered when it
// repeats one registered before.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fbxsdk {

class FbxNameUniquifier {
public:
    // 2^hash_bits buckets; the table grows by growth_step entries.
    FbxNameUniquifier(int hash_bits, int growth_step);
    // Registers the name with the id. Leading and trailing spaces go, a name
    // of spaces is "Default"; a name found before (without regard to case)
    // gets a number: " 1", " 2", ... after it, or the next free value in
    // place of the digits it ends with. An empty name is not registered.
    void Register(const char* name, int id);
    // The name registered with the id, or null.
    const char* GetName(int id) const;

private:
    size_t Bucket(const std::string& name) const;
    bool Found(const std::string& name) const;

    struct Entry {
        std::string name;
        int id;
    };
    std::vector<Entry> entries_;
    std::vector<std::vector<size_t>> buckets_;
    std::map<int, size_t> by_id_;
    // The last number taken for a stem and a first value: the numbers
    // before it are all taken, so a long run of repeats is not tried anew.
    std::map<std::pair<std::string, unsigned long long>, unsigned long long> next_;
    int growth_step_;
};

}  // namespace fbxsdk
