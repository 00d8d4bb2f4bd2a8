#pragma once
// Vicon C3D files: 512-byte blocks holding a header, a parameter section of
// groups and typed parameters, and the 3D point data, in the Intel, DEC or
// MIPS processor formats; written in the DEC format. The marker file on it
// serves the C3D reader and writer of optical markers.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/motion/fbxoptical.h"

namespace fbxsdk {

// Byte conversions between the processor formats of C3D files (1 Intel,
// 2 DEC, 3 MIPS), in place: a 16-bit integer swaps its bytes between MIPS
// and the others; a float is reordered and its exponent byte adjusted (a
// DEC float is the IEEE value times 4 with its halves swapped), zeros
// excepted.
void C3DConvertInt16(uint8_t bytes[2], int from, int to);
void C3DConvertFloat(uint8_t bytes[4], int from, int to);
// b rounded up to a multiple of a, a power of two.
inline long C3DAlignUp(long a, long b) { return a + ((b - 1) & -a); }
// A record's name length as the file stores it, signed (negative: locked).
inline int C3DNameLength(int stored) { return stored < 0 ? -stored : stored; }

struct FbxC3dValue {
    enum EKind { eChar, eByte, eUInt16, eInt16, eFloat };
    EKind kind = eChar;
    // Dimensions slowest first, followed by a 1.
    std::vector<int> dims;
    std::vector<double> numbers;
    std::string chars;
    int GetDimension(size_t i) const { return i < dims.size() ? dims[i] : 0; }
    uint16_t GetUInt16() const;
    float GetFloat() const;
    const char* GetChars() const { return chars.c_str(); }
    // Row i: the value of one dimension less that starts at element i times
    // the product of the other dimensions.
    FbxC3dValue GetRow(int i) const;
    // The type byte, the dimensions fastest first and the elements; counts
    // the bytes written.
    void Write(class FbxC3dFile& file, size_t& count) const;
};

// A 16-bit word written before its value is known, and where it is.
struct FbxC3dPatch {
    int16_t value = 0;
    int32_t position = -1;
};

struct FbxC3dRecord {
    std::string name;
    bool locked = false;
    int id = 0;
    std::unique_ptr<FbxC3dValue> value;
    std::string description;
};

struct FbxC3dPoint {
    double x = 0, y = 0, z = 0, residual = 0;
    int16_t cameras = 0;
    bool valid = true;
};

class FbxC3dFile {
public:
    enum EFormat { eIntel = 1, eDec = 2, eMips = 3 };
    virtual ~FbxC3dFile() = default;

    // Reading through a one-block buffer.
    int ReadProcessorType();
    bool ReadHeaderBlock();
    bool SeekBlock(int index);
    bool ReadByte(uint8_t& b);
    bool ReadInt16(uint16_t& v);
    bool ReadFloat(float& f);
    int SkipBytes(int n);
    // n characters into a buffer of n + 1, terminated.
    bool ReadChars(char* buffer, int n);
    std::unique_ptr<FbxC3dRecord> ReadRecord();
    bool ReadPoint(FbxC3dPoint& p, float scale, int analog_bytes, double unit);

    // Writing (DEC format).
    void WriteByte(uint8_t b);
    void WriteInt16(uint16_t v);
    FbxC3dPatch WriteInt16Patch(uint16_t v);
    void WriteFloat(float f);
    void WriteBytes(const void* data, size_t n);
    void WriteFill(uint8_t b, size_t n);
    void WriteHeaderBlock();
    void WritePointGroup();
    void WriteRecord(const FbxC3dRecord& record);
    void WritePoint(const FbxC3dPoint& p, float scale, double unit);
    void ApplyPatch(FbxC3dPatch& patch, uint16_t value);

    // Header values.
    int parameterBlock = 2, pointCount = 0, analogCount = 0, firstFrame = 0, lastFrame = 0, maxGap = 0;
    float scale = -1.0f;
    int dataStart = 0, analogSamples = 1;
    float frameRate = 30.0f;
    int eventCount = 0;
    // Marker-file settings.
    int pointGroup = 1;
    bool usesPrefixes = false;
    double unitScale = 0.1;
    int axisMap[3] = {1, 3, 2};
    int format = eIntel;

protected:
    // Forgets the buffered block after the file was moved.
    void ResetBuffer() {
        block_ = -1;
        held_ = position_ = 0;
        end_ = false;
    }
    FILE* file_ = nullptr;

private:
    uint8_t buffer_[512] = {};
    int position_ = 0, held_ = 0, block_ = -1;
    bool end_ = false;

protected:
    // Where header words 1 and 9 and the DATA_START value were written.
    FbxC3dPatch patchWord1_, patchWord9_, patchDataStart_;
};

class FbxC3dMarkerFile : public FbxC3dFile, public FbxOpticalFile {
public:
    explicit FbxC3dMarkerFile(FbxIOSettings* settings) : ioSettings_(settings) {}
    ~FbxC3dMarkerFile() override { Close(); }
    bool Open(const char* path, const char* mode) override;
    bool Close() override;
    bool ReadHeader(int& markers, FbxTime& start, int& frames, double& rate, double& scale) override;
    bool ReadMarkerNames(std::vector<std::string>& names, bool actor_prefix) override;
    bool ReadFrame(FbxOpticalFrame& frame, int markers, FbxTime& time, int& counter, FbxTime period,
                   bool exact_zero) override;
    void WriteHeader(int markers, FbxTime start, int frames, double rate, double scale) override;
    void WriteMarkerNames(const std::vector<std::string>& names) override;
    void WriteFrame(const FbxVector4* samples, int count, FbxTime time, int frame) override;
    void WriteEnd() override;
    // Adds a TIMECODES parameter's hours, minutes, seconds and frames to the
    // import start.
    void ApplyTimeCode();

private:
    FbxIOSettings* ioSettings_;
};

class FbxReaderC3d : public FbxOpticalReader {
public:
    FbxReaderC3d(FbxManager& manager, int id) : FbxOpticalReader(manager, id, "Vicon C3D File Importer", "C3D") {}

protected:
    FbxOpticalFile* CreateFile(const char* path) override;
    void SetDefaultOptions() override;
};

class FbxWriterC3d : public FbxOpticalWriter {
public:
    FbxWriterC3d(FbxManager& manager, int id) : FbxOpticalWriter(manager, id, "Vicon C3D File Exporter") {}
    bool PreprocessScene(FbxScene& scene) override;

protected:
    FbxOpticalFile* CreateFile(const char* path) override;
    void SetDefaultOptions() override;
};

void FbxRegisterC3dPlugins(FbxIOPluginRegistry& registry);
void FbxRegisterC3dReader(FbxIOPluginRegistry& registry);
void FbxRegisterC3dWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
