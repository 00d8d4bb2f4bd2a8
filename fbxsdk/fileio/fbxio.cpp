#include "fbxsdk/fileio/fbxio.h"

#include "fbxsdk/fileio/fbxbase64.h"
#include "fbxsdk/fileio/fbxcachedfile.h"
#include "fbxsdk/utils/fbxpathutils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fbxsdk {

const char kFbxBinaryMagic[23] = {'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ', 'F', 'B', 'X', ' ',
                                  'B', 'i', 'n', 'a', 'r', 'y', ' ', ' ', 0, 0x1A, 0};
const char kFbxExtensionSection[] = "FBXExtensionSection";

namespace {
constexpr int kMaxDepth = 256;

void Corrupted(FbxStatus* status, const std::string& name) {
    if (status) status->SetCode(FbxStatus::eInvalidFile, "File is corrupted: '%s'", name.c_str());
}

// Why a level whose value lists hold more than is read of one file was
// refused; empty for another failure.
std::string ListsRefusal(const FbxIOBlock& level) {
    if (level.GetRefusedListBytes() <= 0) return {};
    char text[256];
    std::snprintf(text, sizeof text,
                  "The records of one level of this file hold at least %lld bytes of values, more than the %lld "
                  "bytes read of one file",
                  (long long)level.GetRefusedListBytes(), (long long)FbxIOBlock::kLevelListsBound);
    return text;
}
}  // namespace

FbxIO::~FbxIO() { ProjectClose(); }

void FbxIO::ProjectClose() {
    top_.reset();
    current_ = nullptr;
    section_ = -1;
    field_ = nullptr;
    if (owned_layer_) owned_layer_->Close();
    owned_layer_.reset();
    if (cached_) cached_->Close();
    cached_.reset();
    memory_.reset();
    layer_ = nullptr;
    footer_.clear();
}

bool FbxIO::ProjectOpenFile(const char* path, FbxStatus* status) {
    ProjectClose();
    auto layer = std::make_unique<FbxFileLayer>();
    // With a cache size the records are read through a cached file.
    std::unique_ptr<FbxCachedFile> cached;
    if (cache_kib_ > 0) cached = std::make_unique<FbxCachedFile>((size_t)cache_kib_ * 1024);
    const bool opened =
        path && (cached ? cached->Open(path, FbxFile::eReadOnly, true) && layer->AttachFile(cached.get())
                        : layer->Open(path, FbxFile::eReadOnly, true));
    if (!opened) {
        if (status) status->SetCode(FbxStatus::eFailure, "Unable to open file '%s'", path ? path : "");
        return false;
    }
    cached_ = std::move(cached);
    owned_layer_ = std::move(layer);
    return ProjectOpen(owned_layer_.get(), path, status);
}

bool FbxIO::ProjectOpenMemory(const void* data, size_t size, FbxStatus* status) {
    ProjectClose();
    memory_ = std::make_unique<FbxMemoryFile>();
    if (!memory_->Open(data ? data : "", size)) {
        if (status) status->SetCode(FbxStatus::eInvalidParameter);
        return false;
    }
    owned_layer_ = std::make_unique<FbxFileLayer>();
    owned_layer_->AttachFile(memory_.get());
    return ProjectOpen(owned_layer_.get(), "memory", status);
}

// Whether the bytes after the binary header make a record in that width:
// an end within the file past the record's head and a name of letters,
// digits and underscores.
bool FbxIO::FirstRecordFits(int width) const {
    const bool wide = width == FbxIOBlock::eHeader64;
    const int head = wide ? 25 : 13;
    uint8_t bytes[25 + 255];
    layer_->Seek(27, FbxFile::eBegin);
    const size_t got = layer_->Read(bytes, sizeof bytes);
    if (got < (size_t)head) return false;
    uint64_t end = 0;
    for (int k = 0; k < (wide ? 8 : 4); k++) end |= (uint64_t)bytes[swap_ ? (wide ? 7 : 3) - k : k] << (8 * k);
    const int name_length = bytes[head - 1];
    if (name_length == 0 || got < (size_t)(head + name_length)) return false;
    for (int k = 0; k < name_length; k++) {
        const uint8_t c = bytes[head + k];
        if (!std::isalnum(c) && c != '_') return false;
    }
    const int64_t size = layer_->GetSize();
    return end > (uint64_t)(27 + head + name_length) && size > 0 && end <= (uint64_t)size;
}

