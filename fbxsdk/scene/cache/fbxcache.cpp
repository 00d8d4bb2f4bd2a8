#include "fbxsdk/scene/cache/fbxcache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "fbxsdk/components/aw/awCache/awcachedescription.h"
#include "fbxsdk/fileio/alembic/fbxalembicadapter.h"
#include "fbxsdk/scene/cache/fbxmayacacheadapter.h"
#include "fbxsdk/scene/cache/fbxpointcache2.h"
#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxCache)

namespace {

std::string Slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// The folder of a path with "/" appended, and its file name without the
// extension.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string FullPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

void Fail(FbxStatus* status, const char* text) {
    if (status) status->SetCode(FbxStatus::eFailure, "%s", text);
}

}  // namespace

FbxCacheData::~FbxCacheData() {
    delete maya;
    delete pc2;
    delete alembic;
    FbxFree(points);
}

void FbxCache::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    CacheFile = FbxDeclareProperty(this, "KString", "CacheFileName", FbxString(), force);
    CacheFileAbsolutePath = FbxDeclareProperty(this, "KString", "CacheAbsoluteFileName", FbxString(), force);
    CacheFileType = FbxDeclareProperty(this, "int", "CacheFileType", 0, force);
}

void FbxCache::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    read_buffer_ = nullptr;
    read_capacity_ = 0;
    component_size_ = components_ = elements_ = value_count_ = 0;
    conversion_ = nullptr;
    conversion_size_ = 0;
    data_ = new FbxCacheData();
    if (!from) CacheFileType.Set(0);
}

void FbxCache::Destruct(bool recursive) {
    delete data_;
    data_ = nullptr;
    FbxFree(read_buffer_);
    read_buffer_ = nullptr;
    FbxFree(conversion_);
    conversion_ = nullptr;
    FbxObject::Destruct(recursive);
}

void FbxCache::SetCacheFileName(const char* relative, const char* absolute, FbxStatus* status) {
    CacheFile.Set(FbxString(relative));
    CacheFileAbsolutePath.Set(FbxString(absolute));
    if (status) status->Clear();
}

void FbxCache::GetCacheFileName(FbxString& relative, FbxString& absolute) const {
    relative.Clear();
    absolute.Clear();
    relative = CacheFile.Get();
    absolute = CacheFileAbsolutePath.Get();
}

bool FbxCache::SetCacheFileFormat(ECacheFormat format, FbxStatus* status) {
    if (status) status->Clear();
    return CacheFileType.Set(int(format));
}

int FbxCache::GetCacheFileFormat() const { return CacheFileType.Get(); }

bool FbxCache::OpenFileForRead(FbxStatus* status) {
    return OpenFile(eRead, 0, 1.0, nullptr, nullptr, 0, 0, 0.0, status, kDoubleVectorArray, 1);
}

