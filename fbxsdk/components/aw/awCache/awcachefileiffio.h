#pragma once
// The channel data files of a Maya cache over IFF: a "CACH" header group
// (version, start and end time), then one "MYCH" group per time step holding
// "TIME" (one-file caches) and, per channel, "CHNM", "SIZE" and the typed
// array. Files of format "mcc" (extension "mc") are 4-byte IFF, "mcx" 8-byte.
#include <cstdint>
#include <memory>
#include <string>

#include "fbxsdk/components/iff/awiff.h"

class awCacheFileIO {
public:
    enum Mode { kRead = 0, kWrite = 1, kUpdate = 2 };
    explicit awCacheFileIO(int mode) : mode_(mode) {}
    virtual ~awCacheFileIO() = default;
    virtual bool Open(const std::string& file_name) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool ReadHeader() = 0;
    virtual bool WriteHeader(const std::string& version, int32_t start, int32_t end) = 0;
    virtual bool BeginTimeBlock() = 0;
    virtual bool EndTimeBlock() = 0;
    virtual bool NextTimeBlock() = 0;
    virtual bool SkipTimeBlock() = 0;
    virtual bool WriteTime(int32_t t) = 0;
    virtual bool ReadTime(int32_t& t) = 0;
    virtual bool FindTime(int32_t t, int32_t& found) = 0;
    virtual bool ReadTimeValue(int32_t& t) = 0;
    virtual int32_t ReadSize() = 0;
    virtual bool WriteDoubleArray(const double* v, int32_t n) = 0;
    virtual bool ReadDoubleArray(double* v, int32_t n) = 0;
    virtual bool WriteFloatArray(const float* v, int32_t n) = 0;
    virtual bool ReadIntArray(int32_t* v, int32_t n) = 0;
    virtual bool WriteIntArray(const int32_t* v, int32_t n) = 0;
    virtual bool ReadFloatArray(float* v, int32_t n) = 0;
    virtual bool WriteDoubleVectorArray(const double* v, int32_t n) = 0;
    virtual bool ReadDoubleVectorArray(double* v, int32_t n) = 0;
    virtual bool WriteFloatVectorArray(const float* v, int32_t n) = 0;
    virtual bool ReadFloatVectorArray(float* v, int32_t n) = 0;
    virtual bool WriteChannelName(const std::string& name) = 0;
    virtual bool FindChannel(const std::string& name) = 0;
    virtual bool ReadChannelName(std::string& name) = 0;
    virtual bool Rewind() = 0;
    virtual std::string GetDataExtension() const = 0;
    // The byte size of the next chunk without reading it (-1 when there is
    // none): a count read from a file is checked against it before a buffer
    // is sized by that count.
    virtual int64_t PeekChunkSize() = 0;
    // Passes over the next chunk of the block.
    virtual bool SkipChunk() = 0;

    int32_t start_time = 0;
    int32_t end_time = 0;
    std::string version;

protected:
    int mode_;
};

class awCacheFileIffIO : public awCacheFileIO {
public:
    enum Format { kNone = 0, kIff4 = 4, kIff8 = 8 };
    awCacheFileIffIO(int mode, const std::string& extension);
    ~awCacheFileIffIO() override;

    static Format FormatFromExtension(const std::string& format);
    static Format FormatFromTag(const uint8_t* first4);
    static Format ReadFileFormat(const std::string& file_name);
    static std::unique_ptr<awIffFile> CreateIffFile(Format format, bool allow_default);

    bool Open(const std::string& file_name) override;
    void Close() override;
    bool IsOpen() const override { return iff_ && iff_->IsOpen(); }
    bool ReadHeader() override;
    bool WriteHeader(const std::string& version, int32_t start, int32_t end) override;
    bool BeginTimeBlock() override;
    bool EndTimeBlock() override;
    bool NextTimeBlock() override;
    bool SkipTimeBlock() override;
    bool WriteTime(int32_t t) override;
    bool ReadTime(int32_t& t) override;
    bool FindTime(int32_t t, int32_t& found) override;
    bool ReadTimeValue(int32_t& t) override { return ReadTime(t); }
    int32_t ReadSize() override;
    bool WriteDoubleArray(const double* v, int32_t n) override;
    bool ReadDoubleArray(double* v, int32_t n) override;
    bool WriteFloatArray(const float* v, int32_t n) override;
    bool ReadIntArray(int32_t* v, int32_t n) override;
    bool WriteIntArray(const int32_t* v, int32_t n) override;
    bool ReadFloatArray(float* v, int32_t n) override;
    bool WriteDoubleVectorArray(const double* v, int32_t n) override;
    bool ReadDoubleVectorArray(double* v, int32_t n) override;
    bool WriteFloatVectorArray(const float* v, int32_t n) override;
    bool ReadFloatVectorArray(float* v, int32_t n) override;
    bool WriteChannelName(const std::string& name) override;
    bool FindChannel(const std::string& name) override;
    bool ReadChannelName(std::string& name) override;
    bool Rewind() override;
    std::string GetDataExtension() const override { return extension_ == "mcx" ? "mcx" : "mc"; }
    int64_t PeekChunkSize() override;
    bool SkipChunk() override { return IsOpen() && iff_->SkipChunk() == 0; }

    awIffFile* GetIffFile() const { return iff_.get(); }

private:
    bool ReadInt(uint32_t tag, int32_t& v);
    bool WriteInt(uint32_t tag, int32_t v);
    bool ReadString(uint32_t tag, std::string& text);
    bool WriteString(uint32_t tag, const std::string& text);
    bool FindGroup(uint32_t type);
    bool BeginGroup(uint32_t type);
    bool WriteArray(uint32_t tag, const void* v, int32_t n, int value_size, int values_per_element);
    bool ReadArray(uint32_t tag, void* v, int32_t n, int value_size, int values_per_element);

    std::unique_ptr<awIffFile> iff_;
    std::string file_name_;
    std::string extension_;
};
