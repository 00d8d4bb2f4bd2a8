#include "fbxsdk/fileio/fbxioblock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <type_traits>

#include "fbxsdk/fileio/fbxbase64.h"
#include "fbxsdk/fileio/fbxfile.h"

namespace fbxsdk {

namespace {
template <class T> T Load(const uint8_t* p, bool swap) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if (swap) {
        uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        for (size_t i = 0; i < sizeof v / 2; i++) std::swap(b[i], b[sizeof v - 1 - i]);
        std::memcpy(&v, b, sizeof v);
    }
    return v;
}
void SwapInPlace(uint8_t* p, int64_t count, int size) {
    if (size < 2) return;
    for (int64_t i = 0; i < count; i++)
        for (int j = 0; j < size / 2; j++) std::swap(p[i * size + j], p[i * size + size - 1 - j]);
}
}  // namespace

int64_t FbxBinaryValueSize(const uint8_t* p, int64_t left, bool swap) {
    if (left < 1) return -1;
    int64_t size;
    switch (p[0]) {
    case 'C': case 'Z': size = 2; break;
    case 'Y': size = 3; break;
    case 'I': case 'F': size = 5; break;
    case 'D': case 'L': size = 9; break;
    case 'S': case 'R':
        if (left < 5) return -1;
        size = 5 + (int64_t)Load<uint32_t>(p + 1, swap);
        break;
    case 'b': case 'c': case 'd': case 'f': case 'h': case 'i': case 'l': {
        if (left < 13) return -1;
        int64_t stored = Load<uint32_t>(p + 9, swap);
        if (p[6] || p[7] || p[8]) stored |= (int64_t)(p[6] | p[7] << 8 | p[8] << 16) << 32;
        size = 13 + stored;
        break;
    }
    default: return -1;
    }
    return size <= left ? size : -1;
}

// ---------------------------------------------------------------------------
// FbxIOValueStore

FbxIOValueStore::~FbxIOValueStore() {
    if (owns_) FbxFree(const_cast<uint8_t*>(list_));
}

bool FbxIOValueStore::SetBinaryValues(int count, int length, const uint8_t* list, bool swap, bool owns) {
    if (count < 0 || length < 0 || !list) {
        if (owns) FbxFree(const_cast<uint8_t*>(list));
        return false;
    }
    // Every value takes two bytes at least (its type code and a byte): a
    // count beyond that is a damaged record, refused before any table is made.
    if ((int64_t)count * 2 > (int64_t)length) {
        if (owns) FbxFree(const_cast<uint8_t*>(list));
        return false;
    }
    offsets_.clear();
    if (count > 1 && (count > 8 || length >= 256)) offsets_.resize((size_t)count);
    list_ = list;
    count_ = count;
    owns_ = owns;
    length_ = length;
    int64_t p = 0;
    for (int i = 0; i < count; i++) {
        if (p < 0 || p >= length) return false;
        if (i >= 1) {
            if (!offsets_.empty()) offsets_[i] = (int32_t)(p + 1);
            else small_offsets_[i] = (uint8_t)(p + 1);
        }
        const int64_t size = FbxBinaryValueSize(list + p, length - p, swap);
        if (size < 0) return false;
        p += size;
    }
    return true;
}

int FbxIOValueStore::GetValueOffset(int i) const {
    if (i < 0 || i >= count_) return -1;
    if (i == 0) return 1;
    return offsets_.empty() ? small_offsets_[i] : offsets_[i];
}

void FbxIOValueStore::AddAsciiValue(const char* text, size_t length) {
    if (list_) return;
    tokens_.emplace_back(text, length);
}

uint8_t* FbxIOValueStore::Scratch(size_t bytes) {
    // The value read before is given up: its room serves the next one (a
    // larger one takes new room, without copying the old value over).
    if (bytes > scratch_.capacity()) std::vector<uint8_t>().swap(scratch_);
    scratch_.resize(bytes ? bytes : 1);
    return scratch_.data();
}

// ---------------------------------------------------------------------------
// FbxIOFieldInstance reads

const uint8_t* FbxIOFieldInstance::Payload(int i) const {
    const int off = store.GetValueOffset(i);
    return off < 0 ? nullptr : store.GetList() + off;
}

char FbxIOFieldInstance::GetValueType(int i) const {
    if (store.IsBinary()) {
        const int off = store.GetValueOffset(i);
        return off < 0 ? 'S' : (char)store.GetList()[off - 1];
    }
    const char* t = store.GetToken(i);
    return t && t[0] == '*' ? 'a' : 'S';
}

namespace {
// The bytes of value i's payload that lie inside the list.
bool PayloadFits(const FbxIOValueStore& s, int i, int bytes) {
    const int off = s.GetValueOffset(i);
    return off >= 0 && (int64_t)off + bytes <= s.GetListLength();
}
// Spellings of a number that no plain decimal number has: a sign and
// "nan" or "inf", or a hexadecimal number.
bool OddSpelling(const char* t) {
    if (*t == '+' || *t == '-') t++;
    if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return true;
    return strncasecmp(t, "nan", 3) == 0 || strncasecmp(t, "inf", 3) == 0;
}
// A whole number of the text layout within [lo, hi]; any other saturates
// at hi, below lo as well as above hi.
long long AsciiSigned(const char* t, long long lo, long long hi) {
    if (!t) return 0;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t, &end, 10);
    if (errno == ERANGE || v < lo || v > hi) return hi;
    return v;
}
}  // namespace