bool FbxIO::ProjectOpen(FbxFileLayer* layer, const char* name, FbxStatus* status) {
    if (status) status->Clear();
    top_.reset();
    current_ = nullptr;
    field_ = nullptr;
    footer_.clear();
    damaged_ = false;
    odd_numbers_ = false;
    unterminated_lists_ = false;
    damage_message_.clear();
    array_budget_.Reset();
    recorded_version_ = 0;
    before_layout58_ = false;
    layer_ = layer;
    name_ = name ? name : "";
    file_name_ = memory_ ? "" : name_;
    if (!layer_ || !layer_->IsOpen()) {
        if (status) status->SetCode(FbxStatus::eFailure, "Unable to open file '%s'", name_.c_str());
        return false;
    }
    uint8_t head[27];
    layer_->Seek(0, FbxFile::eBegin);
    const size_t got = layer_->Read(head, sizeof head);
    binary_ = got == sizeof head && std::memcmp(head, kFbxBinaryMagic, 22) == 0;
    int64_t start = 0;
    if (binary_) {
        swap_ = head[22] != 0;
        uint32_t v;
        std::memcpy(&v, head + 23, 4);
        if (swap_) v = __builtin_bswap32(v);
        version_ = (int)v;
        start = 27;
    } else {
        swap_ = false;
        version_ = 0;
    }
    int width = GetHeaderWidth();
    if (binary_) {
        // Records laid out in the other width than the version says (32-bit
        // offsets up to 7400, 64-bit from 7500) are read that way when only
        // that width makes a first record of the file.
        const int other = width == FbxIOBlock::eHeader64 ? FbxIOBlock::eHeader32 : FbxIOBlock::eHeader64;
        if (!FirstRecordFits(width) && FirstRecordFits(other)) width = other;
        if (binary_layout_ >= 0 && width != binary_layout_) return false;
    }
    top_ = std::make_unique<FbxIOBlock>(layer_, start, binary_, swap_, width);
    if (!top_->Parse()) {
        const std::string why = ListsRefusal(*top_);
        top_.reset();
        if (!why.empty() && status)
            status->SetCode(FbxStatus::eInsufficientMemory, "%s", why.c_str());
        else
            Corrupted(status, name_);
        return false;
    }
    // A binary file holds its header records at least: a top level of none
    // (the header followed by zeros) is what is left of a damaged file.
    if (binary_ && top_->GetRecordCount() == 0) {
        top_.reset();
        Corrupted(status, name_);
        return false;
    }
    current_ = top_.get();
    section_ = -1;
    if (!binary_) {
        // The version is a record of the header extension.
        if (FieldReadBegin("FBXHeaderExtension")) {
            if (FieldReadBlockBegin()) {
                version_ = FieldReadI("FBXVersion", 0);
                FieldReadBlockEnd();
            }
            FieldReadEnd();
        }
        top_->Rewind();
    } else {
        const int64_t end = top_->GetEnd();
        const int64_t size = layer_->GetSize();
        if (end > 0 && size > end) {
            footer_.resize((size_t)(size - end));
            layer_->Seek(end, FbxFile::eBegin);
            footer_.resize(layer_->Read(footer_.data(), footer_.size()));
        }
    }
    return true;
}

FbxString FbxIO::GetMediaFolder() const {
    const char* file = GetFilename();
    if (!*file) return FbxString();
    const FbxString name = FbxPathUtils::GetFileName(file, false) + ".fbm";
    const FbxString folder =
        extraction_folder_.empty() ? FbxPathUtils::GetFolderName(file) : FbxString(extraction_folder_.c_str());
    return folder.IsEmpty() ? name : FbxPathUtils::JoinPath(folder.Buffer(), name.Buffer(), false);
}

const char* FbxIO::GetFullFilePath(const char* relative) {
    const char* file = GetFilename();
    const FbxString folder = *file ? FbxPathUtils::GetFolderName(file) : FbxString();
    if (!relative || !*relative) {
        full_path_ = folder.Buffer();
    } else if (FbxPathUtils::IsAbsolute(relative) || folder.IsEmpty()) {
        full_path_ = FbxPathUtils::Clean(relative).Buffer();
    } else {
        full_path_ = FbxPathUtils::JoinPath(folder.Buffer(), relative, true).Buffer();
    }
    return full_path_.c_str();
}

bool FbxIO::OpenMainSection() {
    if (!top_) return false;
    if (section_ >= 0) return true;
    current_ = top_.get();
    field_ = nullptr;
    section_ = 0;
    return true;
}

void FbxIO::CloseSection() {
    if (in_extension_section_) {
        // The fields the section's writer left open end with it.
        while (write_levels_.size() > 1) FieldWriteEnd();
        FieldWriteBlockEnd();
        FieldWriteEnd();
        in_extension_section_ = false;
    }
    if (section_ < 0) return;
    if (section_ > 0) {
        // Out of the extension section's block, whatever its reader left
        // open in it.
        while (current_ && current_ != top_.get() && current_->GetParent()) {
            FbxIOBlock* parent = current_->GetParent();
            parent->CloseChild();
            current_ = parent;
        }
        top_->Rewind();
    }
    current_ = top_.get();
    field_ = nullptr;
    section_ = -1;
}

