#include "fbxsdk/fileio/fbxfile.h"

#include "fbxsdk/fileio/common/fbxbufferedfile.h"
#include "fbxsdk/fileio/fbxfileutils.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fbxsdk {

namespace {
// Formats into the 16,384-byte buffer every WriteFormat uses; a longer text
// is not written. True when every byte was written.
template <class W> bool WriteFormatted(W&& write, const char* format, va_list ap) {
    char buf[16384];
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    if (n < 0 || n >= (int)sizeof buf) return false;
    return write(buf, (size_t)n) == (size_t)n;
}
}  // namespace

char* FbxStream::ReadString(char* buffer, int size, bool) {
    if (!buffer || size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        char c;
        if (Read(&c, 1) != 1) break;
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return n ? buffer : nullptr;
}

// ---------------------------------------------------------------------------
// FbxFile

FbxFile::~FbxFile() { FbxFile::Close(); }

bool FbxFile::Open(FbxStream* stream, void* stream_data) {
    if (!stream) return false;
    // A file open on a path lets it go first.
    if (file_) Close();
    // From here on the object serves the stream, even once closed; the
    // stream says whether it opened.
    stream_ = stream;
    is_stream_ = true;
    open_ = stream->Open(stream_data);
    return open_;
}

bool FbxFile::Open(const char* path, int mode, bool binary) {
    if (open_ || !path) return false;
    static const char* modes[] = {nullptr, "r", "r+", "w", "w+", "a"};
    if (mode < 1 || mode > 5) return false;
    // A folder opens in no mode (reading one would succeed on some systems).
    if (FbxPathIsFolder(path)) return false;
    std::string m = modes[mode];
    m += binary ? "b" : "";
    file_ = std::fopen(path, m.c_str());
    if (!file_) return false;
    if (mode == eReadOnly) {
        // Readers seek back and forth within a few hundred kilobytes (a level's
        // records are measured, then read): a buffer of up to 1 MiB serves
        // those seeks without a system call each.
        struct stat st {};
        const int64_t size = fstat(fileno(file_), &st) == 0 ? (int64_t)st.st_size : 0;
        const size_t room = (size_t)std::clamp<int64_t>(size, BUFSIZ, int64_t(1) << 20);
        read_buffer_ = std::make_unique_for_overwrite<char[]>(room);
        if (setvbuf(file_, read_buffer_.get(), _IOFBF, room) != 0) read_buffer_.reset();
    }
    open_ = true;
    mode_ = mode;
    path_ = path;
    return true;
}

bool FbxFile::Close() {
    if (!open_) return true;
    open_ = false;
    if (!file_) {
        // A stream's file keeps its stream: the stream says how it closed.
        return !stream_ || stream_->Close();
    }
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    read_buffer_.reset();
    mode_ = eNone;
    path_.Clear();
    return ok;
}

void FbxFile::Seek(int64_t offset, int origin) {
    if (!open_) return;
    if (file_) fseeko(file_, (off_t)offset, origin == eBegin ? SEEK_SET : origin == eCurrent ? SEEK_CUR : SEEK_END);
    else if (stream_) stream_->Seek(offset, origin);
}
int64_t FbxFile::Tell() const {
    if (!open_) return 0;
    if (file_) return (int64_t)ftello(file_);
    if (stream_) return stream_->GetPosition();
    return 0;
}
size_t FbxFile::Read(void* buffer, size_t size) {
    if (!open_ || !buffer) return 0;
    if (file_) return std::fread(buffer, 1, size, file_);
    return stream_ ? stream_->Read(buffer, size) : 0;
}
char* FbxFile::ReadString(char* buffer, size_t size, bool stop) {
    if (!open_ || !buffer || size == 0) return nullptr;
    if (stream_) return stream_->ReadString(buffer, (int)size, stop);
    return FbxReadFileString(file_, buffer, size, stop);
}
size_t FbxFile::Write(const void* buffer, size_t size) {
    if (!open_ || !buffer) return 0;
    if (file_) return std::fwrite(buffer, 1, size, file_);
    return stream_ ? stream_->Write(buffer, size) : 0;
}
bool FbxFile::WriteFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const bool ok = WriteFormatted([this](const void* b, size_t n) { return Write(b, n); }, format, ap);
    va_end(ap);
    return ok;
}
bool FbxFile::Truncate(int64_t size) {
    if (!open_ || !file_) return false;
    std::fflush(file_);
    return ftruncate(fileno(file_), (off_t)size) == 0;
}
bool FbxFile::EndOfFile() const {
    if (file_) return std::feof(file_) != 0;
    return false;
}
int64_t FbxFile::GetSize() {
    if (!open_) return 0;
    const int64_t pos = Tell();
    Seek(0, eEnd);
    const int64_t size = Tell();
    Seek(pos, eBegin);
    return size;
}
void FbxFile::GetMemoryFileInfo(void**, size_t&) {}
void FbxFile::ClearError() {
    if (!open_) return;
    if (file_) std::clearerr(file_);
    else if (stream_) stream_->ClearError();
}
bool FbxFile::GetLastError() { return GetError() != 0; }
int FbxFile::GetError() const {
    if (!open_) return 0;
    if (file_) return std::ferror(file_);
    return stream_ ? stream_->GetError() : 0;
}
bool FbxFile::Print(const char* format, ...) {
    // Plain files only: a stream has no C file to print to.
    if (!open_ || !file_ || !format) return false;
    char text[16384];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0 || n >= (int)sizeof text) return false;
    return std::fputs(text, file_) != EOF;
}

