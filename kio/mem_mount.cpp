#include "kio/mem_mount.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/log.h"
#include "base/platform.h"

namespace kio {

namespace {

Mem_FS* fs_of(Mount* mount) { return static_cast<Mem_FS*>(mount->instance); }
Mem_File* file_of(File* file) { return reinterpret_cast<Mem_File*>(file); }

void free_data(Mem_File* f, base::Allocator* allocator) {
    if (f->owns && f->data) allocator->deallocate(f->data, f->capacity, 1);
    f->data = nullptr;
    f->capacity = 0;
}

base::Allocator* allocator_of(const Mem_File* f) { return f->allocator ? f->allocator : base::heap_allocator(); }

// The file record, its name and (when owned) its bytes.
}  // namespace

void mem_fs_file_fini(Mem_File* f, base::Allocator* allocator) {
    free_data(f, allocator);
    std::unique_ptr<Mem_File> owner(f);
}

Mem_File* mem_fs_file_init(Mem_FS* fs, std::string_view name) {
    auto f = std::make_unique<Mem_File>();
    f->name = std::string(name);
    f->owns = true;
    f->fs = fs;
    f->allocator = fs->allocator;
    return f.release();
}

void mem_fs_delete_unlocked(Mem_FS* fs, Mem_File* f) {
    fs->files.erase(f->name);
    path_tree_remove(fs->tree, f->name);
    mem_fs_file_fini(f, fs->allocator);
}

namespace {

Mem_File* find_file(Mem_FS* fs, const std::string& path) {
    auto it = fs->files.find(path);
    return it == fs->files.end() ? nullptr : it->second;
}

int64_t now() { return base::system_time_ns(); }

// The tree node of a cleaned path. The tree files "/x" directly below its
// root (the text before the last '/' is empty), so "/" names the root as ""
// and "." do: "mem:///x" lies in the top folder like "mem://x".
Path_Node* find_node(Mem_FS* fs, std::string_view cleaned) {
    if (cleaned == "." || cleaned == "/") return fs->tree.root;
    return path_tree_find(fs->tree, cleaned);
}

// ---- slots -------------------------------------------------------------------

const char* mem_name() { return "mem"; }

Init_Result mem_init(Context*, const Mount_Request&) {
    auto fs = std::make_unique<Mem_FS>();
    fs->allocator = base::context_allocator();
    {
        base::Scoped_Allocator same(fs->allocator);
        path_tree_init(fs->tree);
    }
    return {fs.release(), true};
}

void mem_fini(Context*, void* instance) {
    Mem_FS* fs = static_cast<Mem_FS*>(instance);
    {
        kts::Lock_Guard<kts::Mutex> guard(fs->lock);
        for (auto& [name, f] : fs->files) {
            if (f->open.load()) {
                // Still open through a kind-level handle: its close frees it
                // without touching this instance.
                f->fs = nullptr;
                continue;
            }
            mem_fs_file_fini(f, fs->allocator);
        }
        fs->files.clear();
        fs->slots.clear();
        path_tree_fini(fs->tree);
    }
    std::unique_ptr<Mem_FS> owner(fs);
}

}  // namespace

File_Result mem_fs_open_unlocked(Mount* mount, std::string_view path, uint8_t flags) {
    Mem_FS* fs = fs_of(mount);
    kts::Lock_Guard<kts::Mutex> guard(fs->lock);
    const std::string p(path);
    size_t slash = p.rfind('/');
    std::string parent = mem_fs_normalize_path(slash == std::string::npos ? std::string_view(".") : std::string_view(p).substr(0, slash + 1));
    if (!find_node(fs, parent)) return {};
    Mem_File* f = nullptr;
    if (flags & File_Flag::CREATE) {
        if (p.empty()) return {};
        Path_Node* node = path_tree_find(fs->tree, p);
        if (node && node->is_dir) return {};   // a folder is not replaced by a file
        if (Mem_File* old = find_file(fs, p)) {
            if (old->open.load()) return {};
            mem_fs_delete_unlocked(fs, old);
        }
        {
            base::Scoped_Allocator same(fs->tree.allocator ? fs->tree.allocator : base::context_allocator());
            if (!path_tree_add(fs->tree, p, false)) return {};
        }
        f = mem_fs_file_init(fs, p);
        fs->files[p] = f;
    } else {
        f = find_file(fs, p);
        if (!f) return {};
    }
    if ((flags & File_Flag::WRITE) && !f->owns) return {};
    if (f->open.exchange(true)) return {};
    f->atime = now();
    return {reinterpret_cast<File*>(f), true};
}

namespace {

bool mem_close(Mount*, File* file) {
    Mem_File* f = file_of(file);
    Mem_FS* fs = f->fs;
    if (!fs) {   // the mount went first
        mem_fs_file_fini(f, allocator_of(f));
        return true;
    }
    if (f->has_slot) {
        kts::Lock_Guard<kts::Mutex> guard(fs->lock);
        const int64_t word = f->slot / 64, bit = f->slot % 64;
        if (word < int64_t(fs->slots.size())) fs->slots[size_t(word)] &= ~(uint64_t(1) << bit);
        mem_fs_delete_unlocked(fs, f);
        return true;
    }
    f->open.exchange(false);
    return true;
}

uint64_t mem_read_at(Mount*, File* file, void* data, uint64_t size, uint64_t offset) {
    Mem_File* f = file_of(file);
    if (size == 0 || offset > uint64_t(f->size)) return 0;
    uint64_t n = std::min<uint64_t>(size, uint64_t(f->size) - offset);
    if (n) std::memcpy(data, f->data + offset, n);
    return n;
}

uint64_t mem_write_at(Mount*, File* file, const void* data, uint64_t size, uint64_t offset) {
    Mem_File* f = file_of(file);
    if (size == 0) return 0;
    f->mtime = now();
    if (offset > UINT64_MAX - size || offset + size > uint64_t(INT64_MAX)) return 0;
    if (offset + size > uint64_t(f->size) && !mem_fs_file_resize(f, offset + size)) return 0;
    uint64_t n = std::min<uint64_t>(size, uint64_t(f->size) - offset);
    std::memcpy(f->data + offset, data, n);
    return n;
}

Size_Result mem_stat(Mount*, File* file) { return {uint64_t(file_of(file)->size), true}; }

bool mem_truncate(Mount*, File* file, uint64_t size) {
    Mem_File* f = file_of(file);
    f->mtime = now();
    if (size > uint64_t(INT64_MAX)) return false;
    return mem_fs_file_resize(f, size);
}

bool mem_flush(Mount*, File*) { return true; }
bool mem_ready(Mount*, File*) { return true; }
void mem_reset(Mount*, File*) {}

bool mem_remove(Mount* mount, std::string_view path) {
    Mem_FS* fs = fs_of(mount);
    std::string p = mem_fs_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(fs->lock);
    Mem_File* f = find_file(fs, p);
    if (!f || f->open.load()) return false;
    mem_fs_delete_unlocked(fs, f);
    return true;
}

}  // namespace

bool mem_fs_rename_unlocked(Mount* mount, std::string_view old_path, std::string_view new_path) {
    Mem_FS* fs = fs_of(mount);
    std::string from = mem_fs_normalize_path(old_path), to = mem_fs_normalize_path(new_path);
    kts::Lock_Guard<kts::Mutex> guard(fs->lock);
    if (find_file(fs, to)) return false;
    Mem_File* f = find_file(fs, from);
    if (!f || f->open.load()) return false;
    Path_Node* target = path_tree_find(fs->tree, to);
    if (target && target->is_dir) return false;   // onto a folder
    base::Scoped_Allocator same(fs->tree.allocator ? fs->tree.allocator : base::context_allocator());
    if (!path_tree_add(fs->tree, to, false)) return false;
    fs->files.erase(from);
    path_tree_remove(fs->tree, from);
    f->name = to;
    fs->files[to] = f;
    return true;
}

List_Result mem_fs_list_unlocked(Mount* mount, std::string_view path) {
    Mem_FS* fs = fs_of(mount);
    std::string p = mem_fs_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(fs->lock);
    Path_Node* node = find_node(fs, p);
    if (!node || !node->is_dir) return {};
    List_Result result;
    for (Path_Node* child = node->first_child; child; child = child->next_sibling) {
        Ent e;
        std::string_view full(child->name);
        size_t slash = full.rfind('/');
        e.name = std::string(slash == std::string_view::npos ? full : full.substr(slash + 1));
        e.kind = child->is_dir ? Ent_Kind::DIRECTORY : Ent_Kind::FILE;
        if (Mem_File* f = find_file(fs, std::string(full))) {
            e.mtime = f->mtime;
            e.atime = f->atime;
        }
        result.ents.push_back(std::move(e));
    }
    result.ok = true;
    return result;
}

namespace {

bool mem_mkdir(Mount* mount, std::string_view path) {
    Mem_FS* fs = fs_of(mount);
    std::string p = mem_fs_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(fs->lock);
    if (Path_Node* node = find_node(fs, p)) return node->is_dir;
    base::Scoped_Allocator same(fs->tree.allocator ? fs->tree.allocator : base::context_allocator());
    return path_tree_add(fs->tree, p, true) != nullptr;
}

bool mem_rmdir(Mount* mount, std::string_view path) {
    Mem_FS* fs = fs_of(mount);
    std::string p = mem_fs_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(fs->lock);
    Path_Node* node = find_node(fs, p);
    if (!node || !node->is_dir || node->first_child) return false;
    return path_tree_remove(fs->tree, node == fs->tree.root ? std::string_view() : std::string_view(p));
}

Query_Result mem_query(Mount* mount, std::string_view path) {
    Mem_FS* fs = fs_of(mount);
    std::string p = mem_fs_normalize_path(path);
    kts::Lock_Guard<kts::Mutex> guard(fs->lock);
    Path_Node* node = find_node(fs, p);
    if (!node) return {};
    return {node->is_dir ? Ent_Kind::DIRECTORY : Ent_Kind::FILE, true};
}

Text_Result mem_abspath(Mount* mount, std::string_view path) {
    Mem_FS* fs = fs_of(mount);
    kts::Lock_Guard<kts::Mutex> guard(fs->lock);
    Path_Node* node = path_tree_find(fs->tree, path);
    if (!node) return {};
    return {std::string(node->name), true};
}

}  // namespace

std::string mem_fs_normalize_path(std::string_view path) { return clean_path(path); }

bool mem_fs_file_resize(Mem_File* f, uint64_t size) {
    if (size > f->capacity) {
        if (!f->owns) return false;
        uint64_t c = f->capacity;
        while (c < size) {
            if (c > (UINT64_MAX - 3) / 3) return false;
            c = (3 * c + 3) / 2;
        }
        base::Allocator* allocator = allocator_of(f);
        uint8_t* data = nullptr;
        try {
            data = static_cast<uint8_t*>(allocator->allocate(c, 1));
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::memset(data, 0, c);
        uint64_t keep = std::min<uint64_t>(uint64_t(f->size), c);
        if (keep && f->data) std::memcpy(data, f->data, keep);
        free_data(f, allocator);
        f->data = data;
        f->capacity = c;
    }
    f->size = int64_t(size);
    return true;
}

std::string mem_fs_link_unlocked(Mem_FS* fs, const void* data, size_t size, bool copy) {
    int64_t slot = -1;
    while (slot < 0) {
        for (size_t w = 0; w < fs->slots.size() && slot < 0; ++w) {
            for (int k = 0; k < 8; ++k) {
                if (!(fs->slots[w] & (uint64_t(1) << k))) {
                    slot = int64_t(w) * 64 + k;
                    break;
                }
            }
        }
        if (slot < 0) fs->slots.push_back(0);
    }
    std::string name = base::format("/tmp/%lld", (long long)slot);
    Mem_File* f = mem_fs_file_init(fs, name);
    if (!data) size = 0;   // nothing to point at
    f->owns = copy || !data;
    f->has_slot = true;
    f->slot = slot;
    if (copy && data && size == 0) {
        f->data = nullptr;   // an owned copy of nothing
    } else if (copy && data) {
        try {
            f->data = static_cast<uint8_t*>(fs->allocator->allocate(size, 1));
        } catch (const std::bad_alloc&) {
            mem_fs_file_fini(f, fs->allocator);
            return {};
        }
        std::memcpy(f->data, data, size);
    } else {
        f->data = static_cast<uint8_t*>(const_cast<void*>(data));
    }
    f->capacity = size;
    f->size = int64_t(size);
    {
        base::Scoped_Allocator same(fs->tree.allocator ? fs->tree.allocator : base::context_allocator());
        if (!path_tree_add(fs->tree, name, false)) {
            mem_fs_file_fini(f, fs->allocator);
            return {};
        }
    }
    fs->files[name] = f;
    fs->slots[size_t(slot / 64)] |= uint64_t(1) << (slot % 64);
    return name;
}

const Mount_Operations mem_operations = {
    mem_name, mem_init, mem_fini, mem_fs_open_unlocked, nullptr, mem_close, mem_read_at, mem_write_at, mem_stat,
    mem_truncate, mem_flush, mem_ready, mem_reset, mem_remove, mem_fs_rename_unlocked, mem_fs_list_unlocked,
    mem_mkdir, mem_rmdir, mem_query, mem_abspath,
};

}  // namespace kio