int FbxIO::ProjectGetExtensionSectionCount() const {
    if (!top_ || !binary_) return 0;
    const FbxIOField* f = top_->FindField(kFbxExtensionSection);
    return f ? f->GetInstanceCount() : 0;
}

bool FbxIO::ProjectOpenExtensionSection(int n) {
    if (!top_ || section_ >= 0 || n < 0 || n >= ProjectGetExtensionSectionCount()) return false;
    int index = -1;
    FbxIOField* f = top_->FindField(kFbxExtensionSection, &index);
    current_ = top_.get();
    f->SetReadInstance(n);
    top_->SetCurrentField(index);
    field_ = f;
    if (!FieldReadBlockBegin()) {
        top_->Rewind();
        field_ = nullptr;
        return false;
    }
    section_ = n + 1;
    return true;
}

bool FbxIO::ProjectCreateExtensionSection(bool /*overwrite*/) {
    // Files are opened here for reading only (by path, from memory or from
    // a caller's layer): none can take a section.
    const bool opened_for_writing = false;
    return top_ && binary_ && section_ < 0 && opened_for_writing;
}

void FbxIO::FieldReadResetPosition() {
    if (current_) current_->Rewind();
}

bool FbxIO::FieldReadBegin(const char* name) {
    field_ = nullptr;
    if (!current_) return false;
    int index = -1;
    FbxIOField* f = current_->FindField(name, &index);
    if (!f || !f->GetReadInstance()) return false;
    current_->SetCurrentField(index);
    field_ = f;
    f->GetReadInstance()->value_cursor = 0;
    return true;
}

void FbxIO::FieldReadEnd() {
    if (field_) {
        if (const FbxIOFieldInstance* inst = field_->GetReadInstance(); inst && inst->store.odd_number)
            odd_numbers_ = true;
        field_->NextReadInstance();
    }
    field_ = nullptr;
}

int FbxIO::FieldGetInstanceCount(const char* name) const {
    FbxIOField* f = current_ ? current_->FindField(name) : nullptr;
    return f ? f->GetInstanceCount() : 0;
}

FbxIOFieldInstance* FbxIO::FieldGetCurrentInstance() const { return field_ ? field_->GetReadInstance() : nullptr; }

int FbxIO::FieldReadGetCount() const {
    FbxIOFieldInstance* i = FieldGetCurrentInstance();
    return i ? i->GetValueCount() : 0;
}

bool FbxIO::FieldReadBlockBegin(FbxStatus* status) {
    FbxIOFieldInstance* inst = FieldGetCurrentInstance();
    if (!inst || inst->GetSubBlockPosition() == 0 || !current_) return false;
    FbxIOBlock* child = current_->OpenChild(inst->GetSubBlockPosition(), inst->GetRecordEnd());
    if (!child->Parse()) {
        if (damage_message_.empty()) damage_message_ = ListsRefusal(*child);
        current_->CloseChild();
        Corrupted(status, name_);
        damaged_ = true;
        return false;
    }
    if (binary_ && !child->IsNullTerminated()) unterminated_lists_ = true;
    // The field being read is kept by the level above.
    current_ = child;
    field_ = nullptr;
    return true;
}

bool FbxIO::FieldReadBlockBeginOrEmpty(FbxStatus* status) {
    FbxIOFieldInstance* inst = FieldGetCurrentInstance();
    if (!inst || !current_) return false;
    if (inst->GetSubBlockPosition() != 0) return FieldReadBlockBegin(status);
    // A level of no records: nothing is parsed into it.
    current_ = current_->OpenChild(0, 0);
    field_ = nullptr;
    return true;
}

void FbxIO::FieldReadBlockEnd() {
    if (!current_ || !current_->GetParent()) return;
    FbxIOBlock* parent = current_->GetParent();
    parent->CloseChild();
    current_ = parent;
    field_ = current_->GetCurrentField();
}

#define FBX_NEXT(expr, none)                         \
    FbxIOFieldInstance* inst = FieldGetCurrentInstance(); \
    if (!inst) return none;                          \
    const int i = inst->value_cursor++;              \
    return expr;

