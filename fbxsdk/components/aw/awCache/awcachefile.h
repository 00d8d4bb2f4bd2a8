#pragma once
// One Maya cache on disk: the description file and the channel data, in one
// data file or in one file per frame. Channels are read at a cache time
// (6000 ticks a second), exactly or interpolated between samples; in
// windowed reading a few samples of every channel are kept in memory so that
// one time step of all channels touches the data file once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fbxsdk/components/aw/awCache/awcachedescription.h"
#include "fbxsdk/components/aw/awCache/awcachefileiffio.h"

enum awCacheInterpolation : int32_t { kNoInterpolation = 0, kPrevious = 1, kNext = 2, kLinear = 3, kCubic = 4 };

struct awCacheSample {
    int32_t time = 0;
    std::vector<uint8_t> data;
    int32_t count = 0;
};

// Bytes of one element of a data type, 0 for the types that cannot be read.
int awCacheElementSize(int32_t data_type);
// Values per element: 3 for the vector arrays, else 1.
int awCacheValuesPerElement(int32_t data_type);

class awCacheChannel {
public:
    awCacheChannel(const std::string& name, const std::string& interpretation, int32_t data_type);
    ~awCacheChannel() = default;

    bool HasName(const std::string& name) const { return name_ == name; }
    const std::string& GetName() const { return name_; }
    const std::string& GetInterpretation() const { return interpretation_; }
    int32_t GetDataType() const { return data_type_; }
    int32_t GetInterpolation() const { return interpolation_; }
    void SetInterpolation(int32_t i) { interpolation_ = i; }
    int32_t GetSamplingType() const { return sampling_type_; }
    int32_t GetSamplingRate() const { return rate_; }
    int32_t GetStartTime() const { return start_; }
    int32_t GetEndTime() const { return end_; }
    void SetSampling(int32_t rate, int32_t start, int32_t end) {
        rate_ = rate;
        start_ = start;
        end_ = end;
    }

    bool AddSampleTime(int32_t t);
    bool ConvertToIrregular(int32_t t);
    void SetSamplingType(int32_t type);
    bool IsSampleTime(int32_t t) const;
    bool HasNoSampleTimes() const;
    bool GetNextSampleTime(int32_t t, int32_t& out) const;
    bool GetPreviousSampleTime(int32_t t, int32_t& out) const;
    const std::vector<int32_t>& GetSampleTimes() const { return times_; }

    bool StoreSample(const void* data, int32_t count, int32_t t, bool add_time);
    // Copies the sample held at t when it has `count` elements.
    bool CopySample(void* destination, int32_t count, int32_t t);
    bool HasSample(int32_t t);
    // The bytes of the sample held at t (valid until it is replaced or
    // evicted), or null.
    const void* GetSampleData(int32_t t);
    void EvictSample(const std::vector<int32_t>& keep);
    int GetSampleCount();
    void ClearSamples();

private:
    // Under the lock: a sample put in time order (replacing one at its
    // time), the one held at t, and a sample's bytes given back.
    void InsertSample(awCacheSample&& s);
    awCacheSample* FindSample(int32_t t);
    static void FreeSampleData(awCacheSample& s);
    std::string name_, interpretation_;
    int32_t data_type_;
    int32_t interpolation_;
    int32_t sampling_type_ = kRegular;
    int32_t rate_ = 0;
    int32_t start_ = 0;
    int32_t end_ = -1;
    std::mutex lock_;
    std::vector<awCacheSample> samples_;  // sorted by time
    std::vector<int32_t> times_;          // irregular channels: sorted, unique
};

class awCacheFile {
public:
    static awCacheFile* Create();
    void Release();
    ~awCacheFile();

