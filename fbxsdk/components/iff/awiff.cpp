#include "fbxsdk/components/iff/awiff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// The group families by their first three characters.
bool InFamily(awIffTag t, char a, char b, char c) { return (t >> 8) == (iff::MakeTag(0, a, b, c) & 0xFFFFFF); }
bool AnyGroupFamily(awIffTag t) {
    return InFamily(t, 'F', 'O', 'R') || InFamily(t, 'C', 'A', 'T') || InFamily(t, 'L', 'I', 'S') ||
           InFamily(t, 'P', 'R', 'O');
}
// The alignment mask of a listed group tag: 3 for the "4" tags, 7 for the
// "8" tags, 1 for "FORM", "CAT ", "LIST" and "PROP"; 0 for any other tag.
int TagAlignment(awIffTag t) {
    const char last = char(t & 0xFF);
    if (!AnyGroupFamily(t)) return 0;
    if (last == '4') return 3;
    if (last == '8') return 7;
    const bool plain =
        t == kFormM || t == kPropP || t == iff::MakeTag('C', 'A', 'T', ' ') || t == iff::MakeTag('L', 'I', 'S', 'T');
    return plain ? 1 : 0;
}
bool IsList(awIffTag t) { return InFamily(t, 'L', 'I', 'S'); }

int64_t RoundUp(int64_t n, int mask) { return (n + mask) & ~int64_t(mask); }
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; i--) out.push_back(uint8_t(v >> (8 * i)));
}
constexpr int kMaxBufferedDepth = 256;
}  // namespace

int awIffHandler::CatList(int, awIffFile*, const awIffTag*, const awIffTag*) { return 0; }
int awIffHandler::FormProp(int, awIffFile*, const awIffTag*, const awIffTag*) { return 0; }
int awIffHandler::Chunk(int, awIffFile*, const awIffTag*, uint32_t) { return 0; }

awIffFile::~awIffFile() {
    if (Direct()) iff::CfClose(file_);
    file_ = nullptr;
}

bool awIffFile::Open(const char* name, const char* mode, int, int) {
    file_ = iff::CfOpen(name, mode, Width());
    return file_ != nullptr;
}

bool awIffFile::Reopen(const char* name, const char* mode) {
    file_ = iff::CfReopen(name, mode, file_, Width());
    return file_ != nullptr;
}

// Memory blocks have no system stream whose error could be set.
bool awIffFile::HasError() const { return file_ && !file_->MemoryBacked() && std::ferror(file_->Stream()); }
bool awIffFile::SetRemoveOnClose(bool remove) { return file_ && file_->SetRemoveOnClose(remove); }
void* awIffFile::ReadBlock(int64_t n) { return Direct() ? iff::CfReadBlock(file_, n) : nullptr; }
int64_t awIffFile::UnreadBytes(const void* bytes, int64_t n) { return Direct() ? iff::CfUnread(file_, bytes, n) : 0; }
int64_t awIffFile::UnreadChunkData(const void* bytes, int64_t n) {
    return Direct() ? iff::CfUnreadChunkData(file_, bytes, n) : 0;
}
void* awIffFile::GetWriteBuffer(int64_t n) { return Direct() ? iff::CfGetWriteBuffer(file_, n) : nullptr; }
int awIffFile::CommitWriteBuffer(int64_t n) { return Direct() ? iff::CfCommitWriteBuffer(file_, n) : -1; }
void* awIffFile::ResizeAt(int64_t delta) { return Direct() ? iff::CfResizeAt(file_, delta) : nullptr; }
void* awIffFile::ReadChunkBlock(int64_t n) { return Direct() ? iff::CfReadChunkBlock(file_, n) : nullptr; }
void* awIffFile::BeginChunkInBuffer(const awIffTag* tag, uint32_t size) {
    return Direct() && tag ? iff::CfBeginChunkInBuffer(file_, *tag, int64_t(size)) : nullptr;
}
int awIffFile::EndChunkInBuffer(uint32_t size) { return Direct() ? iff::CfEndChunkInBuffer(file_, int64_t(size)) : -1; }
int64_t awIffFile::WriteString(const char* text, int64_t) { return WriteString(text); }
int64_t awIffFile::GetMemoryUsage(int64_t* overhead) const { return iff::CfGetMemoryUsage(file_, overhead, Width()); }

int awIffFile::Close() {
    if (!Direct()) return -1;
    iff::ChunkFile* f = file_;
    file_ = nullptr;
    return iff::CfClose(f);
}

