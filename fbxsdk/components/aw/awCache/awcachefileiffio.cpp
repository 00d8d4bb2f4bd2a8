#include "fbxsdk/components/aw/awCache/awcachefileiffio.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "fbxsdk/components/filelib/filelib.h"

namespace {
constexpr uint32_t kCACH = iff::MakeTag('C', 'A', 'C', 'H'), kVRSN = iff::MakeTag('V', 'R', 'S', 'N'),
                   kSTIM = iff::MakeTag('S', 'T', 'I', 'M'), kETIM = iff::MakeTag('E', 'T', 'I', 'M'),
                   kMYCH = iff::MakeTag('M', 'Y', 'C', 'H'), kTIME = iff::MakeTag('T', 'I', 'M', 'E'),
                   kCHNM = iff::MakeTag('C', 'H', 'N', 'M'), kSIZE = iff::MakeTag('S', 'I', 'Z', 'E'),
                   kDBLA = iff::MakeTag('D', 'B', 'L', 'A'), kDVCA = iff::MakeTag('D', 'V', 'C', 'A'),
                   kINTA = iff::MakeTag('I', 'N', 'T', 'A'), kFBCA = iff::MakeTag('F', 'B', 'C', 'A'),
                   kFVCA = iff::MakeTag('F', 'V', 'C', 'A');

uint32_t BE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Reverses every value of `size` bytes in place (big-endian <-> native).
void Swap(uint8_t* p, size_t values, int size) {
    for (size_t i = 0; i < values; i++, p += size)
        for (int a = 0, b = size - 1; a < b; a++, b--) std::swap(p[a], p[b]);
}
}  // namespace

awCacheFileIffIO::awCacheFileIffIO(int mode, const std::string& extension)
    : awCacheFileIO(mode), extension_(extension) {
    iff_ = CreateIffFile(FormatFromExtension(extension), false);
}

awCacheFileIffIO::~awCacheFileIffIO() {
    if (iff_ && iff_->IsOpen()) iff_->Close();
}

awCacheFileIffIO::Format awCacheFileIffIO::FormatFromExtension(const std::string& format) {
    if (format == "mcc") return kIff4;
    if (format == "mcx") return kIff8;
    return kNone;
}

awCacheFileIffIO::Format awCacheFileIffIO::FormatFromTag(const uint8_t* b) {
    if (std::memcmp(b, "FOR4", 4) == 0) return kIff4;
    if (std::memcmp(b, "FOR8", 4) == 0) return kIff8;
    return kNone;
}

awCacheFileIffIO::Format awCacheFileIffIO::ReadFileFormat(const std::string& file_name) {
    FILE* f = filelib::CfFopenRegularForRead(file_name.c_str());
    if (!f) return kNone;
    uint8_t b[4];
    const size_t n = std::fread(b, 1, 4, f);
    std::fclose(f);
    return n == 4 ? FormatFromTag(b) : kNone;
}

std::unique_ptr<awIffFile> awCacheFileIffIO::CreateIffFile(Format format, bool allow_default) {
    if (format == kIff4) return std::make_unique<awIffFile4>();
    if (format == kIff8 || (format == kNone && allow_default)) return std::make_unique<awIffFile8>();
    return nullptr;
}

bool awCacheFileIffIO::Open(const std::string& file_name) {
    if (file_name.empty()) return false;
    file_name_ = file_name;
    if (!iff_) iff_ = CreateIffFile(ReadFileFormat(file_name), true);
    if (!iff_) return false;
    if (iff_->IsOpen()) iff_->Close();
    const char* mode = mode_ == kWrite ? "w" : mode_ == kUpdate ? "r+" : "r";
    // Data file names come from cache descriptions and scene files: they
    // name files, never a pipe, a descriptor, memory or a remote host, so
    // a relative one is opened below the current folder.
    const std::string path = file_name[0] == '/' ? file_name : "./" + file_name;
    // Nor a FIFO or a device, whose open or reads would wait without end.
    if (mode_ != kWrite && !filelib::CfIsRegularFile(path.c_str())) return false;
    if (!iff_->Open(path.c_str(), mode)) return false;
    if (mode_ == kWrite) return true;
    if (mode_ == kUpdate) {
        iff_->Seek(0, 2);
        return true;
    }
    return ReadHeader();
}

void awCacheFileIffIO::Close() {
    if (iff_ && iff_->IsOpen()) iff_->Close();
}

