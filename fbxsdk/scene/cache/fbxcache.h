#pragma once
// FbxCache: the scene object naming one file of per-point animation (a
// vertex cache) and reading a channel of it at a time. The file is a PC2
// point cache, a Maya cache (XML description with IFF channel data) or an
// Alembic archive, chosen by the property "CacheFileType".
#include <cstdint>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxPointCache2;
class FbxMayaCacheFile;
class FbxAlembicAdapter;

struct FbxCacheData {
    int open_mode = 0;  // 0 read, 1 write
    float* points = nullptr;
    int points_size = 0;
    FbxMayaCacheFile* maya = nullptr;
    FbxPointCache2* pc2 = nullptr;
    FbxAlembicAdapter* alembic = nullptr;
    ~FbxCacheData();
};

class FbxCache : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxCache, FbxObject)
public:
    enum ECacheFormat { eUnknownCacheFormat = 0, ePointCache2 = 1, eMayaCache = 2, eAlembicCache = 3 };
    enum EFileMode { eRead = 0, eWrite = 1 };

    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;

    void SetCacheFileName(const char* relative, const char* absolute, FbxStatus* status = nullptr);
    void GetCacheFileName(FbxString& relative, FbxString& absolute) const;
    bool SetCacheFileFormat(ECacheFormat format, FbxStatus* status = nullptr);
    int GetCacheFileFormat() const;

    // mode 0 read, 1 write; file_count 1 writes one Maya data file per frame;
    // channel name, interpretation, data type and 64-bit data describe the
    // Maya channel created when writing; sample count, point count and start
    // frame go into a new PC2 header.
    bool OpenFile(int mode, int file_count, double frame_rate, const char* channel_name, const char* interpretation,
                  int sample_count, int point_count, double start_frame, FbxStatus* status, int data_type,
                  int data_64bit);
    bool OpenFileForRead(FbxStatus* status = nullptr);
    bool CloseFile(FbxStatus* status = nullptr);
    int GetChannelIndex(const char* channel_name, FbxStatus* status = nullptr);
    bool GetChannelInterpretation(int channel, FbxString& out, FbxStatus* status = nullptr);
    // Points of a channel at a time; without a data pointer only the length.
    // The floats stay owned by the cache until the next read.
    bool Read(float** data, unsigned int& length, const FbxTime& time, unsigned int channel = 0);
    // PC2 caches opened for writing: appends the next sample (3 floats per
    // point of the header).
    bool Write(const float* points, FbxStatus* status = nullptr);

    static bool IsFloatDataType(int type);
    static unsigned int GetComponentCount(int type);
    static unsigned int GetComponentSize(int type);

    FbxPropertyString CacheFile, CacheFileAbsolutePath;
    FbxPropertyInt CacheFileType;

private:
    bool AddMayaChannel(const char* name, int data_type, const char* interpretation, int& index, FbxStatus* status);
    bool PrepareReadBuffer(unsigned int component_size, unsigned int components, unsigned int elements, bool convert);
    bool ReadPointCache2(float** data, unsigned int& length, const FbxTime& time);
    bool ReadMaya(float** data, unsigned int& length, const FbxTime& time, unsigned int channel);
    bool ReadAlembic(float** data, unsigned int& length, const FbxTime& time, unsigned int channel);

    FbxCacheData* data_ = nullptr;
    uint8_t* read_buffer_ = nullptr;
    int read_capacity_ = 0;
    unsigned int component_size_ = 0, components_ = 0, elements_ = 0, value_count_ = 0;
    float* conversion_ = nullptr;
    unsigned int conversion_size_ = 0;
};

// Registers FbxCache with a manager.
// n floats or doubles through FbxMalloc, freed with FbxFree; a count whose
// byte size overflows is refused (std::bad_alloc, as FbxMalloc fails).
float* FbxNewFloatArray(size_t n);
double* FbxNewDoubleArray(size_t n);

void FbxRegisterCacheClasses(FbxManager& manager);

}  // namespace fbxsdk
