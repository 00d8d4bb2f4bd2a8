#pragma once
// The description file of a Maya cache: an XML file naming the data files'
// layout and format, the time per frame and every channel with its data
// type, interpretation and sampling. Times are cache ticks, 6000 a second.
#include <cstdint>
#include <string>
#include <vector>

#include "fbxsdk/components/aw/awstring.h"

enum awCacheDataType : int32_t {
    kUnknownData = 0,
    kDouble = 1,
    kDoubleArray = 2,
    kDoubleVectorArray = 3,
    kInt32Array = 4,
    kFloatArray = 5,
    kFloatVectorArray = 6,
};

enum awCacheFileType : int32_t { kOneFile = 1, kOneFilePerFrame = 2 };
enum awCacheSamplingType : int32_t { kRegular = 0, kIrregular = 1 };

struct awCacheChannelInfo {
    awString name;
    int32_t data_type = kUnknownData;
    awString interpretation;
    int32_t sampling_type = kRegular;
    int32_t sampling_rate = 0;
    int32_t start_time = 0;
    int32_t end_time = 0;
};

class awCacheDescription {
public:
    explicit awCacheDescription(const std::string& file_name) : file_name_(file_name) {}
    ~awCacheDescription() = default;

    bool Read();
    bool Write();

    void SetFileType(int32_t type) { file_type_ = type; }
    void SetFormat(const std::string& format) { format_ = awString(format, awString::kLocale); }
    void SetTimeRange(int32_t start, int32_t end) {
        start_ = start;
        end_ = end;
        has_range_ = true;
    }
    void AddExtra(const std::string& line) { extras_.push_back(line); }
    void AddChannel(const std::string& name, int32_t data_type, const std::string& interpretation,
                    int32_t sampling_type, int32_t rate, int32_t start, int32_t end);

    int32_t GetFileType() const { return file_type_; }
    std::string GetFormat() const { return format_.ToUTF8(); }
    int GetExtraCount() const { return int(extras_.size()); }
    std::string GetExtra(int i) const { return extras_[size_t(i)].ToUTF8(); }
    int GetChannelCount() const { return int(channels_.size()); }
    bool GetChannelName(int i, std::string& out) const;
    bool GetChannelInterpretation(int i, std::string& out) const;
    bool GetChannelDataType(int i, int32_t& out) const;
    int32_t GetChannelSamplingType(int i) const;
    int32_t GetChannelSamplingRate(int i) const;
    int32_t GetChannelStartTime(int i) const;
    int32_t GetChannelEndTime(int i) const;
    bool HasTimeRange() const { return has_range_; }
    int32_t GetStartTime() const { return start_; }
    int32_t GetEndTime() const { return end_; }

    static const char* GetDataTypeName(int32_t code);
    static int32_t GetDataTypeCode(const char* name);

    awString version;  // in the locale's encoding
    int32_t time_per_frame = 0;
    bool has_time_per_frame = false;

private:
    bool ok(int i) const { return i >= 0 && i < int(channels_.size()); }
    awString file_name_;
    std::vector<awCacheChannelInfo> channels_;
    std::vector<awString> extras_;
    int32_t file_type_ = kOneFilePerFrame;
    int32_t start_ = 0, end_ = 0;
    bool has_range_ = false;
    awString format_ = awString("mcc");
};
