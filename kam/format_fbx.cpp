#include "kam/format_fbx.h"

#include <cstring>

#include "base/log.h"

namespace kam {

namespace {
// "Kaydara FBX Binary", two spaces and a zero byte.
constexpr char FBX_SIGNATURE[21] = {'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ', 'F', 'B', 'X', ' ', 'B', 'i', 'n',
                                    'a', 'r', 'y', ' ', ' ', '\0'};
}  // namespace

bool fbx_test(Context*, kio::Stream* stream) {
    if (!stream || !kio::stream_ok(stream)) return false;
    const kio::Size_Result size = kio::stream_size(stream);
    if (!size.ok) return false;
    stream->cursor = 0;
    char bytes[sizeof FBX_SIGNATURE];
    uint64_t got = 0;
    while (got < sizeof bytes) {
        const kio::Count_Result r = kio::stream_read_at(stream, bytes + got, sizeof bytes - got, got);
        if (!r.ok || r.count == 0) return false;
        got += r.count;
    }
    stream->cursor += sizeof bytes;
    return std::memcmp(bytes, FBX_SIGNATURE, sizeof bytes) == 0;
}

Read_Result fbx_read(Context*, kio::Stream*, uint64_t) {
    log_error("Cannot import the FBX file: this build has no FBX importer (OBJ and Alembic files import)");
    return {};
}

void fbx_free(Context*, void*) {}

}  // namespace kam
