// The writing side of the field layer: fields, their values and nested
// blocks, laid into a record writer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbxembeddedfilecallback.h"
#include "fbxsdk/fileio/fbxfileheaderinfo.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/animation/fbxtimecode.h"

namespace fbxsdk {

namespace {
// Per open field: values may still be added, its block is open, its block
// was closed again.
enum : char { kValues = 0, kInBlock = 1, kBlockClosed = 2 };
constexpr int64_t kMaxArrayEntries = 1073741824;
}  // namespace

void FbxIO::ProjectCreateOnWriter(FbxIOBinaryWriter* writer, bool binary, FbxStatus* status) {
    writer_ = writer;
    write_status_ = status;
    write_levels_.clear();
    embedded_paths_.clear();
    in_extension_section_ = false;
    header_end_ = 0;
    binary_ = binary;
    version_ = writer ? writer->GetVersion() : 0;
}

int FbxIO::GetVersionNumber(const char* version) {
    static const struct {
        const char* name;
        int number;
    } kVersions[] = {{"FBX202000", 202000},      {"FBX201900", 201900}, {"FBX201800", 201800},   {"FBX201600", 201600},
                     {"FBX201400", 201400},      {"FBX201300", 201300}, {"FBX201200", 201200},   {"FBX201100", 201100},
                     {"FBX201000", 201000},      {"FBX200900", 200900}, {"FBX200611", 200611},   {"FBX200608", 200608},
                     {"FBX200602_MB75", 200602}, {"FBX60_MB60", 6000},  {"FBX200508_MB70", 2005}};
    if (!version) return -1;
    for (const auto& v : kVersions)
        if (std::strcmp(version, v.name) == 0) return v.number;
    return -1;
}

void FbxIO::KeepProject(FbxOutputTarget& target, bool binary, bool encrypted, const FbxFileHeaderInfo* header) {
    project_ = &target;
    file_name_ = target.GetPath();
    binary_ = binary;
    project_encrypted_ = encrypted;
    project_header_ = header;
}

void FbxIO::CreateProjectInMemory(FbxOutputTarget& target, bool binary, bool encrypted,
                                  const FbxFileHeaderInfo* header) {
    target.CreateInMemory();
    KeepProject(target, binary, encrypted, header);
}

bool FbxIO::CreateProjectWithHeader(FbxOutputTarget& target, const char* path, bool binary, bool encrypted,
                                    const FbxFileHeaderInfo* header, FbxStatus* status) {
    project_ = nullptr;
    if (!target.Create(path, status)) return false;
    KeepProject(target, binary, encrypted, header);
    return true;
}

bool FbxIO::CreateProjectOnStreamWithHeader(FbxOutputTarget& target, FbxStream* stream, void* stream_data, bool binary,
                                            bool encrypted, const FbxFileHeaderInfo* header, FbxStatus* status) {
    project_ = nullptr;
    if (!target.CreateOnStream(stream, stream_data, status)) return false;
    KeepProject(target, binary, encrypted, header);
    return true;
}

bool FbxIO::CloseProject(FbxStatus* status) {
    if (!project_) {
        if (status) status->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    FbxOutputTarget* target = project_;
    project_ = nullptr;
    project_header_ = nullptr;
    return target->Close(status);
}

bool FbxIO::ProjectCreateFile() {
    if (writer_ && writer_->Ok()) return true;
    if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "Unable to create file '%s'", file_name_.c_str());
    return false;
}

void FbxIO::ProjectCloseWriter() {
    writer_ = nullptr;
    write_levels_.clear();
}

bool FbxIO::WriteOpen(const char* what) {
    if (writer_ && !write_levels_.empty() && write_levels_.back() == kValues) return true;
    if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "%s", what);
    return false;
}

bool FbxIO::FieldWriteBegin(const char* name) {
    if (!writer_) {
        if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    if (!write_levels_.empty() && write_levels_.back() != kInBlock) {
        if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "Begin Field error: last field not closed");
        return false;
    }
    writer_->BeginRecord(name ? name : "");
    write_levels_.push_back(kValues);
    return true;
}

bool FbxIO::FieldWriteBlockBegin() {
    if (!WriteOpen("Write field error : Field not opened")) return false;
    write_levels_.back() = kInBlock;
    return true;
}

