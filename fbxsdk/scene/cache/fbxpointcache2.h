#pragma once
// PC2 point caches: a 32-byte header ("POINTCACHE2", version 1, point count,
// start frame, sample rate, sample count) and then, per sample, x, y, z of
// every point as little-endian 32-bit floats.
#include <cstdint>
#include <cstdio>

namespace fbxsdk {

class FbxPointCache2 {
public:
    FbxPointCache2() = default;
    ~FbxPointCache2();
    FbxPointCache2(const FbxPointCache2&) = delete;
    FbxPointCache2& operator=(const FbxPointCache2&) = delete;

    // Reading validates the header; writing creates the file.
    bool Open(const char* file_name, bool write);
    bool WriteHeader(int point_count, int sample_count, float start_frame, float sample_rate);
    // Appends one sample of the header's point count (x, y, z per point).
    bool WriteSample(const float* points);
    // Reads sample `index` into `destination`. When `expected_points` is not
    // the header's count it is set to it and the read fails.
    bool ReadSample(int index, float* destination, int& expected_points);
    void Close();
    static int GetHeaderSize() { return 32; }

    int GetVersion() const { return version_; }
    int GetPointCount() const { return point_count_; }
    float GetStartFrame() const { return start_frame_; }
    float GetSampleRate() const { return sample_rate_; }
    int GetSampleCount() const { return sample_count_; }
    int GetSamplesWritten() const { return samples_written_; }
    bool IsOpen() const { return stream_ != nullptr; }

private:
    bool ReadHeader();
    FILE* stream_ = nullptr;
    int version_ = 0;
    int point_count_ = 0;
    float start_frame_ = 0;
    float sample_rate_ = 0;
    int sample_count_ = 0;
    int samples_written_ = 0;
};

}  // namespace fbxsdk
