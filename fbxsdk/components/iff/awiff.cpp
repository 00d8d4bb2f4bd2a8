#include "fbxsdk/components/iff/awiff.h"

#include <cstdlib>

namespace {
constexpr awIffTag kGEND = iff::MakeTag('G', 'E', 'N', 'D');
constexpr awIffTag kForm4 = iff::MakeTag('F', 'O', 'R', '4'), kCat4 = iff::MakeTag('C', 'A', 'T', '4'),
                   kList4 = iff::MakeTag('L', 'I', 'S', '4');
constexpr awIffTag kForm8 = iff::MakeTag('F', 'O', 'R', '8'), kCat8 = iff::MakeTag('C', 'A', 'T', '8'),
                   kList8 = iff::MakeTag('L', 'I', 'S', '8');
constexpr awIffTag kProp4 = iff::MakeTag('P', 'R', 'O', '4'), kProp8 = iff::MakeTag('P', 'R', 'O', '8'),
                   kFormM = iff::MakeTag('F', 'O', 'R', 'M'), kPropP = iff::MakeTag('P', 'R', 'O', 'P');

bool IsFormOrProp(awIffTag t) {
    return t == kForm4 || t == kForm8 || t == kFormM || t == kProp4 || t == kProp8 || t == kPropP;
}
}  // namespace

int awIffHandler::CatList(int, awIffFile*, const awIffTag*, const awIffTag*) { return 0; }
int awIffHandler::FormProp(int, awIffFile*, const awIffTag*, const awIffTag*) { return 0; }
int awIffHandler::Chunk(int, awIffFile*, const awIffTag*, uint32_t) { return 0; }

awIffFile::~awIffFile() {
    if (file_) file_->Close();
    file_ = nullptr;
}

bool awIffFile::Open(const char* name, const char* mode, int, int) {
    file_ = iff::ChunkFile::Open(name, mode, Width());
    return file_ != nullptr;
}

bool awIffFile::Reopen(const char* name, const char* mode) {
    file_ = iff::ChunkFile::Reopen(name, mode, file_, Width());
    return file_ != nullptr;
}

// Memory blocks have no system stream whose error could be set.
bool awIffFile::HasError() const { return file_ && !file_->MemoryBacked() && std::ferror(file_->Stream()); }
bool awIffFile::SetRemoveOnClose(bool remove) { return file_ && file_->SetRemoveOnClose(remove); }
void* awIffFile::ReadBlock(int64_t n) { return file_ ? file_->ReadBlock(n) : nullptr; }
int64_t awIffFile::UnreadBytes(const void* bytes, int64_t n) { return file_ ? file_->Unread(bytes, n) : 0; }
int64_t awIffFile::UnreadChunkData(const void* bytes, int64_t n) {
    return file_ ? file_->UnreadChunkData(bytes, n) : 0;
}
void* awIffFile::GetWriteBuffer(int64_t n) { return file_ ? file_->GetWriteBuffer(n) : nullptr; }
int awIffFile::CommitWriteBuffer(int64_t n) { return file_ ? file_->CommitWriteBuffer(n) : -1; }
void* awIffFile::ResizeAt(int64_t delta) { return file_ ? file_->ResizeAt(delta) : nullptr; }
void* awIffFile::ReadChunkBlock(int64_t n) { return file_ ? file_->ReadChunkBlock(n) : nullptr; }
void* awIffFile::BeginChunkInBuffer(const awIffTag* tag, uint32_t size) {
    return file_ && tag ? file_->BeginChunkInBuffer(*tag, int64_t(size)) : nullptr;
}
int awIffFile::EndChunkInBuffer(uint32_t size) { return file_ ? file_->EndChunkInBuffer(int64_t(size)) : -1; }
int64_t awIffFile::WriteString(const char* text, int64_t) { return WriteString(text); }
int64_t awIffFile::GetMemoryUsage(int64_t* overhead) const {
    return iff::ChunkFile::GetMemoryUsage(file_, Width(), overhead);
}

int awIffFile::Close() {
    if (!file_) return -1;
    iff::ChunkFile* f = file_;
    file_ = nullptr;
    return f->Close();
}

int awIffFile::CloseUnfinished() {
    if (!file_) return -1;
    iff::ChunkFile* f = file_;
    file_ = nullptr;
    return f->CloseUnfinished();
}

int awIffFile::Flush() { return file_ && std::fflush(file_->Stream()) != 0 ? errno : 0; }
int awIffFile::Seek(int32_t offset, int whence) { return file_ ? file_->Seek(offset, whence) : -1; }
int64_t awIffFile::Tell() const { return file_ ? file_->Tell() : 0; }
uint32_t awIffFile::GetFileSize() const { return file_ ? uint32_t(file_->FileSize()) : 0; }
int64_t awIffFile::Read(void* buffer, int64_t n) { return file_ ? file_->ReadChunkData(buffer, n) : 0; }
int64_t awIffFile::ReadChunkData(void* buffer, int64_t n) { return file_ ? file_->ReadChunkData(buffer, n) : 0; }
int64_t awIffFile::Write(const void* bytes, int64_t n) { return file_ ? file_->WriteChunkData(bytes, n) : 0; }
int64_t awIffFile::WriteChunkData(const void* bytes, int64_t n) { return file_ ? file_->WriteChunkData(bytes, n) : 0; }

int awIffFile::GetChunk(awIffTag* tag, uint32_t* size) {
    if (!file_) return -1;
    int64_t s = 0;
    const int r = file_->GetChunk(tag, &s);
    if (size) *size = uint32_t(uint64_t(s));
    return r;
}

