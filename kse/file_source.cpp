// Read sources over memory and over host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "kse/kse.h"

namespace kse {

namespace {

struct Memory {
    const uint8_t* data;
    int64_t size;
};

bool memory_read_at(void* udata, int64_t offset, void* out, int64_t size, int64_t* moved) {
    auto* m = static_cast<Memory*>(udata);
    *moved = 0;
    if (offset < 0 || offset >= m->size || size <= 0) return false;
    int64_t n = std::min(size, m->size - offset);
    std::memcpy(out, m->data + offset, size_t(n));
    *moved = n;
    return true;
}

int64_t memory_size(void* udata) { return static_cast<Memory*>(udata)->size; }

void memory_close(void* udata) {
    Memory* m = static_cast<Memory*>(udata);
    m->~Memory();
    base::heap_allocator()->deallocate(m, sizeof(Memory), alignof(Memory));
}

bool host_read_at(void* udata, int64_t offset, void* out, int64_t size, int64_t* moved) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(udata));
    *moved = 0;
    for (;;) {
        ssize_t n = ::pread(fd, out, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        *moved = n;
        return true;
    }
}

int64_t host_size(void* udata) {
    struct stat st;
    if (::fstat(static_cast<int>(reinterpret_cast<intptr_t>(udata)), &st) != 0) return 0;
    return st.st_size;
}

void host_close(void* udata) { ::close(static_cast<int>(reinterpret_cast<intptr_t>(udata))); }

}  // namespace

Read_Source memory_source(std::span<const uint8_t> bytes) {
    Read_Source s;
    void* mem = base::heap_allocator()->allocate(sizeof(Memory), alignof(Memory));
    s.udata = new (mem) Memory{bytes.data(), static_cast<int64_t>(bytes.size())};
    s.read_at = memory_read_at;
    s.size = memory_size;
    s.close = memory_close;
    return s;
}

bool open_host_file_source(const char* path, Read_Source* out) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Read_Source s;
    s.udata = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
    s.read_at = host_read_at;
    s.size = host_size;
    s.close = host_close;
    *out = s;
    return true;
}

}  // namespace kse