bool FbxCache::OpenFile(int mode, int file_count, double frame_rate, const char* channel_name,
                        const char* interpretation, int sample_count, int point_count, double start_frame,
                        FbxStatus* status, int data_type, int data_64bit) {
    if (status) status->Clear();
    const int format = GetCacheFileFormat();
    if ((format == ePointCache2 && data_->pc2) || (format == eMayaCache && data_->maya) ||
        (format == eAlembicCache && data_->alembic))
        return mode == data_->open_mode;
    if (format == eUnknownCacheFormat) {
        Fail(status, "Invalid/unspecified cache format");
        return false;
    }
    if (frame_rate < DBL_EPSILON) {
        Fail(status, "Invalid sampling rate");
        return false;
    }
    std::string relative = Slashes(CacheFile.Get().Std());
    std::string absolute = Slashes(CacheFileAbsolutePath.Get().Std());
    std::string folder = FolderOf(absolute) + "/";
    std::string base = BaseNameOf(absolute);
    const char* ext = format == ePointCache2 ? ".pc2" : format == eMayaCache ? ".xml" : ".abc";
    const std::string expected = folder + base + ext;
    if (mode == eRead && !Exists(expected)) {
        absolute = Slashes(FullPath(relative));
        folder = FolderOf(absolute) + "/";
        base = BaseNameOf(absolute);
        const std::string second = folder + base + ext;
        if (!Exists(second)) {
            if (status)
                status->SetCode(FbxStatus::eFailure, "Cache file not found: %s, %s", expected.c_str(), second.c_str());
            return false;
        }
    }
    switch (format) {
    case ePointCache2: {
        auto* pc2 = new FbxPointCache2();
        if (mode == eRead) {
            if (!pc2->Open(absolute.c_str(), false)) {
                delete pc2;
                return false;
            }
        } else if (!pc2->Open(absolute.c_str(), true) ||
                   !pc2->WriteHeader(point_count, sample_count, float(start_frame), 1.0f)) {
            if (status)
                status->SetCode(FbxStatus::eFailure, "Cache file could not be created: %s%s", folder.c_str(),
                                base.c_str());
            delete pc2;
            return false;
        }
        data_->pc2 = pc2;
        if (mode != eRead && point_count > 0) {
            FbxFree(data_->points);
            data_->points = FbxNewFloatArray(FbxAllocSize(size_t(point_count), 3));
            data_->points_size = 3 * point_count;
        }
        data_->open_mode = mode;
        return true;
    }
    case eMayaCache: {
        auto* maya = new FbxMayaCacheFile();
        if (mode == eRead) {
            if (!maya->OpenForRead(base.c_str(), folder.c_str())) {
                delete maya;
                return false;
            }
            data_->maya = maya;
            maya->PrepareRead(true);
            data_->open_mode = mode;
            return true;
        }
        data_->maya = maya;
        int index = 0;
        if (!maya->OpenForWrite(folder.c_str(), base.c_str(), file_count == 1 ? 1 : 0, data_64bit ? "mcx" : "mcc",
                                int(6000.0 / frame_rate)) ||
            !AddMayaChannel(channel_name ? channel_name : base.c_str(), data_type,
                            interpretation ? interpretation : "Points", index, status)) {
            if (status)
                status->SetCode(FbxStatus::eFailure, "Cache file could not be created: %s%s", folder.c_str(),
                                base.c_str());
            delete maya;
            data_->maya = nullptr;
            return false;
        }
        data_->open_mode = mode;
        return true;
    }
    case eAlembicCache: {
        if (mode != eRead) {
            Fail(status, "Alembic Cache file write is not supported");
            return false;
        }
        auto* a = new FbxAlembicAdapter();
        if (!a->Open(absolute.c_str(), 1)) {
            delete a;
            return false;
        }
        data_->alembic = a;
        data_->open_mode = mode;
        return true;
    }
    default: return false;
    }
}

bool FbxCache::CloseFile(FbxStatus* status) {
    if (status) status->Clear();
    switch (GetCacheFileFormat()) {
    case ePointCache2:
        if (data_->pc2 && data_->open_mode == eWrite) data_->pc2->Close();
        delete data_->pc2;
        data_->pc2 = nullptr;
        break;
    case eMayaCache:
        if (data_->maya && data_->open_mode == eWrite) data_->maya->WriteDescription();
        delete data_->maya;
        data_->maya = nullptr;
        break;
    case eAlembicCache:
        delete data_->alembic;
        data_->alembic = nullptr;
        break;
    default: break;
    }
    if (status) status->Clear();
    return true;
}

int FbxCache::GetChannelIndex(const char* name, FbxStatus* status) {
    const int format = GetCacheFileFormat();
    if (format == eUnknownCacheFormat) return -1;
    const bool open = (format == ePointCache2 && data_->pc2) || (format == eMayaCache && data_->maya) ||
                      (format == eAlembicCache && data_->alembic);
    if ((format >= ePointCache2 && format <= eAlembicCache) && !open) {
        Fail(status, "Cache file not open!");
        return -1;
    }
    if (status) status->Clear();
    if (!name || !*name) return 0;
    if (format == ePointCache2) return 0;
    if (format == eMayaCache) {
        int index = -1;
        return data_->maya->GetChannelIndex(name, index) ? index : -1;
    }
    if (format == eAlembicCache) {
        int handle = -1;
        return data_->alembic->GetChannelIndex(name, handle) ? handle : -1;
    }
    return -1;
}