// ---------------------------------------------------------------------------
// Memory files

bool FbxMemoryFile::Open(const void* data, size_t size) {
    if (!data) return false;
    data_ = (const uint8_t*)data;
    size_ = size;
    pos_ = 0;
    open_ = true;
    mode_ = eReadOnly;
    return true;
}
bool FbxMemoryFile::Close() {
    if (open_) {
        data_ = nullptr;
        size_ = 0;
        pos_ = 0;
        open_ = false;
        mode_ = eNone;
    }
    return true;
}
void FbxMemoryFile::Seek(int64_t offset, int origin) {
    if (!open_) return;
    int64_t p = origin == eBegin ? offset : origin == eCurrent ? pos_ + offset : (int64_t)size_ + offset;
    if (p < 0) p = 0;
    if (p > (int64_t)size_) p = (int64_t)size_;
    pos_ = p;
}
size_t FbxMemoryFile::Read(void* buffer, size_t n) {
    if (!open_ || !buffer) return 0;
    const size_t avail = size_ - (size_t)pos_;
    const size_t k = n < avail ? n : avail;
    if (k) std::memcpy(buffer, data_ + pos_, k);
    pos_ += (int64_t)k;
    return k;
}
char* FbxMemoryFile::ReadString(char* buffer, size_t n, bool stop) {
    if (!open_ || !buffer || n < 2) return nullptr;
    if (stop)
        while (pos_ < (int64_t)size_ && data_[pos_] == ' ') pos_++;
    size_t k = 0;
    while (k < n - 1 && pos_ < (int64_t)size_) {
        const uint8_t c = data_[pos_];
        if (stop && c == ' ') break;
        buffer[k++] = (char)c;
        pos_++;
        if (c == '\n') break;
    }
    buffer[k] = 0;
    return k ? buffer : nullptr;
}

bool FbxGrowingMemoryFile::Open(const void* block, size_t size) {
    if (!FbxMemoryFile::Open(block, size)) return false;
    block_ = const_cast<void*>(block);
    capacity_ = size;
    mode_ = eCreateReadWrite;
    return true;
}
bool FbxGrowingMemoryFile::Close() {
    FbxMemoryFile::Close();
    block_ = nullptr;
    capacity_ = 0;
    return true;
}
size_t FbxGrowingMemoryFile::Write(const void* data, size_t n) {
    if (!open_ || !data) return 0;
    const size_t end = (size_t)pos_ + n;
    if (end > capacity_) {
        // The block grows by half again at least, so that a file written a
        // few bytes at a time is copied a bounded number of times over.
        const size_t grown_size = std::max(end, capacity_ + capacity_ / 2);
        void* grown;
        try {
            grown = FbxRealloc(block_, grown_size);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        block_ = grown;
        data_ = (const uint8_t*)grown;
        capacity_ = grown_size;
    }
    if (end > size_) size_ = end;
    std::memcpy((uint8_t*)block_ + pos_, data, n);
    pos_ += (int64_t)n;
    return n;
}
bool FbxGrowingMemoryFile::WriteFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const bool ok = WriteFormatted([this](const void* b, size_t n) { return Write(b, n); }, format, ap);
    va_end(ap);
    return ok;
}
void FbxGrowingMemoryFile::GetMemoryFileInfo(void** data, size_t& size) {
    if (!data) return;
    *data = block_;
    size = size_;
}

// ---------------------------------------------------------------------------
// FbxFileLayer

FbxFileLayer::FbxFileLayer(int64_t header_offset, FbxFileLayer* inner, int mode, bool owns_inner)
    : header_offset_(header_offset), inner_(inner), mode_(mode), owns_inner_(owns_inner) {}