char FbxIOFieldInstance::GetChar(int i, bool) const {
    if (store.IsBinary()) {
        const int off = store.GetValueOffset(i);
        if (off < 0 || store.GetList()[off - 1] != 'C' || !PayloadFits(store, i, 1)) return 0;
        return (char)store.GetList()[off];
    }
    const char* t = store.GetToken(i);
    return t ? t[0] : 0;
}
uint8_t FbxIOFieldInstance::GetByte(int i, bool) const {
    if (store.IsBinary()) return PayloadFits(store, i, 1) ? *Payload(i) : 0;
    const char* t = store.GetToken(i);
    return t ? (uint8_t)std::strtol(t, nullptr, 10) : 0;
}
int16_t FbxIOFieldInstance::GetShort(int i, bool swap) const {
    if (store.IsBinary()) return PayloadFits(store, i, 2) ? Load<int16_t>(Payload(i), swap) : 0;
    NoteSpelling(store.GetToken(i));
    return (int16_t)AsciiSigned(store.GetToken(i), -32767, 32767);
}
int32_t FbxIOFieldInstance::GetInt(int i, bool swap) const {
    if (store.IsBinary()) return PayloadFits(store, i, 4) ? Load<int32_t>(Payload(i), swap) : 0;
    NoteSpelling(store.GetToken(i));
    return (int32_t)AsciiSigned(store.GetToken(i), -2147483647LL, 2147483647LL);
}
void FbxIOFieldInstance::NoteSpelling(const char* t, double v) const {
    if (t && (OddSpelling(t) || std::isinf(v))) store.odd_number = true;
}
uint32_t FbxIOFieldInstance::GetUInt(int i, bool swap) const {
    if (store.IsBinary()) return PayloadFits(store, i, 4) ? Load<uint32_t>(Payload(i), swap) : 0;
    const char* t = store.GetToken(i);
    if (!t) return 0;
    errno = 0;
    const unsigned long long v = std::strtoull(t, nullptr, 10);
    return errno == ERANGE || v > 4294967295ULL ? 4294967295U : (uint32_t)v;
}
int64_t FbxIOFieldInstance::GetLong(int i, bool swap) const {
    if (store.IsBinary()) return PayloadFits(store, i, 8) ? Load<int64_t>(Payload(i), swap) : 0;
    const char* t = store.GetToken(i);
    if (!t) return 0;
    NoteSpelling(t);
    errno = 0;
    const long long v = std::strtoll(t, nullptr, 10);
    // Out of range either way, and the smallest value, saturate at the largest.
    if (errno == ERANGE || v == LLONG_MIN) return LLONG_MAX;
    return v;
}
uint64_t FbxIOFieldInstance::GetULong(int i, bool swap) const {
    if (store.IsBinary()) return PayloadFits(store, i, 8) ? Load<uint64_t>(Payload(i), swap) : 0;
    const char* t = store.GetToken(i);
    return t ? std::strtoull(t, nullptr, 10) : 0;
}

// A binary integer read as a real, as its ASCII spelling reads: a writer
// may store a whole-numbered real property as 'I', 'L' or 'Y'.
bool FbxIOFieldInstance::BinaryIntegerAsReal(uint8_t code, int i, bool swap, double& v) const {
    if (code == 'I' && PayloadFits(store, i, 4))
        v = Load<int32_t>(Payload(i), swap);
    else if (code == 'L' && PayloadFits(store, i, 8))
        v = (double)Load<int64_t>(Payload(i), swap);
    else if (code == 'Y' && PayloadFits(store, i, 2))
        v = Load<int16_t>(Payload(i), swap);
    else
        return false;
    return true;
}

double FbxIOFieldInstance::GetDouble(int i, bool swap) const {
    double v = 0;
    if (store.IsBinary()) {
        const int off = store.GetValueOffset(i);
        if (off < 0) return 0;
        const uint8_t code = store.GetList()[off - 1];
        if (code == 'D' && PayloadFits(store, i, 8)) v = Load<double>(Payload(i), swap);
        else if (code == 'F' && PayloadFits(store, i, 4)) v = Load<float>(Payload(i), swap);
        else if (!BinaryIntegerAsReal(code, i, swap, v))
            return 0;
    } else {
        const char* t = store.GetToken(i);
        if (!t) return 0;
        v = std::strtod(t, nullptr);
        NoteSpelling(t, v);
    }
    if (v != 0 && std::isfinite(v) && std::logb(v) < -1021) return 0;
    return v;
}
float FbxIOFieldInstance::GetFloat(int i, bool swap) const {
    double d = 0;
    if (store.IsBinary()) {
        const int off = store.GetValueOffset(i);
        if (off < 0) return 0;
        const uint8_t code = store.GetList()[off - 1];
        if (code == 'D' && PayloadFits(store, i, 8)) d = Load<double>(Payload(i), swap);
        else if (code == 'F' && PayloadFits(store, i, 4)) d = Load<float>(Payload(i), swap);
        else if (!BinaryIntegerAsReal(code, i, swap, d))
            return 0;
    } else {
        const char* t = store.GetToken(i);
        if (!t) return 0;
        d = std::strtod(t, nullptr);
        NoteSpelling(t, d);
    }
    const float f = (float)d;
    if (f != 0 && std::isfinite(f) && std::logb(f) < -125) return 0;
    return f;
}