bool FbxCache::GetChannelInterpretation(int channel, FbxString& out, FbxStatus* status) {
    if (GetCacheFileFormat() != eMayaCache) {
        Fail(status, "Invalid/unspecified cache format");
        return false;
    }
    if (!data_->maya) {
        Fail(status, "Cache file not opened");
        return false;
    }
    if (channel < 0 || channel >= data_->maya->GetChannelCount()) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
        return false;
    }
    std::string text;
    if (!data_->maya->GetChannelInterpretation(channel, text)) {
        Fail(status, "Error retrieving channel interpretation data");
        return false;
    }
    if (status) status->Clear();
    out = text.c_str();
    return true;
}

bool FbxCache::IsFloatDataType(int type) { return type == kFloatArray || type == kFloatVectorArray; }

unsigned int FbxCache::GetComponentCount(int type) {
    switch (type) {
    case kDoubleArray:
    case kInt32Array:
    case kFloatArray: return 1;
    case kDoubleVectorArray:
    case kFloatVectorArray: return 3;
    default: return 0;
    }
}

unsigned int FbxCache::GetComponentSize(int type) {
    switch (type) {
    case kDoubleArray:
    case kDoubleVectorArray: return 8;
    case kInt32Array:
    case kFloatArray:
    case kFloatVectorArray: return 4;
    default: return 0;
    }
}

bool FbxCache::PrepareReadBuffer(unsigned int component_size, unsigned int components, unsigned int elements,
                                 bool convert) {
    if (!component_size || !components || !elements) return false;
    if (!read_buffer_ || component_size != component_size_ || components != components_ || elements != elements_) {
        const uint64_t needed = uint64_t(component_size) * components * elements;
        if (needed > uint64_t(INT32_MAX)) return false;
        if (int(needed) > read_capacity_ || !read_buffer_) {
            read_buffer_ = static_cast<uint8_t*>(FbxRealloc(read_buffer_, size_t(needed)));
            if (!read_buffer_) return false;
            read_capacity_ = int(needed);
        }
        component_size_ = component_size;
        components_ = components;
        elements_ = elements;
        value_count_ = components * elements;
    }
    if (convert && (!conversion_ || conversion_size_ < value_count_)) {
        conversion_ = static_cast<float*>(FbxRealloc(conversion_, FbxAllocSize(value_count_, sizeof(float))));
        if (!conversion_) return false;
        conversion_size_ = value_count_;
    }
    return true;
}

bool FbxCache::Read(float** data, unsigned int& length, const FbxTime& time, unsigned int channel) {
    bool ok = false;
    switch (GetCacheFileFormat()) {
    case ePointCache2: ok = ReadPointCache2(data, length, time); break;
    case eMayaCache: ok = ReadMaya(data, length, time, channel); break;
    case eAlembicCache: ok = ReadAlembic(data, length, time, channel); break;
    default: break;
    }
    if (!ok) {
        length = 0;
        if (data) *data = nullptr;
    }
    return ok;
}

bool FbxCache::ReadPointCache2(float** data, unsigned int& length, const FbxTime& time) {
    FbxPointCache2* pc2 = data_->pc2;
    if (!pc2 || data_->open_mode != eRead) return false;
    const int points = pc2->GetPointCount();
    if (points <= 0) return false;
    if (!PrepareReadBuffer(4, 3, unsigned(points), false)) return false;
    if (data) {
        // Sample i is frame i of the default time mode (whole frames,
        // truncated toward zero): the header's start frame and sample rate
        // do not move the samples. A negative frame or one past the last
        // sample has no points.
        const int64_t frame = time.GetFrameCount();
        if (frame < 0 || frame > INT32_MAX) return false;
        int expected = points;
        if (!pc2->ReadSample(int(frame), reinterpret_cast<float*>(read_buffer_), expected)) return false;
        *data = reinterpret_cast<float*>(read_buffer_);
    }
    length = 3u * unsigned(points);
    return true;
}

