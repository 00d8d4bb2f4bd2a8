#pragma once
// The tags of the home screen's project cards, read lazily from the project
// files' headers, one file per frame, and kept by path until the home screen
// is hidden.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kio {
struct Context;
}

namespace kui_home_screen_meta_cache {

struct String_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Cache {
    kio::Context* file_system = nullptr;
    // Project path to its tags; a file that could not be read has none.
    std::unordered_map<std::string, std::vector<std::string>, String_Hash, std::equal_to<>> items;
    // Paths whose tags are still to be read.
    std::unordered_set<std::string, String_Hash, std::equal_to<>> pending;
};

struct Item_Result {
    const std::vector<std::string>* tags = nullptr;  // null until read
    bool read = false;
};

// The tags of path once read; an unknown path is queued for reading.
Item_Result get_item(Cache* cache, std::string_view path);
// Reads the tags of at most one queued path.
void update(Cache* cache);
// Reads one file's tags into items (none when the file is missing, shorter
// than its header, foreign, or has no tags).
void load_item(Cache* cache, std::string_view path);
void clear_cache(Cache* cache);
void delete_cache(Cache* cache);

}  // namespace kui_home_screen_meta_cache
