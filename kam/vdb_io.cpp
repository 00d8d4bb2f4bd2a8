// Sequential field reads and writes of the VDB files.
#include "kam/vdb_io.h"

#include <algorithm>

namespace kam::vdb_io {

bool Output::write(const void* data, uint64_t size) {
    if (!kio::stream_ok(stream)) return false;
    const uint64_t at = stream->cursor;
    uint64_t done = 0;
    while (done < size) {
        kio::Count_Result r = kio::stream_write_at(stream, static_cast<const uint8_t*>(data) + done, size - done, at + done);
        if (!r.ok || r.count == 0) {
            stream->ok = false;
            return false;
        }
        done += r.count;
    }
    stream->cursor = at + size;
    return true;
}

bool Output::zeros(uint64_t size) {
    static const uint8_t ZERO[65536] = {};
    while (size > 0) {
        const uint64_t n = std::min<uint64_t>(size, sizeof(ZERO));
        if (!write(ZERO, n)) return false;
        size -= n;
    }
    return true;
}

bool Output::text(std::string_view s) {
    return value(uint32_t(s.size())) && write(s.data(), s.size());
}

bool Output::move_to(uint64_t position) {
    if (!kio::stream_ok(stream)) return false;
    kio::Size_Result size = kio::stream_size(stream);
    if (!size.ok) {
        stream->ok = false;
        return false;
    }
    if (position > size.size) return false;
    stream->cursor = position;
    return true;
}

Input::Input(kio::Stream* s) : stream(s) {
    if (!kio::stream_ok(s)) return;
    kio::Size_Result r = kio::stream_size(s);
    if (!r.ok) {
        s->ok = false;
        return;
    }
    size = r.size;
    ok = true;
}

bool Input::read(void* data, uint64_t n) {
    if (!ok || !kio::stream_ok(stream)) return false;
    if (n > left()) {
        ok = false;
        return false;
    }
    const uint64_t at = stream->cursor;
    uint64_t got = 0;
    while (got < n) {
        kio::Count_Result r = kio::stream_read_at(stream, static_cast<uint8_t*>(data) + got, n - got, at + got);
        if (!r.ok || r.count == 0) {
            ok = false;
            return false;
        }
        got += r.count;
    }
    stream->cursor = at + n;
    return true;
}

bool Input::skip(uint64_t n) {
    if (!ok || n > left()) {
        ok = false;
        return false;
    }
    stream->cursor += n;
    return true;
}

}  // namespace kam::vdb_io