int FbxIO::FieldReadI() {
    FbxIOFieldInstance* inst = FieldGetCurrentInstance();
    if (!inst) return 0;
    const int i = inst->value_cursor++;
    if (!binary_) return inst->GetInt(i, swap_);
    // Narrower values widen; a 16-bit or 8-bit value is not read as four
    // bytes of the list.
    switch (inst->GetValueType(i)) {
    case 'Y': return inst->GetShort(i, swap_);
    case 'Z': return (int8_t)inst->GetByte(i, swap_);
    case 'C': return inst->GetChar(i, swap_);
    default: return inst->GetInt(i, swap_);
    }
}
int64_t FbxIO::FieldReadLL() { FBX_NEXT(inst->GetLong(i, swap_), 0) }
double FbxIO::FieldReadD() {
    FbxIOFieldInstance* inst = FieldGetCurrentInstance();
    if (!inst) return 0;
    const int i = inst->value_cursor++;
    if (!binary_) return inst->GetDouble(i, swap_);
    switch (inst->GetValueType(i)) {
    case 'D': case 'F': return inst->GetDouble(i, swap_);
    case 'I': return inst->GetInt(i, swap_);
    case 'L': return (double)inst->GetLong(i, swap_);
    case 'Y': return inst->GetShort(i, swap_);
    case 'C': return inst->GetChar(i, swap_);
    default: return 0;
    }
}
float FbxIO::FieldReadF() { return (float)FieldReadD(); }
bool FbxIO::FieldReadB() {
    FbxIOFieldInstance* inst = FieldGetCurrentInstance();
    if (!inst) return false;
    const int i = inst->value_cursor++;
    if (binary_ && inst->GetValueType(i) == 'C') return inst->GetChar(i, swap_) != 0 && inst->GetChar(i, swap_) != '0';
    if (binary_) return inst->GetInt(i, swap_) != 0;
    const char* t = inst->store.GetToken(i);
    return t && (t[0] == 'Y' || t[0] == 'T' || std::atoi(t) != 0);
}
char FbxIO::FieldReadCH() { FBX_NEXT(inst->GetChar(i, swap_), 0) }
const char* FbxIO::FieldReadC() { FBX_NEXT(inst->GetString(i, swap_), "") }
#undef FBX_NEXT

int FbxIO::FieldReadI(const char* name, int def) {
    if (!FieldReadBegin(name)) return def;
    const int v = FieldReadGetCount() > 0 ? FieldReadI() : def;
    FieldReadEnd();
    return v;
}
double FbxIO::FieldReadD(const char* name, double def) {
    if (!FieldReadBegin(name)) return def;
    const double v = FieldReadGetCount() > 0 ? FieldReadD() : def;
    FieldReadEnd();
    return v;
}
const char* FbxIO::FieldReadC(const char* name, const char* def) {
    if (!FieldReadBegin(name)) return def;
    const char* v = FieldReadGetCount() > 0 ? FieldReadC() : def;
    FieldReadEnd();
    return v;
}

void FbxIO::FieldReadDn(double* v, int n) {
    for (int k = 0; k < n; k++) v[k] = FieldReadD();
}

bool FbxIO::FieldReadDn(const char* name, double* v, const double* def, int n) {
    if (!FieldReadBegin(name)) {
        for (int k = 0; k < n; k++) v[k] = def ? def[k] : 0.0;
        return false;
    }
    FieldReadDn(v, n);
    FieldReadEnd();
    return true;
}

void FbxIO::NoteDamagedArray(const FbxIOFieldInstance& inst) {
    damaged_ = true;
    if (!damage_message_.empty() || inst.store.oversized_array_bytes <= 0) return;
    const char* name = field_ ? field_->GetName() : "";
    const long long bytes = inst.store.oversized_array_bytes, bound = inst.store.oversized_array_bound,
                    before = inst.store.oversized_array_before, file_size = current_ ? current_->GetFileSize() : 0;
    char text[512];
    switch (inst.store.oversized_array_together) {
    case FbxIOArrayBudget::eInflated:
        std::snprintf(text, sizeof text,
                      "The array \"%s\" declares %lld bytes, which with the %lld bytes the compressed arrays before "
                      "it declared is more than the %lld bytes the arrays of this %lld-byte file may hold together",
                      name, bytes, before, bound, file_size);
        break;
    case FbxIOArrayBudget::eHeld:
        if (before == 0) {
            std::snprintf(text, sizeof text,
                          "The array \"%s\" takes %lld bytes, more than the %lld bytes the arrays of one file may take",
                          name, bytes, bound);
            break;
        }
        std::snprintf(text, sizeof text,
                      "The array \"%s\" takes %lld bytes, which with the %lld bytes of the arrays read before it is "
                      "more than the %lld bytes the arrays of one file may take",
                      name, bytes, before, bound);
        break;
    default:
        std::snprintf(text, sizeof text,
                      "The array \"%s\" declares %lld bytes, more than the %lld bytes an array of this %lld-byte file "
                      "may hold",
                      name, bytes, bound, file_size);
    }
    damage_message_ = text;
}