const char* FbxIOFieldInstance::GetString(int i, bool swap) {
    if (!store.IsBinary()) {
        const char* t = store.GetToken(i);
        return t ? t : "";
    }
    const int off = store.GetValueOffset(i);
    if (off < 0 || store.GetList()[off - 1] != 'S' || !PayloadFits(store, i, 4)) return "";
    int64_t len = Load<uint32_t>(Payload(i), swap);
    if (len <= 0) return "";
    const int64_t room = store.GetListLength() - (off + 4);
    if (len > room) len = room < 0 ? 0 : room;
    const char* text = (const char*)Payload(i) + 4;
    if (!std::memchr(text, 0, (size_t)len)) {
        // No name-and-class pair: the text as it is.
        uint8_t* out = store.Scratch((size_t)len + 1);
        std::memcpy(out, text, (size_t)len);
        out[len] = 0;
        return (const char*)out;
    }
    std::string s(text, (size_t)len);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos && nul + 1 < s.size() && (uint8_t)s[nul + 1] == 0x01)
        s = s.substr(nul + 2) + "::" + s.substr(0, nul);
    uint8_t* out = store.Scratch(s.size() + 1);
    std::memcpy(out, s.c_str(), s.size() + 1);
    return (const char*)out;
}

const uint8_t* FbxIOFieldInstance::GetBlob(int i, bool swap, int& size, bool& complete) {
    size = 0;
    complete = false;
    if (!store.IsBinary()) {
        const char* t = store.GetToken(i);
        if (!t) return nullptr;
        const int len = (int)std::strlen(t);
        std::vector<uint8_t> tmp((size_t)len + 1);
        const int n = FbxBase64Decode(t, len, tmp.data(), len + 1);
        if (n < 1) return nullptr;
        uint8_t* out = store.Scratch((size_t)n);
        std::memcpy(out, tmp.data(), (size_t)n);
        size = n;
        complete = true;
        return out;
    }
    if (!PayloadFits(store, i, 4)) return nullptr;
    const int64_t len = Load<uint32_t>(Payload(i), swap);
    if (len <= 0) return nullptr;
    const int64_t room = store.GetListLength() - (store.GetValueOffset(i) + 4);
    size = (int)(len < room ? len : room);
    complete = room >= len;
    return Payload(i) + 4;
}

int64_t FbxArrayInflatedBound(int64_t file_size) {
    constexpr int64_t kFloor = 16 << 20, kRatio = 64;
    if (file_size <= 0) return INT64_MAX;
    return file_size > INT64_MAX / kRatio ? INT64_MAX : std::max(kFloor, file_size * kRatio);
}

bool FbxIOFieldInstance::TakeFromBudget(FbxIOArrayBudget* budget, int i, int64_t bytes, int64_t inflated_bound) {
    if (!budget) return true;
    const std::pair<int64_t, int> key(record_end ? record_end : -store.sub_block_position, i);
    if (budget->counted.count(key)) return true;
    auto refuse = [&](int64_t before, int64_t bound, int which) {
        store.oversized_array_bytes = bytes;
        store.oversized_array_bound = bound;
        store.oversized_array_before = before;
        store.oversized_array_together = which;
        return false;
    };
    const bool inflated = inflated_bound > 0;
    if (inflated && bytes > inflated_bound - budget->inflated)
        return refuse(budget->inflated, inflated_bound, FbxIOArrayBudget::eInflated);
    if (bytes > FbxIOArrayBudget::kHeldBound - budget->held)
        return refuse(budget->held, FbxIOArrayBudget::kHeldBound, FbxIOArrayBudget::eHeld);
    if (inflated) budget->inflated += bytes;
    budget->held += bytes;
    budget->counted.insert(key);
    return true;
}