bool awCacheFileIffIO::ReadHeader() {
    if (mode_ == kWrite || !IsOpen()) return false;
    awIffTag tag = 0, type = 0;
    if (iff_->OpenGroup(&tag, &type) != 0 || type != kCACH) return false;
    uint32_t size = 0;
    if (iff_->GetChunk(&tag, &size) != 0) return false;
    if (tag == kVRSN) {
        if (!ReadString(kVRSN, version)) return false;
    } else {
        iff_->SkipChunk();
    }
    if (!ReadInt(kSTIM, start_time) || !ReadInt(kETIM, end_time)) return false;
    return iff_->CloseGroup() == 0;
}

bool awCacheFileIffIO::BeginGroup(uint32_t type) { return iff_ && iff_->BeginGroup(iff_->GetGroupTag(0), &type) == 0; }

bool awCacheFileIffIO::WriteHeader(const std::string& v, int32_t start, int32_t end) {
    if (!IsOpen()) return false;
    if (!BeginGroup(kCACH)) return false;
    if (!WriteString(kVRSN, v) || !WriteInt(kSTIM, start) || !WriteInt(kETIM, end)) return false;
    return iff_->EndGroup() == 0;
}

bool awCacheFileIffIO::BeginTimeBlock() { return IsOpen() && BeginGroup(kMYCH); }
bool awCacheFileIffIO::EndTimeBlock() { return IsOpen() && iff_->EndGroup() == 0; }
bool awCacheFileIffIO::NextTimeBlock() { return IsOpen() && FindGroup(kMYCH); }
bool awCacheFileIffIO::SkipTimeBlock() { return IsOpen() && iff_->CloseGroup() == 0; }
bool awCacheFileIffIO::WriteTime(int32_t t) { return WriteInt(kTIME, t); }
bool awCacheFileIffIO::ReadTime(int32_t& t) { return ReadInt(kTIME, t); }

bool awCacheFileIffIO::FindGroup(uint32_t type) {
    for (;;) {
        awIffTag tag = 0, ty = 0;
        if (iff_->OpenGroup(&tag, &ty) != 0) return false;
        if (ty == type) return true;
        if (iff_->CloseGroup() != 0) return false;
    }
}

bool awCacheFileIffIO::FindTime(int32_t t, int32_t& found) {
    if (!IsOpen()) return false;
    bool first = true;
    for (;;) {
        if (!NextTimeBlock()) {
            if (first) {
                first = false;
                if (!Rewind()) return false;
                continue;
            }
            return false;
        }
        int32_t bt = 0;
        if (!ReadTime(bt)) {
            SkipTimeBlock();
            return false;
        }
        if (bt == t) {
            found = bt;
            return true;
        }
        if (bt > t) {
            SkipTimeBlock();
            if (first) {
                first = false;
                if (!Rewind()) return false;
                continue;
            }
            return false;
        }
        first = false;
        if (!SkipTimeBlock()) return false;
    }
}

bool awCacheFileIffIO::ReadInt(uint32_t tag, int32_t& v) {
    if (!IsOpen()) return false;
    awIffTag t = 0;
    uint32_t size = 0;
    const uint8_t* p = static_cast<const uint8_t*>(iff_->ReadChunk(&t, &size));
    if (!p || t != tag || size != 4) return false;
    v = int32_t(BE32(p));
    return true;
}

bool awCacheFileIffIO::WriteInt(uint32_t tag, int32_t v) {
    if (!IsOpen()) return false;
    const uint8_t b[4] = {uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8),
                          uint8_t(v)};
    return iff_->WriteChunk(&tag, 4, b) == 0;
}

bool awCacheFileIffIO::WriteString(uint32_t tag, const std::string& text) {
    if (!IsOpen()) return false;
    if (iff_->BeginChunk(&tag) != 0) return false;
    if (iff_->WriteString(text.c_str()) != int64_t(text.size()) + 1) return false;
    return iff_->EndChunk() == 0;
}

bool awCacheFileIffIO::ReadString(uint32_t tag, std::string& text) {
    if (!IsOpen()) return false;
    awIffTag t = 0;
    uint32_t size = 0;
    if (iff_->GetChunk(&t, &size) != 0) return false;
    bool ok = false;
    // A size the rest of the file cannot hold (an open-ended or damaged
    // chunk's) is refused before the buffer is sized by it.
    const int64_t left = int64_t(iff_->GetFileSize()) - iff_->Tell();
    if (t == tag && size > 0 && int64_t(size) <= left) {
        std::vector<char> buf(size_t(size) + 1);
        iff_->ReadLine(buf.data(), int64_t(size));
        text = buf.data();
        ok = true;
    }
    iff_->SkipChunk();
    return ok;
}