int awIffFile::CloseUnfinished() {
    if (!Direct()) return -1;
    iff::ChunkFile* f = file_;
    file_ = nullptr;
    return iff::CfCloseUnfinished(f);
}

int awIffFile::Flush() { return Direct() && iff::CfFlush(file_) != 0 ? errno : 0; }
int awIffFile::Seek(int32_t offset, int whence) { return Direct() ? iff::CfSeek(file_, offset, whence) : -1; }
int64_t awIffFile::Tell() const { return file_ ? file_->Tell() : 0; }
uint32_t awIffFile::GetFileSize() const { return file_ ? uint32_t(file_->FileSize()) : 0; }
int64_t awIffFile::Read(void* buffer, int64_t n) { return Direct() ? iff::CfRead(file_, buffer, n) : 0; }
int64_t awIffFile::ReadChunkData(void* buffer, int64_t n) {
    return Direct() ? iff::CfReadChunkData(file_, buffer, n) : 0;
}
int64_t awIffFile::Write(const void* bytes, int64_t n) { return Direct() ? iff::CfWrite(file_, bytes, n) : 0; }
int64_t awIffFile::WriteChunkData(const void* bytes, int64_t n) {
    if (Buffering()) return BufferWrite(bytes, n);
    return file_ ? iff::CfWriteChunkData(file_, bytes, n) : 0;
}

int awIffFile::GetChunk(awIffTag* tag, uint32_t* size) {
    if (!Direct()) return -1;
    int64_t s = 0;
    const int r = iff::CfGetChunk(file_, tag, &s);
    if (size) *size = uint32_t(uint64_t(s));
    return r;
}

int awIffFile::SkipChunk() { return Direct() ? iff::CfSkipChunk(file_) : -1; }
int awIffFile::BeginChunk(const awIffTag* tag) {
    if (!file_ || !tag) return -1;
    if (Buffering() && BufferTakesChunk(*tag)) return BufferBeginChunk(*tag, iff::kSizeUnknown);
    return iff::CfBeginChunk(Direct(), *tag, iff::kSizeUnknown);
}
int awIffFile::BeginChunk(const awIffTag* tag, uint32_t size) {
    if (!file_ || !tag) return -1;
    if (Buffering() && BufferTakesChunk(*tag)) return BufferBeginChunk(*tag, int64_t(size));
    return iff::CfBeginChunk(Direct(), *tag, int64_t(size));
}
int awIffFile::EndChunk() {
    if (Buffering()) return buffer_.chunk_open ? BufferFlushChunk() : 0;
    return file_ ? iff::CfEndChunk(file_) : -1;
}

void* awIffFile::ReadChunk(awIffTag* tag, uint32_t* size) {
    if (!Direct()) return nullptr;
    int64_t s = 0;
    void* p = iff::CfReadChunk(file_, tag, &s);
    if (p && size) *size = uint32_t(uint64_t(s));
    return p;
}

void* awIffFile::ReadChunkAlloc(awIffTag* tag, uint32_t* size) {
    if (!Direct()) return nullptr;
    int64_t s = 0;
    void* p = iff::CfReadChunkAlloc(file_, tag, &s);
    if (p && size) *size = uint32_t(uint64_t(s));
    return p;
}

int awIffFile::WriteChunk(const awIffTag* tag, uint32_t size, const void* data) {
    if (!file_ || !tag) return -1;
    if (Buffering() && BufferTakesChunk(*tag)) {
        if (int r = BufferBeginChunk(*tag, int64_t(size))) return r;
        if (WriteChunkData(data, int64_t(size)) != int64_t(size)) return iff::fileLibError;
        return EndChunk();
    }
    return iff::CfWriteChunk(Direct(), *tag, int64_t(size), data);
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
    if (!file_ || !tag) return -1;
    if (Buffering() && BufferTakesChunk(*tag)) {
        if (int r = BufferBeginChunk(*tag, int64_t(size) + 4)) return r;
        const uint8_t v[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24)};
        if (WriteChunkData(v, 4) != 4 || WriteChunkData(data, int64_t(size)) != int64_t(size)) return iff::fileLibError;
        return EndChunk();
    }
    return iff::CfWriteTypedChunk(Direct(), *tag, int64_t(size), data, type);
}