    void SetDirectory(const std::string& d) { directory_ = d; }
    void SetBaseName(const std::string& b) { base_name_ = b; }
    void SetIO(awCacheFileIO* io);
    awCacheFileIO* GetIO() const { return io_.get(); }
    void SetFileType(int32_t type) { file_type_ = type; }
    int32_t GetFileType() const { return file_type_; }
    void SetFormat(const std::string& f) { format_ = f; }
    const std::string& GetFormat() const { return format_; }
    void SetTimePerFrame(int32_t t) { time_per_frame_ = t; }
    int32_t GetTimePerFrame() const { return time_per_frame_; }
    void AddExtra(const std::string& e) { extras_.push_back(e); }
    int GetExtraCount() const { return int(extras_.size()); }
    int GetChannelCount() const { return int(channels_.size()); }
    awCacheChannel* GetChannel(int i) const {
        return i >= 0 && i < GetChannelCount() ? channels_[size_t(i)].get() : nullptr;
    }

    std::string GetDescriptionFileName() const;
    std::string GetDataFileName() const;
    std::string GetFrameFileName(int32_t t) const;

    bool AddChannel(const std::string& name, const std::string& interpretation, int32_t data_type, int& index);
    bool FindChannel(const std::string& name, int& index) const;
    bool GetChannelDataType(int index, int32_t& out) const;
    bool GetChannelName(int index, std::string& out) const;
    bool GetChannelInterpretation(int index, std::string& out) const;
    std::unique_ptr<uint8_t[]> AllocChannelBuffer(int index, int32_t count) const;
    bool GetTimeRange(int32_t& start, int32_t& end) const;

    bool ReadDescription(const std::string& base_name, const std::string& directory);
    bool WriteDescription();
    bool WriteDescriptionTo(const std::string& file_name);

    void SetWindowedReading(bool on) { windowed_ = on; }
    bool GetWindowedReading() const { return windowed_; }
    bool LoadSampleTimes();
    bool GetNextSampleTime(int32_t t, int32_t& out);
    bool GetPreviousSampleTime(int32_t t, int32_t& out);

    bool GetElementCount(int index, int32_t t, int32_t& count);
    // `data` points to the caller's block of count elements.
    bool ReadChannel(int index, int32_t t, int32_t count, void* data, int32_t& out_count);

    int32_t GetRequestedTime();

private:
    awCacheFile() = default;
    bool ReadElementCountFromFile(int index, int32_t t, int32_t& count);
    bool ReadSample(int index, int32_t t, int32_t count, void* data, int32_t& out_count);
    bool ReadInterpolated(int index, int32_t t, int32_t count, void* data, bool retried = false);
    bool ReadLinear(int index, int32_t t0, int32_t t1, int32_t t, int32_t count, void* data);
    bool ReadCubic(int index, int32_t t0, int32_t t1, int32_t t, int32_t count, void* data);
    // The Catmull-Rom spline through p0..p3 between p1 (u = 0) and p2 (u = 1).
    static float CatmullRomFloat(float p0, float p1, float p2, float p3, float u);
    static double CatmullRomDouble(double p0, double p1, double p2, double p3, double u);
    bool ReadSampleFromFile(int index, int32_t t, int32_t count, void* data, int32_t& out_count);
    bool ReadChannelData(int32_t type, void* data, int32_t count);
    bool CheckDataSize(int32_t type, int32_t count);
    bool LoadSamples(int32_t t, const std::vector<int32_t>& keep);
    std::vector<int32_t> CollectWindowTimes(int32_t t);
    bool LoadChannelSampleTimes(awCacheChannel& c);
    bool ListFrameTimes(std::vector<int32_t>& times);
    bool ScanSampleTimes(awCacheChannel& c);
    bool OpenFrame(int32_t t);
    void SetRequestedTime(int32_t t);

    std::unique_ptr<awCacheFileIO> io_;
    int32_t file_type_ = 0;
    std::string directory_, base_name_;
    std::string format_ = "mcc";
    int32_t time_per_frame_ = 250;
    bool windowed_ = false;
    std::vector<std::string> extras_;
    std::vector<std::unique_ptr<awCacheChannel>> channels_;
    int32_t ref_count_ = 0;
    std::mutex ref_lock_;
    int32_t window_size_ = 3;
    int32_t requested_time_ = 0;
    bool requested_time_set_ = false;
    std::mutex requested_lock_;
    bool frame_times_listed_ = false;
    std::vector<int32_t> frame_times_;
};