int64_t FbxIOFieldInstance::BinaryArray(int i, bool swap, int element_size, int64_t& count, const FbxIOBlock* block,
                                        FbxIOArrayBudget* budget) {
    count = 0;
    // The element size the value's own type code gives (0: not an array);
    // asked for another size, the value is of another type, not damaged.
    const int at = store.GetValueOffset(i);
    const uint8_t code = at > 0 ? store.GetList()[at - 1] : 0;
    const int own = code == 'b' || code == 'c'   ? 1
                    : code == 'i' || code == 'f' ? 4
                    : code == 'd' || code == 'l' ? 8
                                                 : 0;
    auto damaged = [&]() -> int64_t {
        if (own) store.damaged_array = true;
        return -1;
    };
    if (!PayloadFits(store, i, 12)) return damaged();
    const uint8_t* p = Payload(i);
    const uint8_t encoding = p[4];
    if (encoding > 1) return damaged();
    const int32_t n = Load<int32_t>(p, swap);
    if (n < 0) return damaged();
    int64_t stored = Load<uint32_t>(p + 8, swap);
    if (p[5] || p[6] || p[7]) stored |= (int64_t)(p[5] | p[6] << 8 | p[7] << 16) << 32;
    if (!(stored < (int64_t)store.GetListLength() - 12)) return damaged();
    const int64_t bytes = (int64_t)n * element_size;
    if (encoding == 1) {
        // zlib inflates at most about a thousand times its input: a count
        // beyond that cannot be filled and is refused before allocating.
        if (bytes > stored * 1100 + 4096) return element_size == own ? damaged() : -1;
        // Nor may it hold more than its file could: judged by the count it
        // declares, before any room is taken for it.
        const int64_t bound = FbxArrayInflatedBound(block ? block->GetFileSize() : 0);
        if (bytes > bound) {
            if (element_size != own) return -1;
            store.oversized_array_bytes = bytes;
            store.oversized_array_bound = bound;
            return damaged();
        }
        // Nor may the file's arrays together.
        if (element_size == own && !TakeFromBudget(budget, i, bytes, bound)) return damaged();
        uint8_t* out = store.Scratch((size_t)bytes);
        FbxArrayCompressor c;
        FbxCompressorMemorySink sink(out, bytes);
        const int64_t consumed = c.Decompress(sink, p + 12, stored);
        if (consumed != stored || sink.GetWritten() != bytes) return element_size == own ? damaged() : -1;
    } else {
        if (own && stored != (int64_t)n * own) return damaged();
        if (n == 0 || stored != bytes) return -1;
        if (!TakeFromBudget(budget, i, bytes, 0)) return damaged();
        uint8_t* out = store.Scratch((size_t)bytes);
        std::memcpy(out, p + 12, (size_t)bytes);
    }
    if (swap) SwapInPlace(store.ScratchData(), n, element_size);
    count = n;
    return bytes;
}

template <class T> FbxIOArray<T> FbxIOFieldInstance::AsciiArray(int i, FbxIOBlock* block, FbxIOArrayBudget* budget) {
    FbxIOArray<T> r;
    const char* t = store.GetToken(i);
    int n = 0;
    if (!t || std::sscanf(t, "*%d", &n) != 1 || n <= 0 || !block) return r;
    // From here on the array says how many values it holds: a list that
    // does not hold them, or a count no list could, is a damaged array.
    auto damaged = [&]() {
        store.damaged_array = true;
        return r;
    };
    // The elements' bytes must stay within a signed 32-bit count.
    if ((int64_t)n * (int64_t)sizeof(T) > (int64_t)INT32_MAX) return damaged();
    if (store.sub_block_position <= 0) return damaged();
    FbxIOBlock tmp(block->GetLayer(), store.sub_block_position, false, false, block->GetHeaderWidth());
    if (!tmp.Parse() || tmp.GetFieldCount() != 1) return damaged();
    FbxIOField* f = tmp.GetField(0);
    if (f->GetInstanceCount() != 1) return damaged();
    FbxIOFieldInstance* inst = f->GetInstance(0);
    if (inst->GetValueCount() != n) return damaged();
    if (!TakeFromBudget(budget, i, (int64_t)n * (int64_t)sizeof(T), 0)) return damaged();
    T* out = (T*)store.Scratch((size_t)n * sizeof(T));
    // Each element as the scalar read of its type converts its text.
    for (int k = 0; k < n; k++) {
        if constexpr (std::is_same_v<T, bool>)
            out[k] = inst->GetLong(k) != 0;
        else if constexpr (std::is_same_v<T, uint8_t>)
            out[k] = inst->GetByte(k);
        else if constexpr (std::is_same_v<T, int32_t>)
            out[k] = inst->GetInt(k);
        else if constexpr (std::is_same_v<T, uint32_t>)
            out[k] = inst->GetUInt(k);
        else if constexpr (std::is_same_v<T, int64_t>)
            out[k] = inst->GetLong(k);
        else if constexpr (std::is_same_v<T, float>)
            out[k] = inst->GetFloat(k);
        else
            out[k] = inst->GetDouble(k);
    }
    if (inst->store.odd_number) store.odd_number = true;
    r.count = n;
    r.data = out;
    return r;
}

#define FBX_ARRAY_READ(Name, T)                                                                             \
    FbxIOArray<T> FbxIOFieldInstance::Name(int i, bool swap, FbxIOBlock* block, FbxIOArrayBudget* budget) { \
        if (!store.IsBinary()) return AsciiArray<T>(i, block, budget);                                      \
        FbxIOArray<T> r;                                                                                    \
        int64_t count = 0;                                                                                  \
        if (BinaryArray(i, swap, (int)sizeof(T), count, block, budget) < 0) return r;                       \
        r.count = (int)count;                                                                               \
        r.data = (const T*)store.ScratchData();                                                             \
        return r;                                                                                           \
    }
