#pragma once
// The memory kind: files as growable byte buffers, folders in a path tree.
// Buffers handed over by other parts ("linked") become one-shot files named
// "/tmp/%d" that disappear when closed.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kio/kind.h"
#include "kio/path_tree.h"
#include "kts/sync.h"

namespace kio {

struct Mem_FS;

struct Mem_File {
    std::atomic<bool> open{false};
    std::string name;
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    bool owns = true;
    int64_t size = 0;
    bool has_slot = false;
    int64_t slot = 0;
    // Written by transfers, which take no lock, and read by list.
    std::atomic<int64_t> mtime{0};
    std::atomic<int64_t> atime{0};
    Mem_FS* fs = nullptr;   // none once the mount is gone while the file was open
    base::Allocator* allocator = nullptr;   // of the bytes
};

struct Mem_FS {
    kts::Mutex lock;   // guards files, tree and slots
    std::unordered_map<std::string, Mem_File*> files;
    Path_Tree tree;
    std::vector<uint64_t> slots;
    base::Allocator* allocator = nullptr;   // file contents
};

std::string mem_fs_normalize_path(std::string_view path);

// The record of a new file (owned, empty) and its release with its bytes.
Mem_File* mem_fs_file_init(Mem_FS* fs, std::string_view name);
void mem_fs_file_fini(Mem_File* file, base::Allocator* allocator);
// The slots that work on the instance; each takes fs->lock itself except
// delete, whose caller holds it.
File_Result mem_fs_open_unlocked(Mount* mount, std::string_view path, uint8_t flags);
void mem_fs_delete_unlocked(Mem_FS* fs, Mem_File* file);
bool mem_fs_rename_unlocked(Mount* mount, std::string_view old_path, std::string_view new_path);
List_Result mem_fs_list_unlocked(Mount* mount, std::string_view path);
// Grows by c <- (3c + 3) / 2 until the capacity holds the new size; shrinking
// keeps the buffer.
bool mem_fs_file_resize(Mem_File* file, uint64_t size);
// The caller holds fs->lock. Answers the new file's name, empty on failure.
std::string mem_fs_link_unlocked(Mem_FS* fs, const void* data, size_t size, bool copy);

}  // namespace kio