#define FBX_ARRAY(Name, T, Get)                                                                        \
    FbxIOArray<T> FbxIO::Name() {                                                                      \
        FbxIOFieldInstance* inst = FieldGetCurrentInstance();                                          \
        if (!inst) return {};                                                                          \
        const FbxIOArray<T> values = inst->Get(inst->value_cursor++, swap_, current_, &array_budget_); \
        if (inst->store.damaged_array) NoteDamagedArray(*inst);                                        \
        return values;                                                                                 \
    }
FBX_ARRAY(FieldReadArrayD, double, GetDoubleArray)
FBX_ARRAY(FieldReadArrayF, float, GetFloatArray)
FBX_ARRAY(FieldReadArrayI, int32_t, GetIntArray)
FBX_ARRAY(FieldReadArrayLL, int64_t, GetLongArray)
FBX_ARRAY(FieldReadArrayB, bool, GetBoolArray)
FBX_ARRAY(FieldReadArrayBytes, uint8_t, GetByteArray)
#undef FBX_ARRAY

// ---------------------------------------------------------------------------
// Trees

namespace {
bool ReadLevel(FbxIOBlock& block, std::vector<FbxIORecord>& out, int depth) {
    if (depth > kMaxDepth) return false;
    for (int r = 0; r < block.GetRecordCount(); r++) {
        const char* name = nullptr;
        FbxIOFieldInstance* inst = block.GetRecord(r, &name);
        FbxIORecord rec;
        rec.name = name;
        if (inst->store.IsBinary()) {
            rec.raw.assign(inst->store.GetList(), inst->store.GetList() + inst->store.GetListLength());
            rec.value_count = inst->GetValueCount();
        } else {
            for (int v = 0; v < inst->GetValueCount(); v++) rec.tokens.push_back(inst->store.GetToken(v));
            rec.value_count = inst->GetValueCount();
        }
        const int64_t sub = inst->GetSubBlockPosition();
        if (sub != 0) {
            FbxIOBlock* child = block.OpenChild(sub, inst->GetRecordEnd());
            if (!child->Parse()) {
                block.CloseChild();
                return false;
            }
            // An ASCII array's values are the nested list of its "*N" token.
            if (!block.IsBinary() && !rec.tokens.empty() && rec.tokens.back()[0] == '*') {
                for (int c = 0; c < child->GetRecordCount(); c++) {
                    FbxIOFieldInstance* a = child->GetRecord(c, nullptr);
                    std::vector<std::string> values;
                    for (int v = 0; v < a->GetValueCount(); v++) values.push_back(a->store.GetToken(v));
                    rec.array_tokens.push_back(std::move(values));
                }
            } else {
                rec.has_children = true;
                rec.null_terminated = child->IsNullTerminated();
                if (!ReadLevel(*child, rec.children, depth + 1)) {
                    block.CloseChild();
                    return false;
                }
            }
            block.CloseChild();
        }
        out.push_back(std::move(rec));
    }
    return true;
}
}  // namespace