FbxFileLayer::~FbxFileLayer() {
    if (owns_inner_) delete inner_;
    if (owns_file_) delete file_;
}

FbxFile* FbxFileLayer::GetInnermostFile() const {
    const FbxFileLayer* l = this;
    while (l->inner_) l = l->inner_;
    return l->file_;
}

bool FbxFileLayer::Open(FbxStream* stream, void* data, const char* mode) {
    if (inner_) {
        const bool ok = inner_->Open(stream, data, mode);
        mode_ = ok ? inner_->mode_ : eClosed;
        return ok;
    }
    if (owns_file_) delete file_;
    file_ = new FbxFile();
    owns_file_ = true;
    if (!file_->Open(stream, data)) {
        mode_ = eClosed;
        return false;
    }
    file_->Seek(0, FbxFile::eBegin);
    mode_ = mode && std::strchr(mode, 'r') ? eRead : eWriteStream;
    return true;
}

bool FbxFileLayer::Open(const char* path, int file_mode, bool binary, int buffer_kib) {
    if (inner_) {
        const bool ok = inner_->Open(path, file_mode, binary, buffer_kib);
        mode_ = ok ? (file_mode == FbxFile::eReadOnly ? eRead : eWrite) : eClosed;
        return ok;
    }
    if (owns_file_) delete file_;
    // A requested buffer size reads and writes through a buffer of its own.
    file_ = buffer_kib > 0 ? NewBufferedFile(int64_t(buffer_kib) * 1024) : NewPlainFile();
    owns_file_ = true;
    const bool ok = file_->Open(path, file_mode, binary);
    mode_ = ok ? (file_mode == FbxFile::eReadOnly ? eRead : eWrite) : eClosed;
    return ok;
}

FbxFile* FbxFileLayer::NewBufferedFile(int64_t buffer_bytes) {
    auto* buffered = static_cast<FbxBufferedFile*>(FbxFileBufferedFactory());
    buffered->SetBufferSize(buffer_bytes);
    return buffered;
}

FbxFile* FbxFileLayer::NewPlainFile() { return new FbxFile(); }

bool FbxFileLayer::AttachFile(FbxFile* file) {
    if (inner_) {
        inner_->AttachFile(file);
        mode_ = inner_->mode_;
        return true;
    }
    if (owns_file_) delete file_;
    file_ = file;
    owns_file_ = false;
    const int m = file ? file->GetFileMode() : 0;
    mode_ = m == 1 ? eRead : (m == 3 || m == 4 || m == 5) ? eWrite : eClosed;
    return true;
}

bool FbxFileLayer::Close() {
    bool ok = false;
    if (inner_) ok = inner_->Close();
    else if (file_) ok = file_->Close();
    mode_ = eClosed;
    return ok;
}
void FbxFileLayer::Seek(int64_t offset, int origin) {
    if (inner_) inner_->Seek(offset, origin);
    else if (file_) file_->Seek(offset, origin);
}
int64_t FbxFileLayer::Tell() {
    if (inner_) return inner_->Tell();
    return file_ ? file_->Tell() : 0;
}
size_t FbxFileLayer::Read(void* buffer, size_t size) {
    if (inner_) return inner_->Read(buffer, size);
    return file_ ? file_->Read(buffer, size) : 0;
}
char* FbxFileLayer::ReadString(char* buffer, size_t size, bool stop) {
    if (inner_) return inner_->ReadString(buffer, size, stop);
    return file_ ? file_->ReadString(buffer, size, stop) : nullptr;
}
size_t FbxFileLayer::Write(const void* buffer, size_t size) {
    if (inner_) return inner_->Write(buffer, size);
    return file_ ? file_->Write(buffer, size) : 0;
}
bool FbxFileLayer::FormatAndWrite(const char* format, va_list ap) {
    if (!IsOpen()) return false;
    return WriteFormatted([this](const void* b, size_t n) { return Write(b, n); }, format, ap);
}
bool FbxFileLayer::WriteFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const bool ok = FormatAndWrite(format, ap);
    va_end(ap);
    return ok;
}
bool FbxFileLayer::Truncate(int64_t size) {
    if (inner_) return inner_->Truncate(size);
    return file_ && file_->Truncate(size);
}
bool FbxFileLayer::EndOfFile() {
    if (inner_) return inner_->EndOfFile();
    return !file_ || file_->EndOfFile();
}
int64_t FbxFileLayer::GetSize() {
    if (inner_) return inner_->GetSize();
    return file_ ? file_->GetSize() : 0;
}
void FbxFileLayer::GetMemoryFileInfo(void** data, size_t& size) {
    if (FbxFile* f = GetInnermostFile()) f->GetMemoryFileInfo(data, size);
}
bool FbxFileLayer::IsOpen() const {
    FbxFile* f = GetInnermostFile();
    return f && f->IsOpen();
}
void FbxFileLayer::ClearError() {
    if (FbxFile* f = GetInnermostFile()) f->ClearError();
}
bool FbxFileLayer::GetLastError() {
    FbxFile* f = GetInnermostFile();
    return f && f->GetLastError();
}