int awIffFile::OpenGroup(awIffTag* tag, awIffTag* type) { return Direct() ? iff::CfOpenGroup(file_, tag, type) : -1; }
int awIffFile::CloseGroup() { return Direct() ? iff::CfCloseGroup(file_) : -1; }
int awIffFile::BeginGroup(const awIffTag* tag, const awIffTag* type) {
    if (!file_ || !tag || !type) return -1;
    if (BufferTakesGroup(*tag, *type)) {
        // The header, the type and the group's padding.
        BufferReserve(size_t(HeaderLength() + 4 + 7));
        if (Buffering() || file_->Depth() == 0) {
            awIffBuffer::Level level;
            level.tag = *tag;
            level.type = *type;
            level.align = std::max(Buffering() ? buffer_.levels.back().align : 1, TagAlignment(*tag));
            buffer_.levels.push_back(std::move(level));
            iff::fileLibError = 0;
            return 0;
        }
    }
    return iff::CfBeginGroup(Direct(), *tag, *type);
}
int awIffFile::EndGroup() {
    if (Buffering()) return BufferFlushGroup();
    return file_ ? iff::CfEndGroup(file_) : -1;
}
int awIffFile::SkipGroup() { return Direct() ? iff::CfSkipGroup(file_) : -1; }
int64_t awIffFile::ReadLine(char* buffer, int64_t n) {
    return Direct() && iff::CfReadLine(file_, buffer, n) ? int64_t(std::strlen(buffer)) : 0;
}
int64_t awIffFile::WriteString(const char* text) {
    if (!text) text = "";
    if (Buffering() || !file_) return WriteChunkData(text, int64_t(std::strlen(text)) + 1);
    // Inside a chunk the text goes with its NUL, between chunks without.
    const int64_t before = file_->Tell();
    return iff::CfWriteString(file_, text) == 0 ? file_->Tell() - before : 0;
}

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
            // The callback's result goes on as the walk's (a top-level 8 ends
            // the walk as the end of the file does).
            r = c;
        } else if (r == iff::kEndOfGroup) {
            if (handler) {
                const int v = handler->Variant();
                if (v >= 1 && v <= 4) handler->Chunk(v, this, &kGEND, 0);
            } else if (chunk_callback) {
                chunk_callback(this, &kGEND, 0);
            }
            result = 1;
            break;
        } else if (r == iff::kIsGroup) {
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

// ---------------------------------------------------------------------------
// The group buffer

iff::ChunkFile* awIffFile::Direct() {
    if (Buffering()) BufferSpill();
    return file_;
}

int awIffFile::HeaderLength() const { return Width() == 4 ? 8 : 16; }

bool awIffFile::BufferTakesGroup(awIffTag tag, awIffTag type) const {
    if (!file_ || !file_->Writing() || (type & 0x80000000u) || TagAlignment(tag) == 0) return false;
    if (!Buffering()) {
        // A group at the top of the file, which only forms, cats and lists begin.
        return buffer_on_ && file_->Depth() == 0 && !InFamily(tag, 'P', 'R', 'O');
    }
    if (buffer_.chunk_open || file_->Depth() + int(buffer_.levels.size()) >= kMaxBufferedDepth) return false;
    // Property groups only directly inside a list.
    return !InFamily(tag, 'P', 'R', 'O') || IsList(buffer_.levels.back().tag);
}

bool awIffFile::BufferTakesChunk(awIffTag tag) const {
    static const awIffTag structural[] = {iff::MakeTag('G', 'E', 'N', 'D'), iff::MakeTag('P', 'A', 'T', 'H'),
                                          iff::MakeTag('I', 'N', 'C', 'L')};
    if (buffer_.chunk_open || AnyGroupFamily(tag)) return false;
    return std::find(std::begin(structural), std::end(structural), tag) == std::end(structural);
}

void awIffFile::BufferReserve(size_t n) {
    if (buffer_.kept + n > awIffBuffer::kLimit)
        BufferSpill();
    else
        buffer_.kept += n;
}

int awIffFile::BufferBeginChunk(awIffTag tag, int64_t size) {
    BufferReserve(size_t(HeaderLength() + 7));
    if (!Buffering()) return iff::CfBeginChunk(file_, tag, size < 0 ? iff::kSizeUnknown : size);
    buffer_.chunk_open = true;
    buffer_.chunk_tag = tag;
    buffer_.chunk_declared = size < 0 ? -1 : size;
    buffer_.chunk_data.clear();
    iff::fileLibError = 0;
    return 0;
}

int64_t awIffFile::BufferWrite(const void* bytes, int64_t n) {
    if (!Buffering()) return file_ ? iff::CfWriteChunkData(file_, bytes, n) : 0;
    if (n <= 0) return 0;
    awIffBuffer& b = buffer_;
    if (b.chunk_open && b.chunk_declared >= 0 && n > b.chunk_declared - int64_t(b.chunk_data.size())) {
        iff::fileLibError = iff::kDoesNotFit;
        return 0;
    }
    BufferReserve(size_t(n));
    if (!Buffering()) return iff::CfWriteChunkData(file_, bytes, n);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Bytes outside a chunk stand in the group as they are, as the file
    // would take them.
    std::vector<uint8_t>& to = b.chunk_open ? b.chunk_data : b.levels.back().content;
    to.insert(to.end(), p, p + n);
    return n;
}

void awIffFile::PutHeader(std::vector<uint8_t>& out, awIffTag tag, uint64_t size) const {
    PutBE32(out, tag);
    if (Width() == 4) {
        PutBE32(out, uint32_t(size));
    } else {
        PutBE32(out, 0);
        PutBE32(out, uint32_t(size >> 32));
        PutBE32(out, uint32_t(size));
    }
}

int awIffFile::BufferFlushChunk() {
    awIffBuffer& b = buffer_;
    if (!Buffering() || !b.chunk_open) return Buffering() ? 0 : (file_ ? iff::CfEndChunk(file_) : -1);
    b.chunk_open = false;
    const int64_t size = int64_t(b.chunk_data.size());
    if (b.chunk_declared >= 0 && size != b.chunk_declared) {
        b.chunk_data.clear();
        return iff::fileLibError = iff::kBadSize;
    }
    std::vector<uint8_t>& out = b.levels.back().content;
    PutHeader(out, b.chunk_tag, uint64_t(size));
    out.insert(out.end(), b.chunk_data.begin(), b.chunk_data.end());
    out.resize(out.size() + size_t(RoundUp(size, b.levels.back().align) - size), 0);
    b.chunk_data.clear();
    return iff::fileLibError = 0;
}

int awIffFile::BufferFlushGroup() {
    if (!Buffering()) return file_ ? iff::CfEndGroup(file_) : -1;
    if (buffer_.chunk_open)
        if (int r = BufferFlushChunk()) return r;
    awIffBuffer::Level level = std::move(buffer_.levels.back());
    buffer_.levels.pop_back();
    const int64_t size = 4 + int64_t(level.content.size());
    if (Buffering()) {
        std::vector<uint8_t>& out = buffer_.levels.back().content;
        PutHeader(out, level.tag, uint64_t(size));
        PutBE32(out, level.type);
        out.insert(out.end(), level.content.begin(), level.content.end());
        // Groups of the 8-byte width are not padded.
        if (Width() == 4) out.resize(out.size() + size_t(RoundUp(size, level.align) - size), 0);
        return iff::fileLibError = 0;
    }
    // The outermost group goes to the file in one piece, its size known.
    buffer_.kept = 0;
    if (int r = iff::CfBeginChunk(file_, level.tag, size)) return r;
    std::vector<uint8_t> type;
    PutBE32(type, level.type);
    if (iff::CfWriteChunkData(file_, type.data(), 4) != 4) return iff::fileLibError;
    const int64_t n = int64_t(level.content.size());
    if (n > 0 && iff::CfWriteChunkData(file_, level.content.data(), n) != n) return iff::fileLibError;
    return iff::CfEndChunk(file_);
}

int awIffFile::BufferSpill() {
    awIffBuffer kept = std::move(buffer_);
    buffer_ = awIffBuffer();
    int result = 0;
    for (const awIffBuffer::Level& level : kept.levels) {
        if ((result = iff::CfBeginGroup(file_, level.tag, level.type)) != 0) return result;
        const int64_t n = int64_t(level.content.size());
        if (n > 0 && iff::CfWriteChunkData(file_, level.content.data(), n) != n) return iff::fileLibError;
    }
    if (kept.chunk_open) {
        if ((result = iff::CfBeginChunk(file_, kept.chunk_tag,
                                        kept.chunk_declared < 0 ? iff::kSizeUnknown : kept.chunk_declared)) != 0)
            return result;
        const int64_t n = int64_t(kept.chunk_data.size());
        if (n > 0 && iff::CfWriteChunkData(file_, kept.chunk_data.data(), n) != n) return iff::fileLibError;
    }
    return 0;
}

awIffFile4::~awIffFile4() = default;
awIffFile8::~awIffFile8() = default;

const awIffTag* awIffFile4::GetGroupTag(int kind) const { return kind == 1 ? &kCat4 : kind == 2 ? &kList4 : &kForm4; }
const awIffTag* awIffFile8::GetGroupTag(int kind) const { return kind == 1 ? &kCat8 : kind == 2 ? &kList8 : &kForm8; }
