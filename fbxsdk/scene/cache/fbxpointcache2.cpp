#include "fbxsdk/scene/cache/fbxpointcache2.h"

#include <cstring>

#include "fbxsdk/components/filelib/filelib.h"

namespace fbxsdk {

namespace {
const char kSignature[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};

bool ReadLE32(FILE* f, uint32_t& v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}
bool WriteLE32(FILE* f, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}
float AsFloat(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
uint32_t AsBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
}  // namespace

FbxPointCache2::~FbxPointCache2() { Close(); }

void FbxPointCache2::Close() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
}

bool FbxPointCache2::Open(const char* file_name, bool write) {
    Close();
    if (!file_name) return false;
    // A cache to read is outside input: never a FIFO or a device.
    stream_ = write ? std::fopen(file_name, "wb") : filelib::CfFopenRegularForRead(file_name);
    if (!stream_) return false;
    return write || ReadHeader();
}

bool FbxPointCache2::ReadHeader() {
    char sig[12];
    if (std::fread(sig, 1, 12, stream_) != 12) return false;
    sig[11] = 0;
    if (std::strcmp(sig, kSignature) != 0) return false;
    uint32_t v = 0;
    if (!ReadLE32(stream_, v)) return false;
    version_ = int32_t(v);
    if (version_ != 1) return false;
    if (!ReadLE32(stream_, v)) return false;
    point_count_ = int32_t(v);
    if (point_count_ <= 0) return false;
    if (!ReadLE32(stream_, v)) return false;
    start_frame_ = AsFloat(v);
    if (!ReadLE32(stream_, v)) return false;
    sample_rate_ = AsFloat(v);
    if (!(sample_rate_ > 0)) return false;
    if (!ReadLE32(stream_, v)) return false;
    sample_count_ = int32_t(v);
    if (sample_count_ <= 0) return false;
    // Counts that claim more samples than the file holds are refused before
    // anyone sizes a buffer by them.
    const long here = std::ftell(stream_);
    if (std::fseek(stream_, 0, SEEK_END) != 0) return false;
    const int64_t size = std::ftell(stream_);
    if (std::fseek(stream_, here, SEEK_SET) != 0) return false;
    // Divided, not multiplied: two counts near their limit overflow 64 bits.
    const int64_t sample_bytes = int64_t(point_count_) * 12;
    const int64_t data_bytes = size - int64_t(GetHeaderSize());
    return data_bytes >= 0 && int64_t(sample_count_) <= data_bytes / sample_bytes;
}

bool FbxPointCache2::WriteHeader(int point_count, int sample_count, float start_frame, float sample_rate) {
    if (point_count < 0 || sample_count < 0 || !(sample_rate > 0) || !stream_) return false;
    version_ = 1;
    point_count_ = point_count;
    sample_count_ = sample_count;
    start_frame_ = start_frame;
    sample_rate_ = sample_rate;
    if (std::fwrite(kSignature, 1, 12, stream_) != 12) return false;
    if (!WriteLE32(stream_, uint32_t(version_)) || !WriteLE32(stream_, uint32_t(point_count_)) ||
        !WriteLE32(stream_, AsBits(start_frame_)) || !WriteLE32(stream_, AsBits(sample_rate_)) ||
        !WriteLE32(stream_, uint32_t(sample_count_)))
        return false;
    samples_written_ = 0;
    return true;
}

bool FbxPointCache2::WriteSample(const float* points) {
    if (!stream_ || !points || samples_written_ >= sample_count_) return false;
    for (int i = 0; i < point_count_ * 3; i++)
        if (!WriteLE32(stream_, AsBits(points[i]))) return false;
    samples_written_++;
    return true;
}

bool FbxPointCache2::ReadSample(int index, float* destination, int& expected_points) {
    if (!stream_ || index >= sample_count_) return false;
    if (expected_points != point_count_) {
        expected_points = point_count_;
        return false;
    }
    if (index < 0 || !destination) return false;
    // Offsets are signed 32-bit: samples lie within the first 2 GiB.
    const int64_t offset = int64_t(GetHeaderSize()) + int64_t(index) * point_count_ * 12;
    if (offset > INT32_MAX) return false;
    if (std::fseek(stream_, long(offset), SEEK_SET) != 0) return false;
    uint8_t b[12];
    for (int i = 0; i < point_count_; i++) {
        if (std::fread(b, 1, 12, stream_) != 12) return false;
        for (int k = 0; k < 3; k++) {
            const uint32_t v = uint32_t(b[4 * k]) | (uint32_t(b[4 * k + 1]) << 8) | (uint32_t(b[4 * k + 2]) << 16) |
                               (uint32_t(b[4 * k + 3]) << 24);
            destination[3 * i + k] = AsFloat(v);
        }
    }
    return true;
}

}  // namespace fbxsdk