FBX_ARRAY_READ(GetBoolArray, bool)
FBX_ARRAY_READ(GetByteArray, uint8_t)
FBX_ARRAY_READ(GetIntArray, int32_t)
FBX_ARRAY_READ(GetUIntArray, uint32_t)
FBX_ARRAY_READ(GetFloatArray, float)
FBX_ARRAY_READ(GetDoubleArray, double)
FBX_ARRAY_READ(GetLongArray, int64_t)
#undef FBX_ARRAY_READ

// ---------------------------------------------------------------------------
// FbxIOField

FbxIOField::~FbxIOField() {
    for (FbxIOFieldInstance* i : instances_) delete i;
}
int FbxIOField::AddInstance() {
    instances_.push_back(new FbxIOFieldInstance());
    last_ = (int)instances_.size() - 1;
    return last_;
}

// ---------------------------------------------------------------------------
// FbxIOBlock

FbxIOBlock::FbxIOBlock(FbxFileLayer* layer, int64_t start, bool binary, bool swap, int header_width,
                       FbxIOBlock* parent_buffer)
    : layer_(layer), start_(start), binary_(binary), swap_(swap), width_(header_width) {
    if (binary && parent_buffer && parent_buffer->buffer_) {
        buffer_ = parent_buffer->buffer_ + parent_buffer->buf_pos_;
        buf_cap_ = parent_buffer->buf_cap_ - parent_buffer->buf_pos_;
        owns_buffer_ = false;
    }
}

FbxIOBlock::~FbxIOBlock() {
    delete child_;
    // Instances first: their value lists may lie in this block's buffer.
    for (FbxIOField* f : order_) delete f;
    if (owns_buffer_) FbxFree(buffer_);
}

namespace {

// The first of the fields (sorted by name without regard to case) whose
// name is not before `name`.
std::vector<FbxIOField*>::const_iterator LowerBound(const std::vector<FbxIOField*>& fields, const char* name) {
    return std::lower_bound(fields.begin(), fields.end(), name,
                            [](const FbxIOField* f, const char* n) { return strcasecmp(f->GetName(), n) < 0; });
}

}  // namespace

FbxIOField* FbxIOBlock::FindField(const char* name, int* index) const {
    if (index) *index = -1;
    if (!name) return nullptr;
    const auto it = LowerBound(order_, name);
    if (it == order_.end() || strcasecmp((*it)->GetName(), name) != 0) return nullptr;
    if (index) *index = (int)(it - order_.begin());
    return *it;
}

FbxIOField* FbxIOBlock::GetField(int index) const {
    return index >= 0 && index < (int)order_.size() ? order_[index] : nullptr;
}

FbxIOField* FbxIOBlock::FindOrAddField(const char* name) {
    if (!name) return nullptr;
    // Records mostly repeat the name of the one before.
    FbxIOField* f = records_.empty() ? nullptr : records_.back().first;
    if (!f || strcasecmp(f->GetName(), name) != 0) {
        const auto at = LowerBound(order_, name);
        if (at != order_.end() && strcasecmp((*at)->GetName(), name) == 0) {
            f = *at;
        } else {
            f = new FbxIOField();
            f->SetName(name);
            order_.insert(at, f);
        }
    }
    const int i = f->AddInstance();
    f->GetInstance(i)->ordinal = (int)records_.size();
    records_.emplace_back(f, i);
    return f;
}

FbxIOFieldInstance* FbxIOBlock::GetRecord(int i, const char** name) const {
    if (i < 0 || i >= (int)records_.size()) return nullptr;
    if (name) *name = records_[i].first->GetName();
    return records_[i].first->GetInstance(records_[i].second);
}

FbxIOBlock* FbxIOBlock::OpenChild(int64_t position, int64_t end_limit) {
    delete child_;
    child_ = new FbxIOBlock(layer_, position, binary_, swap_, width_, this);
    child_->end_limit_ = end_limit;
    child_->parent_ = this;
    return child_;
}

void FbxIOBlock::CloseChild() {
    delete child_;
    child_ = nullptr;
}

int FbxIOBlock::Rewind() {
    CloseChild();
    current_ = 0;
    for (FbxIOField* f : order_) f->Rewind();
    return GetFieldCount();
}

bool FbxIOBlock::Parse() {
    if (!binary_) return ParseAscii();
    if (width_ == eHeader32) return ParseBinary32();
    if (width_ == eHeader64) return ParseBinary64();
    return false;
}