// ---------------------------------------------------------------------------
// FbxCrcFileLayer

FbxCrcFileLayer::FbxCrcFileLayer(int64_t header_offset, FbxFileLayer* inner, int mode, bool owns_inner)
    : FbxFileLayer(header_offset, inner, mode, owns_inner) {
    BuildTable();
}

void FbxCrcFileLayer::BuildTable() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; k++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table_[i] = c;
    }
}

uint32_t FbxCrcFileLayer::ComputeCrc() {
    const int64_t pos = FbxFileLayer::Tell();
    FbxFileLayer::Seek(0, FbxFile::eBegin);
    uint32_t reg = 0xFFFFFFFFu;
    uint8_t buf[65536];
    for (;;) {
        const size_t n = FbxFileLayer::Read(buf, sizeof buf);
        if (n == 0) break;
        for (size_t i = 0; i < n; i++) reg = (reg << 8) ^ table_[(reg >> 24) ^ buf[i]];
    }
    ClearError();
    FbxFileLayer::Seek(pos, FbxFile::eBegin);
    return reg;
}

bool FbxCrcFileLayer::IsValid() {
    if (mode_ != eRead) return false;
    return ComputeCrc() == 0xC704DD7Bu;
}

bool FbxCrcFileLayer::Close() {
    if (mode_ == eWrite) {
        const int64_t pos = FbxFileLayer::Tell();
        const uint32_t crc = ~ComputeCrc();
        FbxFileLayer::Seek(pos, FbxFile::eBegin);
        const uint8_t trailer[4] = {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8), (uint8_t)crc};
        FbxFileLayer::Write(trailer, 4);
    }
    return FbxFileLayer::Close();
}

// ---------------------------------------------------------------------------
// FbxCipherFileLayer

FbxCipherFileLayer::FbxCipherFileLayer(const uint8_t key[16], int64_t header_offset, FbxFileLayer* inner, int mode,
                                       bool owns_inner)
    : FbxFileLayer(header_offset, inner, mode, owns_inner), position_(header_offset) {
    cipher_state_ = FbxTwofishCreate(key);
    if (mode != eClosed && inner && inner->IsOpen()) {
        position_ = inner->Tell();
        UpdateLastBlock();
    }
}

FbxCipherFileLayer::~FbxCipherFileLayer() { FbxTwofishDestroy(cipher_state_); }

void FbxCipherFileLayer::InnerSeek(int64_t pos) {
    inner_seeks_++;
    FbxFileLayer::Seek(pos, FbxFile::eBegin);
}

void FbxCipherFileLayer::UpdateLastBlock() {
    const int64_t pos = FbxFileLayer::Tell();
    FbxFileLayer::Seek(0, FbxFile::eEnd);
    const int64_t size = (int32_t)FbxFileLayer::Tell();
    FbxFileLayer::Seek(pos, FbxFile::eBegin);
    last_block_ = size <= header_offset_ ? -1 : (size - header_offset_ - 1) / 16;
}

bool FbxCipherFileLayer::Open(const char* path, int file_mode, bool binary, int buffer_kib) {
    position_ = header_offset_;
    cached_ = accessed_ = -1;
    last_op_ = 0;
    const bool ok = FbxFileLayer::Open(path, file_mode == FbxFile::eReadOnly ? FbxFile::eReadOnly : FbxFile::eCreateReadWrite,
                                       binary, buffer_kib);
    if (!ok) {
        last_block_ = -1;
        return false;
    }
    if (file_mode != FbxFile::eReadOnly) mode_ = eWrite;
    UpdateLastBlock();
    FbxFileLayer::Seek(header_offset_, FbxFile::eBegin);
    return true;
}

bool FbxCipherFileLayer::Close() {
    if (mode_ == eWrite && cached_ >= 0) StoreBlock(cached_);
    cached_ = -1;
    return FbxFileLayer::Close();
}