bool FbxIO::FieldWriteBlockEnd() {
    if (write_levels_.empty() || write_levels_.back() != kInBlock) {
        if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "Write field error : Block not opened");
        return false;
    }
    write_levels_.back() = kBlockClosed;
    return true;
}

bool FbxIO::FieldWriteEnd() {
    // A block left open is closed with its field.
    return FieldWriteEnd(!write_levels_.empty() && write_levels_.back() != kValues);
}

bool FbxIO::FieldWriteEnd(bool null_record) {
    if (!writer_ || write_levels_.empty()) {
        if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "Write field error : Field not opened");
        return false;
    }
    write_levels_.pop_back();
    return writer_->EndRecord(null_record);
}

void FbxIO::FieldWriteI(int v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueI(v);
}
void FbxIO::FieldWriteUI(unsigned v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueI((int32_t)v), writer_->MarkUnsigned();
}
void FbxIO::FieldWriteLL(int64_t v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueL(v);
}
void FbxIO::FieldWriteULL(uint64_t v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueL((int64_t)v), writer_->MarkUnsigned();
}
void FbxIO::FieldWriteByte(char v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueZ((int8_t)v);
}
void FbxIO::FieldWriteUByte(unsigned char v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueZ((int8_t)v), writer_->MarkUnsigned();
}
void FbxIO::FieldWriteShort(short v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueY(v);
}
void FbxIO::FieldWriteUShort(unsigned short v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueY((int16_t)v), writer_->MarkUnsigned();
}
void FbxIO::FieldWriteF(float v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueF(v);
}
void FbxIO::FieldWriteD(double v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueD(v);
}
void FbxIO::FieldWriteCH(char v) {
    if (WriteOpen("Write field error : Field not opened")) writer_->ValueC(v);
}

void FbxIO::FieldWriteC(const char* text) {
    if (!WriteOpen("Write field error : Field not opened")) return;
    if (!text) {
        if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "Write field error : NULL value");
        return;
    }
    writer_->ValueS(text);
}

void FbxIO::FieldWriteR(const void* data, int size) {
    if (!WriteOpen("Write field error : Field not opened")) return;
    if (size < 0 || size > GetMaxRawFieldSize()) {
        if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "Raw data size too large for current file mode");
        return;
    }
    if (size > 0 && !data) {
        if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "Write Field Error : NULL pointer received");
        return;
    }
    writer_->ValueR(data, (size_t)size);
}

void FbxIO::FieldWriteDn(const double* v, int n) {
    for (int i = 0; v && i < n; i++) FieldWriteD(v[i]);
}

void FbxIO::FieldWriteT(FbxTime t) {
    if (version_ > 0 && version_ <= 2000)
        FieldWriteD(t.GetSecondDouble());
    else
        FieldWriteLL(UsesLegacyTicks() ? FbxTimeToLegacyTicks(t.Get()) : t.Get());
}

void FbxIO::FieldWriteI(const char* name, int v) {
    if (!FieldWriteBegin(name)) return;
    FieldWriteI(v);
    FieldWriteEnd();
}
void FbxIO::FieldWriteLL(const char* name, int64_t v) {
    if (!FieldWriteBegin(name)) return;
    FieldWriteLL(v);
    FieldWriteEnd();
}
void FbxIO::FieldWriteD(const char* name, double v) {
    if (!FieldWriteBegin(name)) return;
    FieldWriteD(v);
    FieldWriteEnd();
}
void FbxIO::FieldWriteCH(const char* name, char v) {
    if (!FieldWriteBegin(name)) return;
    FieldWriteCH(v);
    FieldWriteEnd();
}
void FbxIO::FieldWriteC(const char* name, const char* text) {
    if (!FieldWriteBegin(name)) return;
    FieldWriteC(text);
    FieldWriteEnd();
}
void FbxIO::FieldWriteDn(const char* name, const double* v, int n) {
    if (!FieldWriteBegin(name)) return;
    FieldWriteDn(v, n);
    FieldWriteEnd();
}
void FbxIO::FieldWriteT(const char* name, FbxTime t) {
    if (!FieldWriteBegin(name)) return;
    FieldWriteT(t);
    FieldWriteEnd();
}
void FbxIO::FieldWriteTS(const char* name, const FbxTimeSpan& span) {
    if (!FieldWriteBegin(name)) return;
    FieldWriteT(span.GetStart());
    FieldWriteT(span.GetStop());
    FieldWriteEnd();
}

