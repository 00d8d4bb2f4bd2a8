#include "klf/files.h"

#include "kio/kind.h"
#include "kio/kio.h"

namespace klf {

namespace {

kio::Context* kio_of(void* user) { return static_cast<kio::Context*>(user); }
kio::Stream* stream_of(void* stream) { return static_cast<kio::Stream*>(stream); }

// The folder is made by the mount that owns the path, under that mount's lock.
bool make_folder(void* user, std::string_view folder) {
    kio::Find_Result found = kio::find_mount_for_path(kio_of(user), folder);
    if (!found.ok || !found.mount || !found.mount->operations->mkdir) return false;
    kts::Lock_Guard<kts::Recursive_Mutex> guard(found.mount->lock);
    return found.mount->operations->mkdir(found.mount, found.rest);
}

bool list(void* user, std::string_view folder, std::vector<Folder_Entry>* entries) {
    kio::List_Result listed = kio::list(kio_of(user), folder);
    if (!listed.ok) return false;
    entries->reserve(listed.ents.size());
    for (kio::Ent& e : listed.ents) entries->push_back(Folder_Entry{std::move(e.name), e.kind == kio::Ent_Kind::FILE});
    kio::ents_free(listed.ents);
    return true;
}

bool remove(void* user, std::string_view path) { return kio::remove(kio_of(user), path); }

void* open(void* user, std::string_view path, uint8_t flags) {
    kio::Context* ctx = kio_of(user);
    kio::Find_Result found = kio::find_mount_for_path(ctx, path);
    if (!found.ok) return nullptr;
    uint8_t kio_flags = 0;
    if (flags & Open_Flag::READ) kio_flags |= kio::File_Flag::READ;
    if (flags & Open_Flag::WRITE) kio_flags |= kio::File_Flag::WRITE;
    if (flags & Open_Flag::CREATE) kio_flags |= kio::File_Flag::CREATE;
    if (flags & Open_Flag::APPEND) kio_flags |= kio::File_Flag::APPEND;
    kio::Stream_Result opened = kio::stream_open_file_on(ctx, found.mount, found.rest, kio_flags);
    return opened.ok ? opened.stream : nullptr;
}

bool ok(void* stream) { return kio::stream_ok(stream_of(stream)); }
uint64_t cursor(void* stream) { return kio::stream_cursor(stream_of(stream)); }
void set_cursor(void* stream, uint64_t at) { stream_of(stream)->cursor = at; }

Write_Count write_at(void* stream, const void* data, uint64_t size, uint64_t offset) {
    kio::Count_Result r = kio::stream_write_at(stream_of(stream), data, size, offset);
    return {r.count, r.ok};
}

bool flush(void* stream) { return kio::stream_flush(stream_of(stream)); }
void close(void* stream) { kio::stream_close(stream_of(stream)); }

const Files table = {make_folder, list, remove, open, ok, cursor, set_cursor, write_at, flush, close};

}  // namespace

const Files& kio_files() { return table; }

}  // namespace klf
