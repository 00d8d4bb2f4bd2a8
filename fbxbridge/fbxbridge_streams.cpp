#include "fbxbridge/fbxbridge_streams.h"

#include <algorithm>
#include <cstring>

namespace fbxbridge {

namespace {
// The position a seek asks for, kept inside 0 .. size.
size_t seek_target(int64_t offset, int origin, size_t position, size_t size) {
    const int64_t base = origin == 1 ? int64_t(position) : origin == 2 ? int64_t(size) : 0;
    return size_t(std::clamp<int64_t>(base + offset, 0, int64_t(size)));
}
}  // namespace

bool Memory_Read_Stream::Open(void*) {
    open_ = true;
    position_ = 0;
    return true;
}

bool Memory_Read_Stream::Close() {
    open_ = false;
    return true;
}

size_t Memory_Read_Stream::Read(void* data, size_t size) const {
    if (!open_ || position_ >= size_) return 0;
    const size_t n = std::min(size, size_ - position_);
    std::memcpy(data, data_ + position_, n);
    position_ += n;
    return n;
}

void Memory_Read_Stream::Seek(int64_t offset, int origin) { position_ = seek_target(offset, origin, position_, size_); }

bool Memory_Write_Stream::Open(void*) {
    open_ = true;
    bytes_.clear();
    position_ = 0;
    return true;
}

bool Memory_Write_Stream::Close() {
    open_ = false;
    return true;
}

size_t Memory_Write_Stream::Write(const void* data, size_t size) {
    if (!open_) return 0;
    if (bytes_.size() < position_ + size) bytes_.resize(position_ + size);
    std::memcpy(bytes_.data() + position_, data, size);
    position_ += size;
    return size;
}

void Memory_Write_Stream::Seek(int64_t offset, int origin) {
    position_ = seek_target(offset, origin, position_, bytes_.size());
}

}  // namespace fbxbridge