template <class T> bool FbxIO::WriteArray(char code, int count, const T* v, int per_item, int stride) {
    auto refuse = [&](const char* why) {
        if (write_status_) write_status_->SetCode(FbxStatus::eFailure, "%s", why);
        return false;
    };
    if (!WriteOpen("Write field error : Field not opened")) return false;
    if (count < 0) return refuse("Write Array Count : negative count");
    if (count > 0 && !v) return refuse("Write Field Error : NULL pointer received");
    if (version_ < 7000)
        return refuse("Write field error : Arrays are not supported in FBX files versions prior to 7.0");
    if (per_item < 1) return refuse("Write Array Error : Size must be at least one");
    const int64_t entries = (int64_t)count * per_item;
    if (entries > kMaxArrayEntries) return refuse("Write Array Error : Attempt to write too many entries in the array");
    const size_t packed = sizeof(T) * (size_t)per_item;
    if (stride == 0 || (size_t)stride == packed)
        return writer_->ValueArray(code, v, (int)entries, (int)sizeof(T), write_status_);
    // Items further apart than their size are gathered first.
    std::vector<T> items((size_t)entries);
    const unsigned char* from = (const unsigned char*)v;
    for (int i = 0; i < count; i++) std::memcpy(&items[(size_t)i * per_item], from + (size_t)i * stride, packed);
    return writer_->ValueArray(code, items.data(), (int)entries, (int)sizeof(T), write_status_);
}

bool FbxIO::FieldWriteArrayD(int count, const double* v, int per_item, int stride) {
    return WriteArray('d', count, v, per_item, stride);
}
bool FbxIO::FieldWriteArrayF(int count, const float* v, int per_item, int stride) {
    return WriteArray('f', count, v, per_item, stride);
}
bool FbxIO::FieldWriteArrayI(int count, const int* v, int per_item, int stride) {
    return WriteArray('i', count, v, per_item, stride);
}
bool FbxIO::FieldWriteArrayL(int count, const int64_t* v, int per_item, int stride) {
    return WriteArray('l', count, v, per_item, stride);
}
bool FbxIO::FieldWriteArrayB(int count, const bool* v, int per_item, int stride) {
    // Booleans are stored one byte each, 0 or 1.
    if (count < 0 || per_item < 1 || (count > 0 && !v) || stride < 0 || (int64_t)count * per_item > kMaxArrayEntries)
        return WriteArray('b', count, (const unsigned char*)v, per_item, stride);
    const size_t step = stride ? (size_t)stride : sizeof(bool) * (size_t)per_item;
    std::vector<unsigned char> bytes((size_t)count * (size_t)per_item);
    const unsigned char* from = (const unsigned char*)v;
    for (int i = 0; i < count; i++)
        for (int k = 0; k < per_item; k++) {
            bool b;
            std::memcpy(&b, from + (size_t)i * step + (size_t)k * sizeof(bool), sizeof b);
            bytes[(size_t)i * per_item + k] = b ? 1 : 0;
        }
    return WriteArray('b', count, bytes.data(), per_item, 0);
}
bool FbxIO::FieldWriteArrayRaw(int count, const void* v, int per_item, int stride) {
    return WriteArray('c', count, (const unsigned char*)v, per_item, stride);
}

bool FbxIO::GetEmbeddedFileContent(const char* path, const char* alternative, const FbxClassId& owner,
                                   const std::vector<uint8_t>* held, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (embedded_callback_) {
        const FbxEmbeddedFileCallback::EState state =
            embedded_callback_->OnEmbeddedFileWrite(owner, path ? path : "", bytes);
        if (state == FbxEmbeddedFileCallback::eFailure) return false;
        if (state == FbxEmbeddedFileCallback::eHandled) return !bytes.empty();
        bytes.clear();
    }
    if (held && !held->empty()) {
        bytes = *held;
        return true;
    }
    for (const char* name : {path, alternative}) {
        if (!name || !*name) continue;
        std::FILE* f = std::fopen(name, "rb");
        if (!f) continue;
        uint8_t buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        if (!bytes.empty()) return true;
    }
    return false;
}