bool FbxIOBlock::ParseBinary(bool wide) {
    if (!layer_ || !layer_->IsOpen()) return true;
    const int iw = wide ? 8 : 4;
    auto read_int = [&](uint64_t& out) {
        uint8_t b[8];
        if (layer_->Read(b, (size_t)iw) != (size_t)iw) return false;
        out = wide ? Load<uint64_t>(b, swap_) : Load<uint32_t>(b, swap_);
        return true;
    };
    layer_->Seek(start_, FbxFile::eBegin);
    const int64_t size = layer_->GetSize();
    file_size_ = size > 0 ? size : 0;
    // Measuring pass: the level ends at its null record.
    int64_t pos = start_, length = -1, lists = 0;
    refused_list_bytes_ = 0;
    null_terminated_ = true;
    for (;;) {
        if (end_limit_ > 0 && pos >= end_limit_) {
            // The list fills its record without a null record.
            if (pos > end_limit_) return false;
            length = pos - start_ + 1;
            null_terminated_ = false;
            break;
        }
        layer_->Seek(pos, FbxFile::eBegin);
        uint64_t end;
        if (!read_int(end)) return false;
        if (end == 0) {
            length = pos - start_ + 1;
            break;
        }
        if ((int64_t)end <= pos || (int64_t)end < 0 || (size > 0 && (int64_t)end >= size)) return false;
        if (end_limit_ > 0 && (int64_t)end > end_limit_) return false;
        // The value lists the level will hold, judged before any is read.
        uint8_t counts[16];
        if (layer_->Read(counts, (size_t)(2 * iw)) == (size_t)(2 * iw)) {
            const uint64_t values = wide ? Load<uint64_t>(counts, swap_) : Load<uint32_t>(counts, swap_);
            const uint64_t list = wide ? Load<uint64_t>(counts + 8, swap_) : Load<uint32_t>(counts + 4, swap_);
            if (values != 0 && list <= (uint64_t)INT32_MAX) lists += (int64_t)list;
            if (lists > kLevelListsBound) {
                refused_list_bytes_ = lists;
                return false;
            }
        }
        pos = (int64_t)end;
    }
    bool shared = false;
    if (length <= kSharedBufferLimit) {
        if ((buf_cap_ > 0 && buf_cap_ < length) || length < 0) return false;
        if (owns_buffer_ && length > 0) {
            FbxFree(buffer_);
            buffer_ = nullptr;
            try {
                buffer_ = (uint8_t*)FbxMalloc((size_t)length);
            } catch (const std::bad_alloc&) {
                buffer_ = nullptr;
            }
        }
        if (buffer_) {
            // A child keeps to its own level's slice of its parent's buffer.
            buf_cap_ = length;
            buf_pos_ = 0;
            buf_used_ = 0;
            shared = true;
        }
    }
    const int64_t limit = wide ? INT64_MAX : 0xFFFFFFFFLL;
    layer_->Seek(start_, FbxFile::eBegin);
    int64_t prev_end = 0, record = start_;
    for (;;) {
        if (!null_terminated_ && record >= end_limit_) {
            end_ = record;
            return true;
        }
        // The record's head (end, value count, list length, name length) in one read.
        uint8_t head[25];
        const size_t head_size = (size_t)(3 * iw + 1);
        if (layer_->Read(head, head_size) != head_size) return false;
        const uint64_t end = wide ? Load<uint64_t>(head, swap_) : Load<uint32_t>(head, swap_);
        const uint64_t nprops = wide ? Load<uint64_t>(head + 8, swap_) : Load<uint32_t>(head + 4, swap_);
        const uint64_t list_len = wide ? Load<uint64_t>(head + 16, swap_) : Load<uint32_t>(head + 8, swap_);
        const uint8_t name_len = head[3 * iw];
        if (end == 0) {
            end_ = record + 3 * iw + 1;
            return true;
        }
        if ((int64_t)end <= prev_end || (int64_t)end < 0) return false;
        char name[256];
        if (name_len && layer_->Read(name, name_len) != name_len) return false;
        name[name_len] = 0;
        FbxIOField* field = FindOrAddField(name);
        FbxIOFieldInstance* inst = field->GetLastInstance();
        const int64_t values_start = record + 3 * iw + 1 + name_len;
        // A value list that runs past its record's end is corrupt.
        if ((int64_t)list_len < 0 || values_start + (int64_t)list_len > (int64_t)end) return false;
        if (nprops != 0) {
            if (nprops > INT32_MAX || list_len > INT32_MAX) return false;
            uint8_t* dest;
            bool owned;
            if (shared) {
                const int64_t next = buf_pos_ + (int64_t)list_len;
                if (next >= limit || next >= buf_cap_) return false;
                dest = buffer_ + buf_pos_;
                buf_pos_ = next;
                buf_used_ = next;
                owned = false;
            } else {
                try {
                    dest = (uint8_t*)FbxMalloc((size_t)list_len);
                } catch (const std::bad_alloc&) {
                    return false;
                }
                owned = true;
            }
            if (layer_->Read(dest, (size_t)list_len) != (size_t)list_len) {
                if (owned) FbxFree(dest);
                return false;
            }
            if (!inst->store.SetBinaryValues((int)nprops, (int)list_len, dest, swap_, owned)) return false;
        }
        if (values_start + (int64_t)list_len < (int64_t)end) inst->SetSubBlockPosition(values_start + (int64_t)list_len);
        inst->record_end = (int64_t)end;
        prev_end = (int64_t)end;
        record = (int64_t)end;
        layer_->Seek(record, FbxFile::eBegin);
    }
}

