// The device kind: "null" reads zeros, "random" reads strong random bytes.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/platform.h"
#include "kio/kind.h"

namespace kio {

namespace {

// The host's random source needs no handle here; the instance stays a box so
// that every mount has one to free.
struct Dev_Instance {
    uint32_t reserved = 0;
};

constexpr uintptr_t DEV_NULL = 1;
constexpr uintptr_t DEV_RANDOM = 2;
constexpr uint64_t MAX_RANDOM = 0xFFFFFFFFull;

uintptr_t device_of(File* file) { return reinterpret_cast<uintptr_t>(file); }

const char* dev_name() { return "dev"; }

Init_Result dev_init(Context*, const Mount_Request&) {
    uint8_t probe;
    if (!base::random_bytes(&probe, 1)) return {};
    return {std::make_unique<Dev_Instance>().release(), true};
}

void dev_fini(Context*, void* instance) { std::unique_ptr<Dev_Instance> owner(static_cast<Dev_Instance*>(instance)); }

File_Result dev_open(Mount*, std::string_view path, uint8_t flags) {
    if (flags & (File_Flag::WRITE | File_Flag::CREATE)) return {};
    if (path == "null") return {reinterpret_cast<File*>(DEV_NULL), true};
    if (path == "random") return {reinterpret_cast<File*>(DEV_RANDOM), true};
    return {};
}

bool dev_close(Mount*, File*) { return true; }

uint64_t dev_read_at(Mount*, File* file, void* data, uint64_t size, uint64_t) {
    if (device_of(file) == DEV_NULL) {
        std::memset(data, 0, size);
        return size;
    }
    if (size > MAX_RANDOM) size = MAX_RANDOM;
    return base::random_bytes(data, size) ? size : 0;
}

uint64_t dev_write_at(Mount*, File*, const void*, uint64_t, uint64_t) { return 0; }
Size_Result dev_stat(Mount*, File*) { return {0, false}; }
bool dev_truncate(Mount*, File*, uint64_t) { return false; }
bool dev_flush(Mount*, File*) { return false; }
bool dev_ready(Mount*, File*) { return true; }
bool dev_remove(Mount*, std::string_view) { return false; }
bool dev_rename(Mount*, std::string_view, std::string_view) { return false; }
List_Result dev_list(Mount*, std::string_view) { return {}; }
bool dev_mkdir(Mount*, std::string_view) { return false; }
bool dev_rmdir(Mount*, std::string_view) { return false; }

Query_Result dev_query(Mount*, std::string_view path) {
    return {Ent_Kind::FILE, path == "null" || path == "random"};
}

Text_Result dev_abspath(Mount*, std::string_view path) {
    std::string cleaned = clean_path(path);
    const bool same = cleaned == path;
    return {std::move(cleaned), same};
}

}  // namespace

const Mount_Operations dev_operations = {
    dev_name, dev_init, dev_fini, dev_open, nullptr, dev_close, dev_read_at, dev_write_at, dev_stat, dev_truncate,
    dev_flush, dev_ready, nullptr, dev_remove, dev_rename, dev_list, dev_mkdir, dev_rmdir, dev_query, dev_abspath,
};

}  // namespace kio
