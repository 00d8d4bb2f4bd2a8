// The project meta cache: 128 bytes of a project file's header name where
// its tag text lies; the text is split at single spaces.
#include "kui/home_screen/meta_cache/meta_cache.h"

#include <cstdint>
#include <cstring>

#include "kio/kio.h"

namespace kui_home_screen_meta_cache {

namespace {

constexpr size_t HEADER_SIZE = 128;
constexpr char MAGIC[8] = {'C', 'i', 'n', 'd', 'r', 'o', 'v', 'a'};
constexpr size_t TAG_OFFSET_AT = 112;
constexpr size_t TAG_LENGTH_AT = 116;

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<std::string> read_tags(kio::Context* fs, std::string_view path) {
    std::vector<std::string> tags;
    if (!fs) return tags;
    const kio::Find_Result found = kio::find_mount_for_path(fs, path);
    if (!found.ok) return tags;
    const kio::Stream_Result opened = kio::stream_open_file_on(fs, found.mount, found.rest, kio::File_Flag::READ);
    if (!opened.ok || !opened.stream) return tags;
    kio::Stream* stream = opened.stream;
    uint8_t header[HEADER_SIZE];
    const kio::Count_Result got = kio::stream_read_at(stream, header, HEADER_SIZE, 0);
    std::string text;
    bool have_text = false;
    if (got.ok && got.count == HEADER_SIZE && std::memcmp(header, MAGIC, sizeof MAGIC) == 0) {
        const uint32_t offset = read_u32(header + TAG_OFFSET_AT);
        const uint32_t length = read_u32(header + TAG_LENGTH_AT);
        // A length past the file's end is a broken header, not a request for gigabytes.
        const kio::Size_Result size = kio::stream_size(stream);
        if (length != 0 && size.ok && uint64_t(offset) + length <= size.size) {
            text.resize(length);
            const kio::Count_Result t = kio::stream_read_at(stream, text.data(), length, offset);
            have_text = t.ok && t.count == length;
        }
    }
    kio::stream_cleanup(stream, false);
    if (!have_text) return tags;
    size_t start = 0;
    for (;;) {
        const size_t space = text.find(' ', start);
        tags.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return tags;
}

}  // namespace

Item_Result get_item(Cache* cache, std::string_view path) {
    if (const auto it = cache->items.find(path); it != cache->items.end()) return {&it->second, true};
    if (cache->pending.find(path) == cache->pending.end()) cache->pending.emplace(path);
    return {};
}

void update(Cache* cache) {
    if (cache->pending.empty()) return;
    const auto first = cache->pending.begin();
    load_item(cache, *first);
    cache->pending.erase(first);
}

void load_item(Cache* cache, std::string_view path) {
    cache->items[std::string(path)] = read_tags(cache->file_system, path);
}

void clear_cache(Cache* cache) {
    cache->items.clear();
    cache->pending.clear();
}

void delete_cache(Cache* cache) {
    clear_cache(cache);
    cache->items = {};
    cache->pending = {};
}

}  // namespace kui_home_screen_meta_cache
