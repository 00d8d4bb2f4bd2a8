#include "fbxsdk/fileio/fbxcachedfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fbxsdk {

FbxCachedFile::FbxCachedFile(size_t cache_size) : cache_size_(std::max<size_t>(cache_size, 1)) {}

bool FbxCachedFile::Open(FbxStream* stream, void* stream_data) {
    return FbxFile::Open(stream, stream_data) && Opened();
}

bool FbxCachedFile::Open(const char* path, int mode, bool binary) {
    return FbxFile::Open(path, mode, binary) && Opened();
}

bool FbxCachedFile::Opened() {
    caching_ = mode_ == eReadOnly;
    cache_count_ = 0;
    cache_start_ = pos_ = 0;
    size_ = -1;
    at_end_ = false;
    return true;
}

bool FbxCachedFile::Close() {
    cache_.clear();
    cache_.shrink_to_fit();
    cache_count_ = 0;
    caching_ = false;
    return FbxFile::Close();
}

void FbxCachedFile::SyncFile() { FbxFile::Seek(pos_, eBegin); }

void FbxCachedFile::Seek(int64_t offset, int origin) {
    if (!Caching()) return FbxFile::Seek(offset, origin);
    int64_t p = origin == eBegin ? offset : origin == eCurrent ? pos_ + offset : GetSize() + offset;
    pos_ = std::max<int64_t>(p, 0);
    at_end_ = false;
}

int64_t FbxCachedFile::Tell() const { return Caching() ? pos_ : FbxFile::Tell(); }

int64_t FbxCachedFile::GetSize() {
    if (!Caching()) return FbxFile::GetSize();
    if (size_ < 0) {
        FbxFile::Seek(0, eEnd);
        size_ = FbxFile::Tell();
    }
    return size_;
}

bool FbxCachedFile::Fill(int64_t at) {
    // No larger than the file: a large cache size costs a small file nothing.
    const size_t room = (size_t)std::clamp<int64_t>(GetSize(), 1, (int64_t)cache_size_);
    if (cache_.size() != room) cache_.resize(room);
    FbxFile::Seek(at, eBegin);
    cache_start_ = at;
    cache_count_ = FbxFile::Read(cache_.data(), room);
    fills_++;
    return cache_count_ > 0;
}

size_t FbxCachedFile::Read(void* buffer, size_t size) {
    if (!Caching()) return FbxFile::Read(buffer, size);
    if (!IsOpen() || !buffer) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        const bool inside = pos_ >= cache_start_ && pos_ < cache_start_ + (int64_t)cache_count_;
        if (!inside) {
            // A read longer than the cache goes to the file directly.
            if (size - done >= cache_size_) {
                SyncFile();
                const size_t want = size - done;
                const size_t got = FbxFile::Read(out + done, want);
                done += got;
                pos_ += (int64_t)got;
                if (got < want) at_end_ = true;
                break;
            }
            if (!Fill(pos_)) {
                at_end_ = true;
                break;
            }
        }
        const size_t offset = (size_t)(pos_ - cache_start_);
        const size_t n = std::min(size - done, cache_count_ - offset);
        std::memcpy(out + done, cache_.data() + offset, n);
        done += n;
        pos_ += (int64_t)n;
    }
    return done;
}

int FbxCachedFile::NextByte() {
    uint8_t c;
    return Read(&c, 1) == 1 ? c : -1;
}

// As a plain file reads a line (through its end, "\r\n" or a lone "\r"
// ending it too), or a word after leading blanks.
char* FbxCachedFile::ReadString(char* buffer, size_t size, bool stop) {
    if (!Caching()) return FbxFile::ReadString(buffer, size, stop);
    if (!IsOpen() || !buffer || size == 0) return nullptr;
    size_t n = 0;
    char* result = buffer;
    if (!stop) {
        while (n + 1 < size) {
            const int c = NextByte();
            if (c < 0) {
                if (n == 0) result = nullptr;
                break;
            }
            buffer[n++] = (char)c;
            if (c == '\n') break;
            if (c == '\r') {
                const int d = NextByte();
                if (d < 0) break;
                if (d == '\n' && n + 1 < size)
                    buffer[n++] = '\n';
                else
                    pos_--;
                break;
            }
        }
    } else {
        int c;
        do {
            c = NextByte();
        } while (c >= 0 && std::isspace(c));
        if (c < 0 || size < 2) {
            if (c >= 0) pos_--;
            result = nullptr;
        } else {
            buffer[n++] = (char)c;
            while (n + 1 < size) {
                c = NextByte();
                if (c < 0) break;
                if (std::isspace(c)) {
                    pos_--;
                    break;
                }
                buffer[n++] = (char)c;
            }
        }
    }
    buffer[n] = 0;
    return result;
}

size_t FbxCachedFile::Write(const void* buffer, size_t size) {
    // Only files opened for writing take bytes, and those are not cached.
    return Caching() ? 0 : FbxFile::Write(buffer, size);
}

bool FbxCachedFile::Truncate(int64_t size) { return Caching() ? false : FbxFile::Truncate(size); }

bool FbxCachedFile::EndOfFile() const { return Caching() ? at_end_ : FbxFile::EndOfFile(); }

}  // namespace fbxsdk
