// Fuzz target of the cache readers. The first byte picks the reader of the
// rest: 0 a PC2 point cache, 1 and 2 a walk of a 4-byte or 8-byte IFF chunk
// file, 3 and 4 a Maya cache data file ("mc" or "mcx") read block by block
// as the cache file reads it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fbxsdk/components/aw/awCache/awcachefileiffio.h"
#include "fbxsdk/components/iff/awiff.h"
#include "fbxsdk/scene/cache/fbxpointcache2.h"

namespace {

const std::string& InputPath() {
    static const std::string path = [] {
        char t[] = "/tmp/cache-fuzz-XXXXXX";
        const int fd = mkstemp(t);
        if (fd >= 0) close(fd);
        return std::string(t);
    }();
    return path;
}

int Walk(awIffFile& f, int depth) {
    for (int guard = 0; guard < 100000; guard++) {
        awIffTag tag = 0;
        uint32_t size = 0;
        const int r = f.GetChunk(&tag, &size);
        if (r == 0) {
            if (size < 64)
                f.ReadChunk(&tag, &size);
            else if (int e = f.SkipChunk())
                return e;
        } else if (r == iff::kIsGroup) {
            awIffTag t = 0, ty = 0;
            if (int e = f.OpenGroup(&t, &ty)) return e;
            if (int e = Walk(f, depth + 1); e != 1) return e;
            if (int e = f.CloseGroup()) return e;
        } else {
            return r;
        }
    }
    return 0;
}

void ReadCache(const std::string& path, const char* format) {
    awCacheFileIffIO io(awCacheFileIO::kRead, format);
    if (!io.Open(path)) return;
    std::vector<uint8_t> buffer;
    for (int blocks = 0; blocks < 1000 && io.NextTimeBlock(); blocks++) {
        int32_t t = 0;
        io.ReadTime(t);
        for (int channels = 0; channels < 1000; channels++) {
            if (io.PeekChunkSize() < 0) break;
            std::string name;
            if (!io.ReadChannelName(name)) continue;
            const int32_t n = io.ReadSize();
            const int64_t bytes = io.PeekChunkSize();
            // The count is only trusted as far as the data chunk holds it.
            if (n < 0 || bytes < 0 || int64_t(n) * 24 > bytes * 2 + 24) {
                io.SkipChunk();
                continue;
            }
            buffer.assign(size_t(n) * 24 + 1, 0);
            double* d = reinterpret_cast<double*>(buffer.data());
            if (!io.ReadDoubleVectorArray(d, n) && !io.ReadFloatVectorArray(reinterpret_cast<float*>(d), n) &&
                !io.ReadIntArray(reinterpret_cast<int32_t*>(d), n))
                io.SkipChunk();
        }
        io.SkipTimeBlock();
    }
    int32_t found = 0;
    io.FindTime(250, found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string& path = InputPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    switch (data[0] % 5) {
    case 0: {
        fbxsdk::FbxPointCache2 pc2;
        if (!pc2.Open(path.c_str(), false)) break;
        std::vector<float> points(size_t(pc2.GetPointCount()) * 3);
        int expected = pc2.GetPointCount();
        for (int s = 0; s < pc2.GetSampleCount() && s < 64; s++) pc2.ReadSample(s, points.data(), expected);
        break;
    }
    case 1: {
        awIffFile4 iff;
        if (iff.Open(path.c_str(), "r")) Walk(iff, 0);
        break;
    }
    case 2: {
        awIffFile8 iff;
        if (iff.Open(path.c_str(), "r")) Walk(iff, 0);
        break;
    }
    case 3: ReadCache(path, "mcc"); break;
    case 4: ReadCache(path, "mcx"); break;
    }
    return 0;
}