bool FbxCache::ReadMaya(float** data, unsigned int& length, const FbxTime& time, unsigned int channel) {
    FbxMayaCacheFile* maya = data_->maya;
    int type = 0;
    if (!maya || !maya->GetChannelDataType(int(channel), type)) return false;
    // 6000 cache ticks a second: ticks x 6 / 141,120, which is ticks / 23,520
    // without the product that overflows for far times.
    const int64_t ticks = time.Get() / 23520;
    const int cache_time = int(std::clamp<int64_t>(ticks, INT32_MIN, INT32_MAX));
    int elements = 0;
    if (!maya->GetChannelDataCount(int(channel), cache_time, elements) || elements <= 0) return false;
    const bool as_read = type == kFloatArray || type == kFloatVectorArray;
    if (!PrepareReadBuffer(GetComponentSize(type), GetComponentCount(type), unsigned(elements), !as_read)) return false;
    if (data) {
        if (!maya->Read(int(channel), cache_time, read_buffer_, elements)) return false;
        switch (type) {
        case kDoubleArray:
        case kDoubleVectorArray:
            for (unsigned i = 0; i < value_count_; i++) {
                double d;
                std::memcpy(&d, read_buffer_ + size_t(i) * 8, 8);
                conversion_[i] = float(d);
            }
            *data = conversion_;
            break;
        case kInt32Array:
            for (unsigned i = 0; i < value_count_; i++) {
                int32_t v;
                std::memcpy(&v, read_buffer_ + size_t(i) * 4, 4);
                conversion_[i] = float(v);
            }
            *data = conversion_;
            break;
        case kFloatArray:
        case kFloatVectorArray: *data = reinterpret_cast<float*>(read_buffer_); break;
        default: return false;
        }
    }
    length = value_count_;
    return true;
}

bool FbxCache::ReadAlembic(float** data, unsigned int& length, const FbxTime& time, unsigned int channel) {
    FbxAlembicAdapter* a = data_->alembic;
    if (!a) return false;
    const int element_size = a->GetChannelElementSize(int(channel));
    const int dimension = a->GetChannelDimension(int(channel));
    const int points = a->GetChannelPointCount(int(channel));
    const bool is_float = a->IsChannelFloat(int(channel));
    if (element_size <= 0 || dimension <= 0 || points <= 0) return false;
    const unsigned component = unsigned(element_size / dimension);
    if (!PrepareReadBuffer(component, unsigned(dimension), unsigned(points), !is_float)) return false;
    if (data) {
        // Points and normals come back as 3 floats, UVs as 2: a property of
        // another element size under one of those names is refused.
        if (!is_float || component != 4) return false;
        if (!a->Read(int(channel), read_buffer_, points, time)) return false;
        *data = reinterpret_cast<float*>(read_buffer_);
    }
    length = unsigned(dimension) * unsigned(points);
    return true;
}

bool FbxCache::AddMayaChannel(const char* name, int data_type, const char* interpretation, int& index,
                              FbxStatus* status) {
    if (status) status->Clear();
    if (!name || !interpretation || !data_->maya) {
        if (status) status->SetCode(FbxStatus::eInvalidParameter);
        return false;
    }
    return data_->maya->AddChannel(name, interpretation, data_type, index);
}

bool FbxCache::Write(const float* points, FbxStatus* status) {
    if (status) status->Clear();
    if (GetCacheFileFormat() != ePointCache2 || !data_->pc2 || data_->open_mode != eWrite) {
        Fail(status, "Cache file not open!");
        return false;
    }
    if (!data_->pc2->WriteSample(points)) {
        Fail(status, "Cache file could not be written");
        return false;
    }
    return true;
}

namespace {
template <class T> T* NewArray(size_t n) {
    const size_t bytes = FbxAllocSize(n, sizeof(T));
    if (bytes == SIZE_MAX) throw std::bad_alloc();
    return static_cast<T*>(FbxMalloc(bytes));
}
}  // namespace

float* FbxNewFloatArray(size_t n) { return NewArray<float>(n); }
double* FbxNewDoubleArray(size_t n) { return NewArray<double>(n); }

void FbxRegisterCacheClasses(FbxManager& manager) { manager.RegisterFbxClass<FbxCache>("FbxCache", "Cache", nullptr); }

}  // namespace fbxsdk