int32_t awCacheFileIffIO::ReadSize() {
    int32_t n = 0;
    return ReadInt(kSIZE, n) ? n : 0;
}

bool awCacheFileIffIO::WriteArray(uint32_t tag, const void* v, int32_t n, int value_size, int per_element) {
    if (!IsOpen() || n < 0 || (n > 0 && !v)) return false;
    if (!WriteInt(kSIZE, n)) return false;
    const size_t values = size_t(n) * size_t(per_element);
    std::vector<uint8_t> swapped(values * size_t(value_size));
    if (!swapped.empty()) std::memcpy(swapped.data(), v, swapped.size());
    Swap(swapped.data(), values, value_size);
    return iff_->WriteChunk(&tag, uint32_t(swapped.size()), swapped.data()) == 0;
}

bool awCacheFileIffIO::ReadArray(uint32_t tag, void* v, int32_t n, int value_size, int per_element) {
    if (!IsOpen() || n < 0 || !v) return false;
    awIffTag t = 0;
    uint32_t size = 0;
    const void* p = iff_->ReadChunk(&t, &size);
    const uint64_t want = uint64_t(n) * uint64_t(per_element) * uint64_t(value_size);
    if (!p || t != tag || uint64_t(size) != want) return false;
    std::memcpy(v, p, size_t(want));
    Swap(static_cast<uint8_t*>(v), size_t(n) * size_t(per_element), value_size);
    return true;
}

bool awCacheFileIffIO::WriteDoubleArray(const double* v, int32_t n) { return WriteArray(kDBLA, v, n, 8, 1); }
bool awCacheFileIffIO::ReadDoubleArray(double* v, int32_t n) { return ReadArray(kDBLA, v, n, 8, 1); }
bool awCacheFileIffIO::WriteFloatArray(const float* v, int32_t n) { return WriteArray(kFBCA, v, n, 4, 1); }
bool awCacheFileIffIO::ReadFloatArray(float* v, int32_t n) { return ReadArray(kFBCA, v, n, 4, 1); }
bool awCacheFileIffIO::WriteIntArray(const int32_t* v, int32_t n) { return WriteArray(kINTA, v, n, 4, 1); }
bool awCacheFileIffIO::ReadIntArray(int32_t* v, int32_t n) { return ReadArray(kINTA, v, n, 4, 1); }
bool awCacheFileIffIO::WriteDoubleVectorArray(const double* v, int32_t n) { return WriteArray(kDVCA, v, n, 8, 3); }
bool awCacheFileIffIO::ReadDoubleVectorArray(double* v, int32_t n) { return ReadArray(kDVCA, v, n, 8, 3); }
bool awCacheFileIffIO::WriteFloatVectorArray(const float* v, int32_t n) { return WriteArray(kFVCA, v, n, 4, 3); }
bool awCacheFileIffIO::ReadFloatVectorArray(float* v, int32_t n) { return ReadArray(kFVCA, v, n, 4, 3); }

bool awCacheFileIffIO::WriteChannelName(const std::string& name) { return WriteString(kCHNM, name); }

bool awCacheFileIffIO::FindChannel(const std::string& name) {
    if (!IsOpen()) return false;
    for (;;) {
        awIffTag t = 0;
        uint32_t size = 0;
        if (iff_->GetChunk(&t, &size) != 0) return false;
        if (t != kCHNM) {
            if (iff_->SkipChunk() != 0) return false;
            continue;
        }
        std::string found;
        if (!ReadString(kCHNM, found)) return false;
        if (found == name) return true;
    }
}

bool awCacheFileIffIO::ReadChannelName(std::string& name) { return ReadString(kCHNM, name); }

bool awCacheFileIffIO::Rewind() {
    if (!IsOpen()) return false;
    iff_->Close();
    return Open(file_name_);
}

int64_t awCacheFileIffIO::PeekChunkSize() {
    if (!IsOpen()) return -1;
    awIffTag t = 0;
    uint32_t size = 0;
    return iff_->GetChunk(&t, &size) == 0 ? int64_t(size) : -1;
}
