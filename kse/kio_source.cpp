// The lazy reader and the layered image probe over streams of the virtual
// file system.
#include <cstring>

#include "kio/kio.h"
#include "kse/kse.h"

namespace kse {

namespace {

bool stream_read_at(void* udata, int64_t offset, void* out, int64_t size, int64_t* moved) {
    auto* stream = static_cast<kio::Stream*>(udata);
    *moved = 0;
    if (offset < 0 || size <= 0 || !(kio::stream_flags(stream) & kio::File_Flag::READ)) return false;
    kio::Count_Result r = kio::stream_read_at(stream, out, uint64_t(size), uint64_t(offset));
    if (!r.ok || r.count == 0) return false;
    *moved = int64_t(r.count);
    // The stream's cursor follows the bytes taken, as a sequential read would leave it.
    kio::stream_seek(stream, offset + *moved, kio::Seek_From::START);
    return true;
}

int64_t stream_size_of(void* udata) {
    kio::Size_Result r = kio::stream_size(static_cast<kio::Stream*>(udata));
    return r.ok ? int64_t(r.size) : 0;
}

void stream_close_source(void* udata) { kio::stream_cleanup(static_cast<kio::Stream*>(udata), false); }

}  // namespace

Read_Source kio_stream_source(kio::Stream* stream) {
    Read_Source s;
    s.udata = stream;
    s.read_at = &stream_read_at;
    s.size = &stream_size_of;
    s.close = &stream_close_source;
    s.position = stream ? int64_t(kio::stream_cursor(stream)) : 0;
    return s;
}

Reader make_lazy_file_reader(kio::Stream* stream, base::Allocator* allocator) {
    if (!stream) return make_reader(std::span<const uint8_t>());
    return make_lazy_file_reader(kio_stream_source(stream), allocator);
}

bool test_kim_stream(kio::Stream* stream) {
    if (!stream || !(kio::stream_flags(stream) & kio::File_Flag::READ)) return false;
    uint8_t header[32] = {};
    uint64_t at = kio::stream_cursor(stream);
    uint64_t got = 0;
    while (got < sizeof header) {
        kio::Count_Result r = kio::stream_read_at(stream, header + got, sizeof header - got, at + got);
        if (!r.ok || r.count == 0) return false;
        got += r.count;
    }
    kio::stream_seek(stream, int64_t(at + sizeof header), kio::Seek_From::START);
    return test_kim_header(header);
}

}  // namespace kse