void FbxCipherFileLayer::Seek(int64_t offset, int origin) {
    int64_t target = offset;
    if (origin == FbxFile::eCurrent) target = position_ + offset;
    else if (origin == FbxFile::eEnd) {
        FbxFileLayer::Seek(0, FbxFile::eEnd);
        target = FbxFileLayer::Tell() + offset;
    }
    if (!IsOpen()) return;
    ClearError();
    FbxFileLayer::Seek(target, FbxFile::eBegin);
    accessed_ = -1;
    if (!GetLastError()) position_ = target;
}

int64_t FbxCipherFileLayer::Tell() {
    if (!IsOpen()) return 0;
    if (FbxFileLayer::Tell() == -1) return -1;
    return position_;
}

bool FbxCipherFileLayer::LoadBlock(int64_t i) {
    if (i > last_block_) {
        std::memset(plain_, 0, 16);
        return true;
    }
    if (!(last_op_ == 1 && accessed_ == i - 1)) InnerSeek(header_offset_ + 16 * i);
    if (FbxFileLayer::Read(cipher_, 16) != 16) return false;
    accessed_ = i;
    last_op_ = 1;
    FbxTwofishDecrypt(cipher_state_, cipher_, plain_);
    return true;
}

size_t FbxCipherFileLayer::StoreBlock(int64_t i) {
    FbxTwofishEncrypt(cipher_state_, plain_, cipher_);
    if (!(last_op_ == 3 && accessed_ == i - 1)) InnerSeek(header_offset_ + 16 * (int64_t)(uint32_t)i);
    const size_t n = FbxFileLayer::Write(cipher_, 16);
    if (n < 16) return n;
    accessed_ = i;
    last_op_ = 3;
    if (i > last_block_) last_block_ = i;
    return n;
}

bool FbxCipherFileLayer::ReadFromBlock(int64_t block, int offset, uint8_t* out, int n) {
    if (block > last_block_) return false;
    if (block != cached_) {
        if (cached_ >= 0 && mode_ == eWrite) StoreBlock(cached_);
        if (!LoadBlock(block)) {
            cached_ = -1;
            return false;
        }
        cached_ = block;
    }
    std::memcpy(out, plain_ + offset, (size_t)n);
    return true;
}

bool FbxCipherFileLayer::WriteToBlock(int64_t block, int offset, const uint8_t* in, int n) {
    if (block != cached_) {
        if (cached_ >= 0) StoreBlock(cached_);
        if (!(offset == 0 && n == 16) && !LoadBlock(block)) std::memset(plain_, 0, 16);
        if (offset == 0 && n == 16) std::memset(plain_, 0, 16);
        cached_ = block;
    }
    std::memcpy(plain_ + offset, in, (size_t)n);
    return true;
}

size_t FbxCipherFileLayer::Read(void* buffer, size_t size) {
    if (!buffer) return 0;
    uint8_t* out = (uint8_t*)buffer;
    size_t done = 0;
    while (done < size) {
        if (position_ < header_offset_) break;
        const int64_t block = (position_ - header_offset_) / 16;
        const int offset = (int)(position_ - (header_offset_ + 16 * block));
        const int n = (int)std::min<size_t>(16 - offset, size - done);
        if (!ReadFromBlock(block, offset, out + done, n)) break;
        done += (size_t)n;
        position_ += n;
    }
    return done;
}

size_t FbxCipherFileLayer::Write(const void* buffer, size_t size) {
    if (!buffer) return 0;
    const uint8_t* in = (const uint8_t*)buffer;
    size_t done = 0;
    while (done < size) {
        if (position_ < header_offset_) break;
        const int64_t block = (position_ - header_offset_) / 16;
        const int offset = (int)(position_ - (header_offset_ + 16 * block));
        const int n = (int)std::min<size_t>(16 - offset, size - done);
        WriteToBlock(block, offset, in + done, n);
        done += (size_t)n;
        position_ += n;
    }
    return size;
}

char* FbxCipherFileLayer::ReadString(char* buffer, size_t size, bool) {
    if (!buffer || size == 0) return nullptr;
    size_t k = 0;
    while (k + 1 < size) {
        char c;
        if (Read(&c, 1) != 1) {
            buffer[k] = 0;
            return nullptr;
        }
        buffer[k++] = c;
        if (c == '\n') break;
    }
    buffer[k] = 0;
    return buffer;
}

bool FbxCipherFileLayer::WriteFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const bool ok = WriteFormatted([this](const void* b, size_t n) { return Write(b, n); }, format, ap);
    va_end(ap);
    return ok;
}

}  // namespace fbxsdk
