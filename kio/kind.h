#pragma once
// What a mount kind implements and sees: the operations table, the mount and
// stream records, and the built-in kinds. Ordinary users include kio/kio.h.
#include <memory>
#include <vector>

#include "kio/kio.h"

namespace kio {

struct Init_Result { void* instance = nullptr; bool ok = false; };
struct File_Result { File* file = nullptr; bool ok = false; };
struct Temp_Result { File* file = nullptr; std::string name; bool ok = false; };

// One table per kind. An empty slot means the kind does not support the
// operation; the dispatchers then answer failure.
struct Mount_Operations {
    const char* (*name)();
    Init_Result (*init)(Context* ctx, const Mount_Request& request);
    void (*fini)(Context* ctx, void* instance);
    File_Result (*open)(Mount* mount, std::string_view path, uint8_t flags);
    Temp_Result (*temp)(Mount* mount);
    bool (*close)(Mount* mount, File* file);
    uint64_t (*read_at)(Mount* mount, File* file, void* data, uint64_t size, uint64_t offset);
    uint64_t (*write_at)(Mount* mount, File* file, const void* data, uint64_t size, uint64_t offset);
    Size_Result (*stat)(Mount* mount, File* file);
    bool (*truncate)(Mount* mount, File* file, uint64_t size);
    bool (*flush)(Mount* mount, File* file);
    bool (*ready)(Mount* mount, File* file);
    void (*reset)(Mount* mount, File* file);
    bool (*remove)(Mount* mount, std::string_view path);
    bool (*rename)(Mount* mount, std::string_view old_path, std::string_view new_path);
    List_Result (*list)(Mount* mount, std::string_view path);
    bool (*mkdir)(Mount* mount, std::string_view path);
    bool (*rmdir)(Mount* mount, std::string_view path);
    Query_Result (*query)(Mount* mount, std::string_view path);
    Text_Result (*abspath)(Mount* mount, std::string_view path);
};

struct Mount_Private {
    Context* ctx = nullptr;
    const Mount_Operations* operations = nullptr;
    uint32_t flags = 0;
    void* instance = nullptr;
    std::string label;
    kts::Recursive_Mutex lock;
    Mount_Statistics statistics;
};

// The shape of a stream's page cache: pages of page_size bytes, at most
// page_count of them resident. An empty policy means no cache.
struct Cache_Policy {
    uint64_t page_size = 0;
    uint64_t page_count = 0;
};

// One resident page of a page cache.
struct Cache_Page {
    uint32_t page = 0;   // offset / page size
    uint32_t slot = 0;   // which page-sized block of the store holds it
    uint32_t uses = 0;   // lookups since it was loaded (the eviction order)
    uint32_t dirty = 0;  // non-zero: the slot holds bytes not yet in the file
};

// A stream's page cache (kio/stream_cache.cpp). Reads and writes go through
// the resident pages; the least used page (the oldest among equals) makes
// room, written back first when dirty.
struct Page_Cache {
    Stream* stream = nullptr;
    uint64_t page_size = 0;
    uint64_t capacity = 0;             // pages resident at most
    std::vector<Cache_Page> resident;  // in the order loaded
    std::vector<uint8_t> store;        // capacity x page_size bytes
    std::vector<uint64_t> used_slots;  // one bit a slot
    uint64_t file_size = 0;            // how far the file is known to reach
    uint64_t logical_size = 0;         // the stream's size seen through the cache
};

struct Stream {
    File* file = nullptr;
    Mount* mount = nullptr;
    uint8_t flags = 0;
    std::string path;
    bool ok = false;
    uint64_t cursor = 0;
    std::unique_ptr<Page_Cache> cache;  // with File_Flag::CACHED
};

// The page-cache steps the stream transfers use.
Cache_Page* cache_get_page(Page_Cache* cache, uint32_t page);
uint64_t cache_read(Page_Cache* cache, void* data, uint64_t size, uint64_t offset);
uint64_t cache_write(Page_Cache* cache, const void* data, uint64_t size, uint64_t offset);
// Writes every dirty page of a writable stream back; false when one could
// not be written.
bool cache_write_back(Page_Cache* cache);
// Writes back, cuts a writable file to the logical size and frees the
// cache; false when something was not kept.
bool cache_fini(Stream* stream);

// The built-in kinds.
extern const Mount_Operations sys_operations;
extern const Mount_Operations path_operations;
extern const Mount_Operations dev_operations;
extern const Mount_Operations mem_operations;

// The kinds this build knows, by their name slot ("sys", "path", "dev",
// "mem", "zip", "process", "net"). The table is
// a fixed list in kinds.cpp, not a registration at static-initialisation time.
const Mount_Operations* find_mount_kind(std::string_view name);

}  // namespace kio
