#include "fbxsdk/fileio/common/fbxbufferedfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fbxsdk {

namespace {
constexpr int64_t kMaxBuffer = 33554432;
}

FbxFile* FbxFileBufferedFactory() { return new FbxBufferedFile(); }

FbxBufferedFile::~FbxBufferedFile() { Close(); }

bool FbxBufferedFile::Open(const char* path, int mode, bool) {
    if (!path) return false;
    if (mode == eReadOnly) {
        struct stat st {};
        if (::stat(path, &st) != 0) return false;
    }
    int base_mode = 0;
    if (mode == eReadOnly || mode == eReadWrite)
        base_mode = eReadOnly;
    else if (mode == eCreateWriteOnly || mode == eCreateReadWrite)
        base_mode = mode;
    else
        return false;
    if (!FbxFile::Open(path, base_mode, true)) return false;
    if (buffer_size_ <= 0) buffer_size_ = 8192;
    if (buffer_size_ > kMaxBuffer) buffer_size_ = kMaxBuffer;
    delete[] buffer_;
    buffer_ = new char[size_t(buffer_size_)]();
    position_ = used_ = file_offset_ = 0;
    has_data_ = Writing();
    return true;
}

void FbxBufferedFile::FlushBuffer() {
    if (used_ > 0) {
        FbxFile::Write(buffer_, size_t(used_));
        file_offset_ += used_;
    }
    used_ = position_ = 0;
}

bool FbxBufferedFile::Close() {
    if (buffer_ && Writing() && used_ > 0) FbxFile::Write(buffer_, size_t(used_));
    delete[] buffer_;
    buffer_ = nullptr;
    has_data_ = false;
    position_ = used_ = file_offset_ = 0;
    return FbxFile::Close();
}

bool FbxBufferedFile::Refill() {
    const size_t n = FbxFile::Read(buffer_, size_t(buffer_size_));
    file_offset_ += int64_t(n);
    used_ = int64_t(n);
    position_ = 0;
    has_data_ = n > 0;
    return n > 0;
}

size_t FbxBufferedFile::Read(void* destination, size_t count) {
    if (!buffer_ || Writing()) return 0;
    char* out = static_cast<char*>(destination);
    size_t copied = 0;
    for (;;) {
        if (has_data_) {
            const size_t take = std::min(count - copied, size_t(used_ - position_));
            std::memcpy(out + copied, buffer_ + position_, take);
            position_ += int64_t(take);
            copied += take;
            if (copied == count) return count;
            has_data_ = false;
        }
        if (!IsOpen() || FbxFile::EndOfFile()) return copied;
        const size_t rest = count - copied;
        if (int64_t(rest) >= buffer_size_) {
            const size_t n = FbxFile::Read(out + copied, rest);
            file_offset_ += int64_t(n);
            return copied + n;
        }
        if (!Refill()) return copied;
    }
}

bool FbxBufferedFile::Peek(char& c, bool& error) {
    error = false;
    if (!has_data_ || position_ >= used_) {
        has_data_ = false;
        if (!IsOpen() || FbxFile::EndOfFile()) return false;
        if (!Refill()) {
            error = !FbxFile::EndOfFile();
            return false;
        }
    }
    c = buffer_[position_];
    return true;
}

char* FbxBufferedFile::ReadString(char* destination, size_t capacity, bool token) {
    if (!destination || capacity == 0 || !buffer_ || Writing()) return nullptr;
    if (capacity == 1) {
        destination[0] = 0;
        return destination;
    }
    size_t stored = 0;
    bool error = false;
    char c = 0;
    while (stored < capacity - 1) {
        if (!Peek(c, error)) break;
        if (token && stored == 0 && (c == '\r' || c == '\n')) {
            position_++;
            continue;
        }
        if (token && stored > 0 && std::isspace(static_cast<unsigned char>(c))) break;
        position_++;
        destination[stored++] = c;
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF ends the string with both; a lone CR ends it alone.
            char next = 0;
            if (stored < capacity - 1 && Peek(next, error) && next == '\n') {
                position_++;
                destination[stored++] = next;
            }
            break;
        }
    }
    if (error || stored == 0) return nullptr;
    destination[stored] = 0;
    return destination;
}

size_t FbxBufferedFile::Write(const void* source, size_t count) {
    if (!buffer_ || !Writing()) return 0;
    const char* in = static_cast<const char*>(source);
    size_t done = 0;
    if (int64_t(count) < buffer_size_ || used_ > 0) {
        const size_t fit = std::min(count, size_t(buffer_size_ - position_));
        std::memcpy(buffer_ + position_, in, fit);
        position_ += int64_t(fit);
        used_ = std::max(used_, position_);
        done = fit;
        if (done == count) return count;
    }
    if (position_ == buffer_size_) FlushBuffer();
    const size_t rest = count - done;
    if (int64_t(rest) < buffer_size_) {
        std::memcpy(buffer_, in + done, rest);
        position_ = used_ = int64_t(rest);
    } else {
        if (used_ > 0) FlushBuffer();
        FbxFile::Write(in + done, rest);
        file_offset_ += int64_t(rest);
    }
    return count;
}

void FbxBufferedFile::Seek(int64_t offset, int origin) {
    if (!buffer_) return;
    if (origin == eCurrent) {
        offset += Tell();
        origin = eBegin;
    }
    if (origin == eEnd) {
        if (Writing()) FlushBuffer();
        has_data_ = Writing();
        used_ = position_ = 0;
        FbxFile::Seek(offset, eEnd);
        file_offset_ = FbxFile::Tell();
        return;
    }
    if (!Writing()) {
        if (has_data_ && file_offset_ - used_ <= offset && offset < file_offset_) {
            position_ = offset - (file_offset_ - used_);
            return;
        }
        has_data_ = false;
        used_ = position_ = 0;
        FbxFile::Seek(offset, eBegin);
        file_offset_ = offset;
        return;
    }
    if (offset >= file_offset_ && offset <= file_offset_ + used_) {
        position_ = offset - file_offset_;
        return;
    }
    if (used_ > 0) FbxFile::Write(buffer_, size_t(used_));
    FbxFile::Seek(offset, eBegin);
    file_offset_ = offset;
    used_ = position_ = 0;
}

int64_t FbxBufferedFile::Tell() const {
    if (Writing()) return file_offset_ + position_;
    return has_data_ ? file_offset_ - used_ + position_ : file_offset_;
}

bool FbxBufferedFile::EndOfFile() const {
    if (!has_data_ || Writing()) return FbxFile::EndOfFile();
    return position_ >= used_ && FbxFile::EndOfFile();
}

}  // namespace fbxsdk
