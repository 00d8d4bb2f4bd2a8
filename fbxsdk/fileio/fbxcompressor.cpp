#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/fbxioblock.h"

namespace fbxsdk {

int64_t FbxCompressorFileSink::Write(const void* data, int64_t count) {
    if (!layer_ || !data || count <= 0) return 0;
    return (int64_t)layer_->Write(data, (size_t)count);
}

int64_t FbxCompressorMemorySink::Write(const void* data, int64_t count) {
    if (!data || count <= 0) return 0;
    const int64_t n = count < capacity_ - written_ ? count : capacity_ - written_;
    if (n <= 0) return 0;
    if (data != buffer_ + written_) std::memmove(buffer_ + written_, data, (size_t)n);
    written_ += n;
    return n;
}

int64_t FbxCompressorVectorSink::Write(const void* data, int64_t count) {
    if (!data || count <= 0) return 0;
    const uint8_t* p = (const uint8_t*)data;
    bytes.insert(bytes.end(), p, p + count);
    return count;
}

namespace {
constexpr size_t kWorkSize = 65536;
voidpf ZAlloc(voidpf, uInt items, uInt size) {
    const size_t n = FbxAllocSize(items, size);
    if (n == SIZE_MAX) return Z_NULL;
    try {
        return FbxMalloc(n);
    } catch (const std::bad_alloc&) {
        return Z_NULL;
    }
}
void ZFree(voidpf, voidpf p) { FbxFree(p); }
}  // namespace

struct FbxArrayCompressor::Stream {
    z_stream z;
    uint8_t work[kWorkSize];
};

namespace {
FbxArrayCompressor::Stream* NewStream() {
    void* p = FbxMalloc(sizeof(FbxArrayCompressor::Stream));
    // The work area is written before it is read: only the stream starts
    // zeroed (every array read makes one).
    auto* s = (FbxArrayCompressor::Stream*)p;
    std::memset(&s->z, 0, sizeof s->z);
    s->z.zalloc = ZAlloc;
    s->z.zfree = ZFree;
    return s;
}
}  // namespace

FbxArrayCompressor::Stream* FbxArrayCompressor::BeginDeflate() {
    if (deflate_) return nullptr;
    Stream* s = NewStream();
    if (deflateInit2(&s->z, level_, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        FbxFree(s);
        return nullptr;
    }
    deflate_ = s;
    return s;
}
FbxArrayCompressor::Stream* FbxArrayCompressor::BeginInflate() {
    if (inflate_) return nullptr;
    Stream* s = NewStream();
    if (inflateInit2(&s->z, 15) != Z_OK) {
        FbxFree(s);
        return nullptr;
    }
    inflate_ = s;
    return s;
}
void FbxArrayCompressor::EndDeflate() {
    if (!deflate_) return;
    deflateEnd(&deflate_->z);
    FbxFree(deflate_);
    deflate_ = nullptr;
}
void FbxArrayCompressor::EndInflate() {
    if (!inflate_) return;
    inflateEnd(&inflate_->z);
    FbxFree(inflate_);
    inflate_ = nullptr;
}
void FbxArrayCompressor::Release() {
    EndDeflate();
    EndInflate();
}
bool FbxArrayCompressor::WorthCompressing(int64_t count, int element_size, int elements) {
    return count * element_size * elements >= 1024;
}
int FbxNarrowToInt(int64_t count) { return count >= INT32_MIN && count <= INT32_MAX ? (int)count : 0; }

int64_t FbxArrayCompressor::DeflateLoop(Stream* s, FbxCompressorSink& sink, const uint8_t* input, int64_t length,
                                        bool finish) {
    int64_t total = 0;
    // zlib counts its input in 32 bits: a longer input goes in pieces, the
    // stream finished with the last one.
    constexpr int64_t kPiece = int64_t(1) << 30;
    int64_t left = length > 0 ? length : 0;
    const uint8_t* next = input;
    do {
        const int64_t piece = left < kPiece ? left : kPiece;
        s->z.next_in = const_cast<Bytef*>(next);
        s->z.avail_in = (uInt)piece;
        next += piece;
        left -= piece;
        const int flush = finish && left == 0 ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            s->z.next_out = s->work;
            s->z.avail_out = kWorkSize;
            const int r = deflate(&s->z, flush);
            if (r == Z_STREAM_ERROR) return -total;
            const int64_t produced = (int64_t)(kWorkSize - s->z.avail_out);
            if (produced > 0 && sink.Write(s->work, produced) != produced) return -total;
            total += produced;
            if (!(s->z.avail_out == 0 || s->z.avail_in > 0)) break;
        }
    } while (left > 0);
    return total;
}

int64_t FbxArrayCompressor::CompressChunk(Stream* s, FbxCompressorSink& sink, const void* data, int64_t item_count,
                                          int elements_per_item, int64_t stride, int element_size) {
    if (!data || item_count <= 0 || !s) return 0;
    const int64_t item = (int64_t)elements_per_item * element_size;
    // Items of no bytes (or of a negative size) hold nothing to compress.
    if (item <= 0) return 0;
    const uint8_t* p = (const uint8_t*)data;
    int64_t total = 0;
    auto add = [&](int64_t r) {
        if (r < 0) return false;
        total += r;
        return true;
    };
    if (stride == 0 || stride == item) {
        const int64_t r = DeflateLoop(s, sink, p, item_count * item, false);
        return r < 0 ? r - total : r;
    }
    if (item >= 1024) {
        for (int64_t i = 0; i < item_count; i++)
            if (!add(DeflateLoop(s, sink, p + i * stride, item, false))) return -total;
        return total;
    }
    uint8_t staging[4096];
    const int64_t per_batch = 4096 / item;
    for (int64_t i = 0; i < item_count;) {
        int64_t n = 0;
        for (; n < per_batch && i < item_count; n++, i++) std::memcpy(staging + n * item, p + i * stride, (size_t)item);
        if (!add(DeflateLoop(s, sink, staging, n * item, false))) return -total;
    }
    return total;
}

int64_t FbxArrayCompressor::Finish(Stream* s, FbxCompressorSink& sink) {
    if (!s) return -1;
    const int64_t r = DeflateLoop(s, sink, nullptr, 0, true);
    EndDeflate();
    return r;
}

int64_t FbxArrayCompressor::CompressArray(FbxCompressorSink& sink, const void* data, int64_t item_count,
                                          int elements_per_item, int64_t stride, int element_size) {
    if (!data || item_count <= 0) return 0;
    Stream* s = BeginDeflate();
    if (!s) return 0;
    const int64_t chunk = CompressChunk(s, sink, data, item_count, elements_per_item, stride, element_size);
    if (chunk <= 0) {
        EndDeflate();
        return chunk;
    }
    const int64_t fin = Finish(s, sink);
    return fin >= 0 ? chunk + fin : fin - chunk;
}

int64_t FbxArrayCompressor::InflateLoop(Stream* s, FbxCompressorSink& sink, const uint8_t* data, int64_t length,
                                        bool require_end) {
    s->z.next_in = const_cast<Bytef*>(data);
    s->z.avail_in = (uInt)length;
    int r = Z_OK;
    for (;;) {
        void* direct = nullptr;
        int64_t direct_size = 0;
        sink.GetDirectBuffer(&direct, direct_size);
        uint8_t* out;
        int64_t cap;
        if (direct) {
            if (direct_size == 0) break;
            out = (uint8_t*)direct;
            cap = direct_size;
        } else {
            out = s->work;
            cap = kWorkSize;
        }
        if (cap > 0x7FFFFFFF) cap = 0x7FFFFFFF;
        s->z.next_out = out;
        s->z.avail_out = (uInt)cap;
        r = inflate(&s->z, Z_NO_FLUSH);
        const int64_t consumed = length - (int64_t)s->z.avail_in;
        if (r == Z_DATA_ERROR || r == Z_MEM_ERROR || r == Z_NEED_DICT || r == Z_STREAM_ERROR) return -consumed;
        const int64_t produced = cap - (int64_t)s->z.avail_out;
        if (produced > 0 && sink.Write(out, produced) != produced) return -consumed;
        if (r == Z_STREAM_END) break;
        if (s->z.avail_out != 0) break;
    }
    if (require_end && r != Z_STREAM_END) return -(length - (int64_t)s->z.avail_in);
    return length - (int64_t)s->z.avail_in;
}

namespace {
// Each thread keeps one inflate stream for the arrays it reads, reset
// between them: making one costs zlib's window and tables and the work
// area, more than inflating most arrays of a file. Its memory is the C
// library's, as it may outlive any allocator a program sets.
voidpf ZAllocKept(voidpf, uInt items, uInt size) {
    const size_t n = FbxAllocSize(items, size);
    return n == SIZE_MAX ? Z_NULL : std::malloc(n);
}
void ZFreeKept(voidpf, voidpf p) { std::free(p); }
struct KeptInflate {
    FbxArrayCompressor::Stream* stream = nullptr;
    ~KeptInflate() {
        if (!stream) return;
        inflateEnd(&stream->z);
        std::free(stream);
    }
    FbxArrayCompressor::Stream* Get() {
        if (stream) return inflateReset(&stream->z) == Z_OK ? stream : nullptr;
        auto* s = (FbxArrayCompressor::Stream*)std::malloc(sizeof(FbxArrayCompressor::Stream));
        if (!s) return nullptr;
        std::memset(&s->z, 0, sizeof s->z);
        s->z.zalloc = ZAllocKept;
        s->z.zfree = ZFreeKept;
        if (inflateInit2(&s->z, 15) != Z_OK) {
            std::free(s);
            return nullptr;
        }
        return stream = s;
    }
};
}  // namespace

int64_t FbxArrayCompressor::Decompress(FbxCompressorSink& sink, const void* data, int64_t length) {
    if (!data || length <= 0) return 0;
    thread_local KeptInflate kept;
    Stream* s = kept.Get();
    if (!s) return 0;
    const int64_t r = InflateLoop(s, sink, (const uint8_t*)data, length, true);
    return r <= 0 ? -1 : r;
}

}  // namespace fbxsdk