size_t FbxUnescapeAscii(char* text, size_t length) {
    size_t o = 0;
    for (size_t i = 0; i < length;) {
        if (text[i] == '&') {
            if (length - i >= 6 && std::memcmp(text + i, "&quot;", 6) == 0) {
                text[o++] = '"';
                i += 6;
                continue;
            }
            if (length - i >= 4 && std::memcmp(text + i, "&lf;", 4) == 0) {
                text[o++] = '\n';
                i += 4;
                continue;
            }
            if (length - i >= 4 && std::memcmp(text + i, "&cr;", 4) == 0) {
                text[o++] = '\r';
                i += 4;
                continue;
            }
        }
        text[o++] = text[i++];
    }
    if (o < length) text[o] = 0;
    return o;
}

bool FbxIOBlock::ReadLines() {
    if (end_of_level_ || eof_ || text_pos_ < text_.size()) return false;
    text_.clear();
    text_pos_ = 0;
    while (text_.empty()) {
        // One whole line, read in pieces of at most 6,144 bytes.
        const int64_t line_pos = layer_->Tell();
        std::string line;
        char piece[6144];
        for (;;) {
            const int64_t piece_pos = layer_->Tell();
            if (!layer_->ReadString(piece, sizeof piece, false)) break;
            // The bytes read, a zero byte among them: the markers below name
            // file positions, so the line must keep every byte it spans.
            const int64_t read = layer_->Tell() - piece_pos;
            line.append(piece, read > 0 && read < (int64_t)sizeof piece ? (size_t)read : std::strlen(piece));
            if (!line.empty() && line.back() == '\n') break;
        }
        if (line.empty()) {
            eof_ = true;
            return false;
        }
        size_t skip = 0;
        while (skip < line.size() && (line[skip] == ' ' || line[skip] == '\t' || line[skip] == '\r' || line[skip] == '\n'))
            skip++;
        if (skip == line.size() || line[skip] == ';') continue;
        if (skip > 0) text_ += ' ';
        // Only this parser writes nested-list markers: an '@' of the text
        // outside quotes would pose as one and is taken as a blank.
        for (size_t i = skip, quoted = 0; i < line.size(); i++) {
            if (line[i] == '"') quoted ^= 1;
            else if (line[i] == '@' && !quoted) line[i] = ' ';
        }
        // Quoted ranges hide braces.
        bool in_quote = false;
        size_t seg = skip;
        int& depth = ascii_depth_;
        for (size_t i = skip; i < line.size(); i++) {
            const char c = line[i];
            if (c == '"') in_quote = !in_quote;
            if (in_quote) continue;
            if (c == '{') {
                if (depth == 0) {
                    text_.append(line, seg, i - seg);
                    char marker[40];
                    std::snprintf(marker, sizeof marker, " %lld@", (long long)(line_pos + (int64_t)i + 1));
                    text_ += marker;
                }
                depth++;
                seg = i + 1;
            } else if (c == '}') {
                if (depth == 0) {
                    text_.append(line, seg, i - seg);
                    end_of_level_ = true;
                    return !text_.empty();
                }
                depth--;
                seg = i + 1;
            }
        }
        if (depth == 0 && seg < line.size()) text_.append(line, seg, std::string::npos);
        if (text_ == " ") text_.clear();
    }
    return true;
}

bool FbxIOBlock::FindColonAfter(const char* p, const char** after) const {
    for (; *p; p++) {
        const char c = *p;
        if (c == ':') {
            *after = p + 1;
            return true;
        }
        if (c == '\r' || c == '\n' || c == '"' || c == ',' || c == '@') return false;
    }
    return false;
}

bool FbxIOBlock::NextToken(char*& start, char*& end, char& delimiter, bool& empty_quotes) {
    char* base = text_.data();
    char* p = base + text_pos_;
    char* stop = base + text_.size();
    start = p;
    end = nullptr;
    empty_quotes = false;
    bool token_chars = false;
    while (p < stop) {
        const unsigned char c = (unsigned char)*p;
        if (c == 0 || c >= 128) {
            end = p;
            p++;
            break;
        }
        if (c == '\r' || c == '\n') {
            end = p;
            delimiter = ' ';
            p++;
            break;
        }
        if (c == ',' || c == ':' || c == '@') {
            end = p;
            delimiter = (char)c;
            p++;
            break;
        }
        if (c == '"') {
            char* q = (char*)std::memchr(p + 1, '"', (size_t)(stop - p - 1));
            start = p + 1;
            char* qend = q ? q : stop;
            empty_quotes = qend == start;
            token_chars = true;
            p = q ? q + 1 : stop;
            end = qend;
            // The quoted text is the token; what follows sets the delimiter.
            while (p < stop && (*p == ' ' || *p == '\t')) p++;
            if (p < stop && (*p == ',' || *p == ':' || *p == '@' || *p == '\r' || *p == '\n')) {
                delimiter = (*p == '\r' || *p == '\n') ? ' ' : *p;
                p++;
            } else {
                delimiter = ' ';
            }
            text_pos_ = (size_t)(p - base);
            return true;
        }
        if (c == ' ' || c == '\t') {
            if (token_chars) {
                end = p;
                const char* after = nullptr;
                if (FindColonAfter(p, &after)) {
                    // Blanks (maybe another word) and then a colon: a record name.
                    delimiter = ':';
                    p = (char*)after;
                    break;
                }
                delimiter = ' ';
                p++;
                break;
            }
            delimiter = ' ';
            end = start = p;
            p++;
            break;
        }
        token_chars = true;
        p++;
    }
    if (!end) end = p;
    text_pos_ = (size_t)(p - base);
    return true;
}

