#pragma once
// A file read through a cache of a fixed size: the record parsers read a
// few bytes at a time and seek about, the cache turns that into reads of
// whole blocks of the file. Files opened for writing are not cached.
#include <cstdint>
#include <vector>

#include "fbxsdk/fileio/fbxfile.h"

namespace fbxsdk {

class FbxCachedFile : public FbxFile {
public:
    // The cache size in bytes (at least 1).
    explicit FbxCachedFile(size_t cache_size = 8192);
    bool Open(FbxStream* stream, void* stream_data) override;
    bool Open(const char* path, int mode, bool binary = true) override;
    bool Close() override;
    void Seek(int64_t offset, int origin = eBegin) override;
    int64_t Tell() const override;
    size_t Read(void* buffer, size_t size) override;
    char* ReadString(char* buffer, size_t size, bool stop_at_first_white_space = false) override;
    size_t Write(const void* buffer, size_t size) override;
    bool Truncate(int64_t size) override;
    bool EndOfFile() const override;
    int64_t GetSize() override;
    size_t GetCacheSize() const { return cache_size_; }
    // How often the cache was filled from the file.
    int GetFillCount() const { return fills_; }

private:
    // Starts reading at the first byte, cached when opened for reading only.
    bool Opened();
    bool Caching() const { return caching_; }
    // The next byte, or -1 at the end of the file.
    int NextByte();
    bool Fill(int64_t at);
    // Moves the file to the logical position before an uncached access.
    void SyncFile();
    size_t cache_size_;
    std::vector<uint8_t> cache_;
    int64_t cache_start_ = 0;  // file offset of cache_[0]
    size_t cache_count_ = 0;   // valid bytes in the cache
    int64_t pos_ = 0;          // logical position while caching
    int64_t size_ = -1;        // file size, read once
    bool caching_ = false;
    bool at_end_ = false;
    int fills_ = 0;
};

}  // namespace fbxsdk