int awIffFile::SkipChunk() { return file_ ? file_->SkipChunk() : -1; }
int awIffFile::BeginChunk(const awIffTag* tag) {
    return file_ && tag ? file_->BeginChunk(*tag, iff::kSizeUnknown) : -1;
}
int awIffFile::BeginChunk(const awIffTag* tag, uint32_t size) {
    return file_ && tag ? file_->BeginChunk(*tag, int64_t(size)) : -1;
}
int awIffFile::EndChunk() { return file_ ? file_->EndChunk() : -1; }

void* awIffFile::ReadChunk(awIffTag* tag, uint32_t* size) {
    if (!file_) return nullptr;
    int64_t s = 0;
    void* p = file_->ReadChunk(tag, &s);
    if (p && size) *size = uint32_t(uint64_t(s));
    return p;
}

void* awIffFile::ReadChunkAlloc(awIffTag* tag, uint32_t* size) {
    if (!file_) return nullptr;
    int64_t s = 0;
    void* p = file_->ReadChunkAlloc(tag, &s);
    if (p && size) *size = uint32_t(uint64_t(s));
    return p;
}

int awIffFile::WriteChunk(const awIffTag* tag, uint32_t size, const void* data) {
    return file_ && tag ? file_->WriteChunk(*tag, int64_t(size), data) : -1;
}

namespace {
void* TakeType(void* p, uint32_t* size, uint32_t* type) {
    if (!p) return nullptr;
    if (*size < 4) return nullptr;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (type) *type = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    *size -= 4;
    return static_cast<uint8_t*>(p) + 4;
}
}  // namespace

void* awIffFile::ReadTypedChunk(awIffTag* tag, uint32_t* size, uint32_t* type) {
    uint32_t s = 0;
    void* r = TakeType(ReadChunk(tag, &s), &s, type);
    if (r && size) *size = s;
    return r;
}

void* awIffFile::ReadTypedChunkAlloc(awIffTag* tag, uint32_t* size, uint32_t* type) {
    uint32_t s = 0;
    void* p = ReadChunkAlloc(tag, &s);
    void* r = TakeType(p, &s, type);
    if (!r) {
        std::free(p);
        return nullptr;
    }
    if (size) *size = s;
    return r;
}

int awIffFile::WriteTypedChunk(const awIffTag* tag, uint32_t size, const void* data, uint32_t type) {
    return file_ && tag ? file_->WriteTypedChunk(*tag, int64_t(size), data, type) : -1;
}

int awIffFile::OpenGroup(awIffTag* tag, awIffTag* type) { return file_ ? file_->OpenGroup(tag, type) : -1; }
int awIffFile::CloseGroup() { return file_ ? file_->CloseGroup() : -1; }
int awIffFile::BeginGroup(const awIffTag* tag, const awIffTag* type) {
    return file_ && tag && type ? file_->BeginGroup(*tag, *type) : -1;
}
int awIffFile::EndGroup() { return file_ ? file_->EndGroup() : -1; }
int awIffFile::SkipGroup() { return file_ ? file_->SkipGroup() : -1; }
int64_t awIffFile::ReadLine(char* buffer, int64_t n) { return file_ ? file_->ReadLine(buffer, n) : 0; }
int64_t awIffFile::WriteString(const char* text) { return file_ ? file_->WriteString(text) : 0; }

int awIffFile::Parse() {
    if (!file_) return -1;
    int result = 0;
    for (;;) {
        awIffTag tag = 0;
        uint32_t size = 0;
        int r = GetChunk(&tag, &size);
        if (r == 0) {
            int c = 0;
            if (handler) {
                const int v = handler->Variant();
                c = v >= 1 && v <= 4 ? handler->Chunk(v, this, &tag, size) : 0;
            } else if (chunk_callback) {
                c = chunk_callback(this, &tag, size);
            }
            if (c == 0) {
                if ((r = SkipChunk()) != 0) {
                    result = r;
                    break;
                }
                continue;
            }
            result = c;
            break;
        }
        if (r == iff::kEndOfGroup) {
            if (handler) {
                const int v = handler->Variant();
                if (v >= 1 && v <= 4) handler->Chunk(v, this, &kGEND, 0);
            } else if (chunk_callback) {
                chunk_callback(this, &kGEND, 0);
            }
            result = 1;
            break;
        }
        if (r == iff::kIsGroup) {
            awIffTag gtag = 0, gtype = 0;
            if ((r = OpenGroup(&gtag, &gtype)) != 0) {
                result = r;
                break;
            }
            const bool form = IsFormOrProp(gtag);
            if (handler) {
                const int v = handler->Variant();
                if (v >= 1 && v <= 4) {
                    if (form)
                        handler->FormProp(v, this, &gtag, &gtype);
                    else
                        handler->CatList(v, this, &gtag, &gtype);
                }
            } else {
                GroupCallback cb = form ? form_prop_callback : cat_list_callback;
                const int c = cb ? cb(this, &gtag, &gtype) : 0;
                if (c != 0) {
                    result = c;
                    break;
                }
            }
            r = Parse();
            if (r == 1) {
                if ((r = CloseGroup()) != 0) {
                    result = r;
                    break;
                }
                continue;
            }
            result = r;
            break;
        }
        if (file_->Depth() == 0 && r == iff::kNothingRead) {
            iff::fileLibError = 0;
            result = 1;
            break;
        }
        result = r;
        break;
    }
    if (result != 1 && result != 47) iff::fileLibError = result;
    return result;
}

awIffFile4::~awIffFile4() = default;
awIffFile8::~awIffFile8() = default;

const awIffTag* awIffFile4::GetGroupTag(int kind) const { return kind == 1 ? &kCat4 : kind == 2 ? &kList4 : &kForm4; }
const awIffTag* awIffFile8::GetGroupTag(int kind) const { return kind == 1 ? &kCat8 : kind == 2 ? &kList8 : &kForm8; }