bool FbxIO::FieldWriteEmbeddedContent(const char* path, const std::vector<uint8_t>& bytes) {
    if (!WriteOpen("Write field error : Field not opened")) return false;
    // Chunks keep every value well below the record layer's limits.
    constexpr size_t kChunk = 524288;
    for (size_t at = 0; at < bytes.size(); at += kChunk)
        writer_->ValueR(bytes.data() + at, std::min(kChunk, bytes.size() - at));
    if (path && *path) embedded_paths_.insert(path);
    return true;
}

bool FbxIO::FieldWriteEmbeddedFile(const char* path, const char* alternative, const FbxClassId& owner,
                                   const std::vector<uint8_t>* held) {
    if (IsFileEmbedded(path)) return true;
    std::vector<uint8_t> bytes;
    return GetEmbeddedFileContent(path, alternative, owner, held, bytes) && FieldWriteEmbeddedContent(path, bytes);
}

void FbxIO::WriteComment(const char* text) {
    if (writer_ && !binary_) writer_->Comment(text ? text : "");
}

void FbxIO::WriteHeaderExtensionBegin() {
    FieldWriteBegin("FBXHeaderExtension");
    FieldWriteBlockBegin();
}

void FbxIO::WriteHeaderFinish() {
    if (writer_ && binary_ && project_encrypted_ && write_levels_.empty()) header_end_ = writer_->Tell();
}

bool FbxIO::ProjectWriteExtensionBegin(bool /*overwrite*/) {
    if (!writer_ || !binary_ || !write_levels_.empty() || in_extension_section_) return false;
    if (!FieldWriteBegin(kFbxExtensionSection)) return false;
    in_extension_section_ = FieldWriteBlockBegin();
    return in_extension_section_;
}

void FbxIO::WriteHeaderInfo(const FbxIOHeaderWriting& h) {
    // The writer's header record, else that of the project.
    const FbxFileHeaderInfo* info = h.info ? h.info : project_header_;
    FieldWriteI("FBXHeaderVersion", h.header_version);
    FieldWriteI("FBXVersion", h.file_version);
    if (h.encryption_type) FieldWriteI("EncryptionType", h.salt && h.check ? h.protection_type : 0);
    if (h.salt && h.check) {
        FieldWriteBegin("EncryptionSalt");
        FieldWriteR(h.salt, 16);
        FieldWriteEnd();
        FieldWriteBegin("EncryptionCheck");
        FieldWriteR(h.check, 16);
        FieldWriteEnd();
    }
    if (h.camera_resolution && info && info->mDefaultRenderResolution.mIsOK) {
        const FbxFileHeaderInfo::RenderResolution& r = info->mDefaultRenderResolution;
        FieldWriteBegin("CurrentCameraResolution");
        FieldWriteBlockBegin();
        FieldWriteC("CameraName", r.mCameraName);
        FieldWriteC("CameraResolutionMode", r.mResolutionMode);
        FieldWriteD("CameraResolutionW", r.mResolutionW);
        FieldWriteD("CameraResolutionH", r.mResolutionH);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
    const FbxLocalTime t = FbxHeaderTimeStamp(info);
    FieldWriteBegin("CreationTimeStamp");
    FieldWriteBlockBegin();
    const int stamp[] = {1000, t.mYear, t.mMonth, t.mDay, t.mHour, t.mMinute, t.mSecond, t.mMillisecond};
    const char* names[] = {"Version", "Year", "Month", "Day", "Hour", "Minute", "Second", "Millisecond"};
    for (int k = 0; k < 8; k++) FieldWriteI(names[k], stamp[k]);
    FieldWriteBlockEnd();
    FieldWriteEnd();
    FieldWriteC("Creator", FbxHeaderCreator(info));
    if (h.other_flags) {
        FieldWriteBegin("OtherFlags");
        FieldWriteBlockBegin();
        if (h.io_plugin) FieldWriteI("FlagIOPlugin", 1);
        FieldWriteI("TCDefinition", FbxGetTimecodeDefinition());
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
}

void FbxIO::WriteHeaderExtensionEnd() {
    FieldWriteBlockEnd();
    FieldWriteEnd();
}

}  // namespace fbxsdk