bool FbxReadTree(FbxIO& io, FbxIOTree& tree, FbxStatus* status) {
    tree = FbxIOTree();
    FbxIOBlock* top = io.GetTopBlock();
    if (!top) {
        if (status) status->SetCode(FbxStatus::eFailure);
        return false;
    }
    tree.binary = io.IsBinary();
    tree.swap = io.GetSwap();
    tree.version = io.GetFileVersionNumber();
    tree.footer = io.GetFooter();
    if (!ReadLevel(*top, tree.records, 0)) {
        if (status) status->SetCode(FbxStatus::eInvalidFile, "File is corrupted: '%s'", "tree");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Binary writer

FbxIOBinaryWriter::FbxIOBinaryWriter(FbxFileLayer& layer, int version)
    : layer_(layer), version_(version), wide_(version >= 7500) {}

void FbxIOBinaryWriter::Put(const void* data, size_t n) {
    if (n && layer_.Write(data, n) != n) ok_ = false;
}

bool FbxIOBinaryWriter::WriteHeader() {
    Put(kFbxBinaryMagic, sizeof kFbxBinaryMagic);
    const uint32_t v = (uint32_t)version_;
    Put(&v, 4);
    return ok_;
}

void FbxIOBinaryWriter::BeginRecord(const char* name) {
    if (!stack_.empty()) FlushValues(stack_.back());
    path_.push_back(siblings_.back()++);
    siblings_.push_back(0);
    if (!pending_comments_.empty()) {
        auto& list = comments_[path_];
        list.insert(list.end(), pending_comments_.begin(), pending_comments_.end());
        pending_comments_.clear();
    }
    Open r;
    r.header = layer_.Tell();
    const size_t len = std::strlen(name) > 255 ? 255 : std::strlen(name);
    const uint8_t zero[24] = {};
    Put(zero, wide_ ? 24 : 12);
    const uint8_t n = (uint8_t)len;
    Put(&n, 1);
    Put(name, len);
    r.values_start = layer_.Tell();
    r.count = 0;
    r.values_written = false;
    stack_.push_back(std::move(r));
}

namespace {
template <class T> void Append(std::vector<uint8_t>& v, char code, T value) {
    v.push_back((uint8_t)code);
    const uint8_t* p = (const uint8_t*)&value;
    v.insert(v.end(), p, p + sizeof value);
}
}  // namespace

void FbxIOBinaryWriter::ValueI(int32_t v) { Append(stack_.back().values, 'I', v), stack_.back().count++; }
void FbxIOBinaryWriter::ValueL(int64_t v) { Append(stack_.back().values, 'L', v), stack_.back().count++; }
void FbxIOBinaryWriter::ValueD(double v) { Append(stack_.back().values, 'D', v), stack_.back().count++; }
void FbxIOBinaryWriter::ValueF(float v) { Append(stack_.back().values, 'F', v), stack_.back().count++; }
void FbxIOBinaryWriter::ValueC(char v) { Append(stack_.back().values, 'C', v), stack_.back().count++; }
void FbxIOBinaryWriter::ValueY(int16_t v) { Append(stack_.back().values, 'Y', v), stack_.back().count++; }
void FbxIOBinaryWriter::ValueZ(int8_t v) { Append(stack_.back().values, 'Z', v), stack_.back().count++; }
void FbxIOBinaryWriter::MarkUnsigned() {
    if (!stack_.empty() && stack_.back().count > 0) unsigned_values_[path_].push_back(stack_.back().count - 1);
}
void FbxIOBinaryWriter::ValueS(const char* text) { ValueS(text, text ? std::strlen(text) : 0); }
void FbxIOBinaryWriter::ValueS(const char* text, size_t length) {
    // "Class::Name" is stored as "Name", NUL, 0x01, "Class".
    std::string s(text ? text : "", length);
    const size_t sep = s.find("::");
    if (sep != std::string::npos) s = s.substr(sep + 2) + std::string("\0\x01", 2) + s.substr(0, sep);
    Append(stack_.back().values, 'S', (uint32_t)s.size());
    stack_.back().values.insert(stack_.back().values.end(), s.begin(), s.end());
    stack_.back().count++;
}
void FbxIOBinaryWriter::ValueR(const void* data, size_t length) {
    Append(stack_.back().values, 'R', (uint32_t)length);
    const uint8_t* p = (const uint8_t*)data;
    if (length) stack_.back().values.insert(stack_.back().values.end(), p, p + length);
    stack_.back().count++;
}
bool FbxIOBinaryWriter::ValueArray(char code, const void* data, int count, int element_size, FbxStatus* status) {
    auto& v = stack_.back().values;
    const int64_t bytes = (int64_t)count * element_size;
    std::vector<uint8_t> payload;
    uint8_t encoding = 0;
    const bool worth =
        min_size_ >= 0 ? bytes >= min_size_ && bytes > 0 : FbxArrayCompressor::WorthCompressing(count, element_size, 1);
    if (compress_ && count > 0 && worth) {
        FbxArrayCompressor c;
        c.SetLevel(level_);
        FbxCompressorVectorSink sink;
        const int64_t r = c.CompressArray(sink, data, count, 1, 0, element_size);
        if (r <= 0) {
            if (status) status->SetCode(FbxStatus::eFailure, "Error writing compressed array data");
            return false;
        }
        payload = std::move(sink.bytes);
        encoding = 1;
    } else if (bytes > 0) {
        payload.assign((const uint8_t*)data, (const uint8_t*)data + bytes);
    }
    v.push_back((uint8_t)code);
    const uint32_t n = (uint32_t)count, stored = (uint32_t)payload.size();
    const uint8_t* pn = (const uint8_t*)&n;
    v.insert(v.end(), pn, pn + 4);
    v.push_back(encoding);
    const uint8_t high[3] = {(uint8_t)(payload.size() >> 32), (uint8_t)(payload.size() >> 40), (uint8_t)(payload.size() >> 48)};
    v.insert(v.end(), high, high + 3);
    const uint8_t* ps = (const uint8_t*)&stored;
    v.insert(v.end(), ps, ps + 4);
    v.insert(v.end(), payload.begin(), payload.end());
    stack_.back().count++;
    return true;
}
void FbxIOBinaryWriter::ValuesRaw(const uint8_t* list, size_t length, int count) {
    stack_.back().values.insert(stack_.back().values.end(), list, list + length);
    stack_.back().count += count;
}

void FbxIOBinaryWriter::FlushValues(Open& r) {
    if (r.values_written) return;
    Put(r.values.data(), r.values.size());
    r.values_written = true;
}

void FbxIOBinaryWriter::NullRecord() {
    const uint8_t zero[25] = {};
    Put(zero, wide_ ? 25 : 13);
}

bool FbxIOBinaryWriter::EndRecord(bool has_children) {
    if (stack_.empty()) return false;
    Open r = std::move(stack_.back());
    stack_.pop_back();
    if (!path_.empty()) path_.pop_back();
    if (siblings_.size() > 1) siblings_.pop_back();
    FlushValues(r);
    if (has_children) NullRecord();
    const int64_t end = layer_.Tell();
    layer_.Seek(r.header, FbxFile::eBegin);
    if (wide_) {
        const uint64_t h[3] = {(uint64_t)end, (uint64_t)r.count, (uint64_t)r.values.size()};
        Put(h, sizeof h);
    } else {
        const uint32_t h[3] = {(uint32_t)end, (uint32_t)r.count, (uint32_t)r.values.size()};
        Put(h, sizeof h);
    }
    layer_.Seek(end, FbxFile::eBegin);
    return ok_;
}

namespace {
void WriteBinaryRecords(FbxIOBinaryWriter& w, const std::vector<FbxIORecord>& records) {
    for (const FbxIORecord& r : records) {
        w.BeginRecord(r.name.c_str());
        w.ValuesRaw(r.raw.data(), r.raw.size(), r.value_count);
        WriteBinaryRecords(w, r.children);
        w.EndRecord(r.has_children && r.null_terminated);
    }
}
}  // namespace

bool FbxWriteBinaryTree(FbxFileLayer& layer, const FbxIOTree& tree) {
    FbxIOBinaryWriter w(layer, tree.version);
    w.WriteHeader();
    WriteBinaryRecords(w, tree.records);
    w.NullRecord();
    if (!tree.footer.empty() && layer.Write(tree.footer.data(), tree.footer.size()) != tree.footer.size()) return false;
    return w.Ok();
}

// ---------------------------------------------------------------------------
// ASCII writer

namespace {
std::string Escape(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '"') r += "&quot;";
        else if (c == '\n') r += "&lf;";
        else if (c == '\r') r += "&cr;";
        else r += c;
    }
    return r;
}
// The shortest text that reads back as the same double (0.8, not
// 0.80000000000000004).
std::string Real(double d) {
    char buf[40];
    for (int digits = 15; digits <= 17; digits++) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

// The values of a binary record as ASCII tokens; arrays become a count
// token and their element list. With float_bits, a float array's elements
// are the integers holding their 32-bit patterns, taken as they are stored
// (a NaN keeps its payload).
void BinaryToTokens(const FbxIORecord& r, bool swap, std::vector<std::string>& tokens,
                    std::vector<std::vector<std::string>>& arrays, std::vector<bool>& quoted, bool float_bits = false) {
    FbxIOFieldInstance inst;
    std::vector<uint8_t> copy = r.raw;
    if (!inst.store.SetBinaryValues(r.value_count, (int)copy.size(), copy.data(), swap, false)) return;
    auto is_unsigned = [&](int i) {
        return std::find(r.unsigned_values.begin(), r.unsigned_values.end(), i) != r.unsigned_values.end();
    };
    for (int i = 0; i < inst.GetValueCount(); i++) {
        const char code = inst.GetValueType(i);
        bool q = false;
        std::string t;
        switch (code) {
        case 'C': t = std::string(1, inst.GetChar(i, swap)); break;
        case 'Z':
            t = is_unsigned(i) ? std::to_string((unsigned)(uint8_t)inst.GetByte(i, swap))
                               : std::to_string((int)(int8_t)inst.GetByte(i, swap));
            break;
        case 'Y':
            t = is_unsigned(i) ? std::to_string((unsigned)(uint16_t)inst.GetShort(i, swap))
                               : std::to_string(inst.GetShort(i, swap));
            break;
        case 'I':
            t = is_unsigned(i) ? std::to_string((uint32_t)inst.GetInt(i, swap)) : std::to_string(inst.GetInt(i, swap));
            break;
        case 'L':
            t = is_unsigned(i) ? std::to_string((unsigned long long)(uint64_t)inst.GetLong(i, swap))
                               : std::to_string((long long)inst.GetLong(i, swap));
            break;
        case 'F': case 'D': t = Real(inst.GetDouble(i, swap)); break;
        case 'S': t = inst.GetString(i, swap); q = true; break;
        case 'R': {
            int size = 0;
            bool complete = false;
            const uint8_t* b = inst.GetBlob(i, swap, size, complete);
            FbxString enc;
            if (b) FbxBase64Encode(b, size, enc);
            t = enc.Std();
            q = true;
            break;
        }
        default: {
            std::vector<std::string> values;
            int count = 0;
            if (code == 'd' || code == 'f') {
                if (code == 'd') {
                    auto a = inst.GetDoubleArray(i, swap);
                    for (int k = 0; k < a.count; k++) values.push_back(Real(a.data[k]));
                    count = a.count;
                } else {
                    auto a = inst.GetFloatArray(i, swap);
                    for (int k = 0; k < a.count; k++) {
                        if (float_bits) {
                            int32_t bits;
                            std::memcpy(&bits, &a.data[k], sizeof bits);
                            values.push_back(std::to_string(bits));
                        } else {
                            values.push_back(Real(a.data[k]));
                        }
                    }
                    count = a.count;
                }
            } else if (code == 'i') {
                auto a = inst.GetIntArray(i, swap);
                for (int k = 0; k < a.count; k++) values.push_back(std::to_string(a.data[k]));
                count = a.count;
            } else if (code == 'l') {
                auto a = inst.GetLongArray(i, swap);
                for (int k = 0; k < a.count; k++) values.push_back(std::to_string((long long)a.data[k]));
                count = a.count;
            } else {
                auto a = inst.GetByteArray(i, swap);
                for (int k = 0; k < a.count; k++) values.push_back(std::to_string((int)a.data[k]));
                count = a.count;
            }
            t = "*" + std::to_string(count);
            arrays.push_back(std::move(values));
        }
        }
        tokens.push_back(t);
        quoted.push_back(q);
    }
}

// From key version 4008 on, text files hold a curve's attribute data words
// as integer bit patterns, like its flags.
bool AttributeWordsAsIntegers(const std::vector<FbxIORecord>& records, bool swap) {
    for (const FbxIORecord& r : records) {
        if (r.name != "KeyVer") continue;
        std::vector<std::string> tokens;
        std::vector<std::vector<std::string>> arrays;
        std::vector<bool> quoted;
        BinaryToTokens(r, swap, tokens, arrays, quoted);
        return !tokens.empty() && std::atoi(tokens[0].c_str()) >= 4008;
    }
    return false;
}

bool WriteAsciiRecords(FbxFileLayer& out, const std::vector<FbxIORecord>& records, int depth, bool binary, bool swap) {
    const std::string indent((size_t)depth, '\t');
    const bool words_as_integers = binary && AttributeWordsAsIntegers(records, swap);
    for (const FbxIORecord& r : records) {
        for (const std::string& c : r.comments) {
            std::string line = c.empty() ? "\n" : ";" + c + "\n";
            if (out.Write(line.data(), line.size()) != line.size()) return false;
        }
        std::vector<std::string> tokens;
        std::vector<std::vector<std::string>> arrays;
        std::vector<bool> quoted;
        if (binary) {
            BinaryToTokens(r, swap, tokens, arrays, quoted, words_as_integers && r.name == "KeyAttrDataFloat");
        } else {
            tokens = r.tokens;
            arrays = r.array_tokens;
            // Numbers stay bare; everything else is quoted.
            for (const std::string& t : tokens) {
                char* end = nullptr;
                std::strtod(t.c_str(), &end);
                const bool number = !t.empty() && end && *end == 0;
                quoted.push_back(!number && t[0] != '*' && !(t.size() == 1 && std::isalpha((unsigned char)t[0])));
            }
        }
        std::string line = indent + r.name + ": ";
        for (size_t i = 0; i < tokens.size(); i++) {
            if (i) line += ", ";
            line += quoted[i] ? "\"" + Escape(tokens[i]) + "\"" : tokens[i];
        }
        const bool has_array = !arrays.empty();
        if (has_array) {
            line += " {\n";
            for (const auto& a : arrays) {
                line += indent + "\ta: ";
                for (size_t k = 0; k < a.size(); k++) {
                    if (k) line += ",";
                    line += a[k];
                }
                line += "\n";
            }
            line += indent + "}\n";
            if (out.Write(line.data(), line.size()) != line.size()) return false;
            continue;
        }
        if (r.has_children) line += " {\n";
        else line += "\n";
        if (out.Write(line.data(), line.size()) != line.size()) return false;
        if (r.has_children) {
            if (!WriteAsciiRecords(out, r.children, depth + 1, binary, swap)) return false;
            const std::string close = indent + "}\n";
            if (out.Write(close.data(), close.size()) != close.size()) return false;
        }
    }
    return true;
}
}  // namespace

bool FbxWriteAsciiTree(FbxFileLayer& layer, const FbxIOTree& tree, bool swap) {
    char head[64];
    std::snprintf(head, sizeof head, "; FBX %d.%d.0 project file\n", tree.version / 1000, tree.version / 100 % 10);
    const size_t n = std::strlen(head);
    if (layer.Write(head, n) != n) return false;
    return WriteAsciiRecords(layer, tree.records, 0, tree.binary, swap || tree.swap);
}

}  // namespace fbxsdk