bool FbxIOBlock::ParseAscii() {
    if (!layer_ || !layer_->IsOpen()) return true;
    layer_->Seek(start_, FbxFile::eBegin);
    end_of_level_ = false;
    eof_ = false;
    ascii_depth_ = 0;
    current_name_.clear();
    current_field_ = nullptr;
    text_.clear();
    text_pos_ = 0;
    char delimiter = ' ';
    for (;;) {
        if (text_pos_ >= text_.size()) ReadLines();
        while (text_pos_ < text_.size() &&
               (text_[text_pos_] == ' ' || text_[text_pos_] == '\t' || text_[text_pos_] == '\r' || text_[text_pos_] == '\n'))
            text_pos_++;
        if (text_pos_ >= text_.size()) {
            ReadLines();
            if (text_pos_ >= text_.size()) break;
            continue;
        }
        char *s, *e;
        bool empty = false;
        NextToken(s, e, delimiter, empty);
        const size_t len = (size_t)(e - s);
        if (len == 0 && !empty) continue;
        std::string token(s, len);
        if (delimiter == ':') {
            current_name_ = token;
            current_field_ = FindOrAddField(token.c_str());
        } else if (delimiter == '@') {
            if (!current_field_) current_field_ = FindOrAddField(current_name_.c_str());
            // Nested lists lie after the start of their level.
            const double at = std::atof(token.c_str());
            if (at > (double)start_ && at < 9.2e18) current_field_->GetLastInstance()->SetSubBlockPosition((int64_t)at);
        } else {
            if (!current_field_) current_field_ = FindOrAddField(current_name_.c_str());
            if (len) token.resize(FbxUnescapeAscii(token.data(), token.size()));
            current_field_->GetLastInstance()->AddAsciiValue(token.c_str(), token.size());
        }
    }
    text_.clear();
    text_pos_ = 0;
    // The end of the file with a brace still open (a nested list whose
    // closing brace never came) is what is left of a cut file.
    if (eof_ && (ascii_depth_ > 0 || (parent_ && !end_of_level_))) return false;
    return true;
}

bool FbxIOBlock::EnterNamedRecord(const char* name, int64_t* end_position) {
    if (!layer_ || !layer_->IsOpen() || !name) return false;
    if (binary_) {
        const int iw = width_ == eHeader64 ? 8 : 4;
        layer_->Seek(start_, FbxFile::eBegin);
        uint8_t h[25];
        if (layer_->Read(h, (size_t)(3 * iw + 1)) != (size_t)(3 * iw + 1)) return false;
        auto get = [&](int k) -> uint64_t {
            return iw == 8 ? Load<uint64_t>(h + 8 * k, swap_) : Load<uint32_t>(h + 4 * k, swap_);
        };
        const uint64_t end = get(0), list_len = get(2);
        const uint8_t name_len = h[3 * iw];
        char n[256];
        if (end == 0 || layer_->Read(n, name_len) != name_len) return false;
        n[name_len] = 0;
        if (std::strcmp(n, name) != 0) return false;
        const int64_t p = start_ + 3 * iw + 1 + name_len + (int64_t)list_len;
        if (p >= (int64_t)end) return false;
        start_ = p;
        layer_->Seek((int64_t)end, FbxFile::eBegin);
        if (end_position) *end_position = (int64_t)end;
        if (layer_->Read(h, (size_t)(3 * iw + 1)) == (size_t)(3 * iw + 1) && get(0) == 0 && end_position)
            *end_position = (int64_t)end + 3 * iw + 1;
        return true;
    }
    layer_->Seek(start_, FbxFile::eBegin);
    end_of_level_ = false;
    eof_ = false;
    ascii_depth_ = 0;
    text_.clear();
    text_pos_ = 0;
    std::string first;
    char delimiter = ' ';
    bool result = false;
    for (;;) {
        if (text_pos_ >= text_.size() && !ReadLines()) break;
        char *s, *e;
        bool empty = false;
        NextToken(s, e, delimiter, empty);
        const std::string token(s, (size_t)(e - s));
        if (token.empty()) continue;
        if (delimiter == ':') {
            if (!first.empty()) break;
            first = token;
        } else if (delimiter == '@') {
            if (first == name) {
                start_ = (int64_t)std::atof(token.c_str());
                result = true;
            }
            break;
        }
    }
    text_.clear();
    text_pos_ = 0;
    return result;
}

}  // namespace fbxsdk
