#include "fbxsdk/fileio/motion/fbxc3d.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"

namespace fbxsdk {

// ---------------------------------------------------------------------------
// Values

namespace {
// The low 16 bits of a number truncated to an integer; 0 for a number that
// is not finite.
uint16_t Low16(double v) {
    if (!std::isfinite(v)) return 0;
    double m = std::fmod(std::trunc(v), 65536.0);
    if (m < 0) m += 65536.0;
    return (uint16_t)m;
}
}  // namespace

uint16_t FbxC3dValue::GetUInt16() const {
    if (kind == eChar) return chars.empty() ? 0 : (uint8_t)chars[0];
    return numbers.empty() ? 0 : Low16(numbers[0]);
}

float FbxC3dValue::GetFloat() const {
    if (kind == eChar) return chars.empty() ? 0.0f : (float)(uint8_t)chars[0];
    return numbers.empty() ? 0.0f : (float)numbers[0];
}

FbxC3dValue FbxC3dValue::GetRow(int i) const {
    FbxC3dValue row;
    row.kind = kind;
    row.dims.assign(dims.size() > 1 ? dims.begin() + 1 : dims.end(), dims.end());
    if (row.dims.empty()) row.dims.push_back(1);
    size_t size = 1;
    for (int d : row.dims) size *= (size_t)std::max(d, 0);
    const size_t from = (size_t)std::max(i, 0) * size;
    if (kind == eChar) {
        if (from < chars.size()) row.chars = chars.substr(from, size);
    } else if (from < numbers.size()) {
        row.numbers.assign(numbers.begin() + (long)from, numbers.begin() + (long)std::min(numbers.size(), from + size));
    }
    return row;
}

// ---------------------------------------------------------------------------
// Reading

bool FbxC3dFile::ReadByte(uint8_t& b) {
    if (end_ || !file_) return false;
    if (position_ >= held_) {
        size_t n = std::fread(buffer_, 1, sizeof buffer_, file_);
        if (n == 0) {
            end_ = true;
            return false;
        }
        held_ = (int)n;
        block_++;
        position_ = 0;
    }
    b = buffer_[position_++];
    return true;
}

void C3DConvertInt16(uint8_t b[2], int from, int to) {
    if (from != to && (from == FbxC3dFile::eMips || to == FbxC3dFile::eMips)) std::swap(b[0], b[1]);
}

void C3DConvertFloat(uint8_t b[4], int from, int to) {
    if (from == to || from < 1 || from > 3 || to < 1 || to > 3) return;
    // Output index of each input byte, the exponent adjustment, and the
    // byte of each format that holds the sign and the high exponent bits.
    static const int kPlace[4][4][4] = {
        {},
        {{}, {0, 1, 2, 3}, {2, 3, 0, 1}, {3, 2, 1, 0}},
        {{}, {2, 3, 0, 1}, {0, 1, 2, 3}, {1, 0, 3, 2}},
        {{}, {3, 2, 1, 0}, {1, 0, 3, 2}, {0, 1, 2, 3}},
    };
    static const int kAdd[4][4] = {{}, {0, 0, 1, 0}, {0, -1, 0, -1}, {0, 0, 1, 0}};
    static const int kExponentByte[4] = {0, 3, 1, 0};
    uint8_t out[4];
    for (int i = 0; i < 4; i++) out[kPlace[from][to][i]] = b[i];
    // Zero of either sign keeps its exponent of zero.
    bool zero = true;
    for (int i = 0; i < 4; i++) zero = zero && (b[i] & (i == kExponentByte[from] ? 0x7F : 0xFF)) == 0;
    if (!zero) out[kExponentByte[to]] = (uint8_t)(out[kExponentByte[to]] + kAdd[from][to]);
    std::memcpy(b, out, 4);
}

bool FbxC3dFile::ReadInt16(uint16_t& v) {
    uint8_t b[2];
    if (!ReadByte(b[0]) || !ReadByte(b[1])) return false;
    C3DConvertInt16(b, format, eIntel);
    v = (uint16_t)(b[0] | (b[1] << 8));
    return true;
}

bool FbxC3dFile::ReadFloat(float& f) {
    uint8_t b[4];
    for (uint8_t& c : b)
        if (!ReadByte(c)) return false;
    C3DConvertFloat(b, format, eIntel);
    std::memcpy(&f, b, 4);
    return true;
}

int FbxC3dFile::SkipBytes(int n) {
    int skipped = 0;
    uint8_t b;
    while (skipped < n && ReadByte(b)) skipped++;
    return skipped;
}

bool FbxC3dFile::SeekBlock(int index) {
    if (!file_ || index < 0) return false;
    if (block_ != index || held_ == 0) {
        if (std::fseek(file_, (long)index * 512, SEEK_SET) != 0) return false;
        size_t n = std::fread(buffer_, 1, sizeof buffer_, file_);
        held_ = (int)n;
        end_ = n == 0;
        block_ = index;
        if (n == 0) return false;
    }
    position_ = 0;
    return true;
}

int FbxC3dFile::ReadProcessorType() {
    int type = 0;
    if (file_ && std::fseek(file_, 515, SEEK_SET) == 0) type = std::fgetc(file_);
    ResetBuffer();
    SeekBlock(0);
    int f = type - 83;
    return f >= 1 && f <= 3 ? f : eIntel;
}

bool FbxC3dFile::ReadHeaderBlock() {
    eventCount = 0;
    uint8_t lo, hi;
    if (!ReadByte(lo) || !ReadByte(hi)) return false;
    const uint16_t word1 = (uint16_t)(lo | (hi << 8));
    if ((word1 >> 12) != 5) return false;
    parameterBlock = word1 & 0x0FFF;
    uint16_t w[5];
    for (uint16_t& v : w)
        if (!ReadInt16(v)) return false;
    pointCount = w[0], analogCount = w[1], firstFrame = w[2], lastFrame = w[3], maxGap = w[4];
    if (lastFrame < firstFrame) return false;
    if (!ReadFloat(scale)) return false;
    if (scale >= 0 && (scale <= 0.001f || scale >= 1000.0f)) scale = 0.1449f;
    uint16_t w9, w10;
    if (!ReadInt16(w9) || !ReadInt16(w10)) return false;
    dataStart = w9, analogSamples = w10;
    if (!ReadFloat(frameRate)) return false;
    if (!(frameRate > 0.001f && frameRate < 1000.0f)) frameRate = 30.0f;
    if (SkipBytes(274) != 274) return false;
    uint16_t w150, w151;
    return ReadInt16(w150) && ReadInt16(w151);
}

bool FbxC3dFile::ReadChars(char* buffer, int n) {
    for (int i = 0; i < n; i++) {
        uint8_t c;
        if (!ReadByte(c)) return false;
        buffer[i] = (char)c;
    }
    buffer[n > 0 ? n : 0] = 0;
    return true;
}

std::unique_ptr<FbxC3dRecord> FbxC3dFile::ReadRecord() {
    uint8_t length_byte, id_byte;
    if (!ReadByte(length_byte) || !ReadByte(id_byte)) return nullptr;
    const int length = (int8_t)length_byte, id = (int8_t)id_byte;
    if (length == 0 || id == 0) return nullptr;
    auto record = std::make_unique<FbxC3dRecord>();
    record->locked = length < 0;
    record->id = id;
    // A signed length byte: at most 128 characters.
    char name[129];
    if (!ReadChars(name, C3DNameLength(length))) return nullptr;
    // Names hold 31 characters.
    record->name.assign(name, (size_t)std::min(C3DNameLength(length), 31));
    uint16_t offset;
    if (!ReadInt16(offset)) return nullptr;
    // An offset of 0 marks the section's last record: its value and
    // description are read whole and nothing is skipped after them.
    const bool last = offset == 0;
    int remaining = last ? INT32_MAX : (int)offset - 2;
    auto take = [&](uint8_t& b) {
        if (remaining <= 0) return false;
        remaining--;
        return ReadByte(b);
    };
    if (id > 0 && remaining > 0) {
        auto value = std::make_unique<FbxC3dValue>();
        uint8_t type_byte = 0, count = 0;
        take(type_byte);
        const int type = (int8_t)type_byte;
        value->kind = type == -1  ? FbxC3dValue::eChar
                      : type == 1 ? FbxC3dValue::eByte
                      : type == 2 ? FbxC3dValue::eInt16
                                  : FbxC3dValue::eFloat;
        const int size = std::abs(type) == 2 ? 2 : std::abs(type) == 4 ? 4 : 1;
        take(count);
        std::vector<int> file_dims;
        for (int i = 0; i < count; i++) {
            uint8_t d = 0;
            take(d);
            file_dims.push_back(d);
        }
        if (file_dims.empty()) file_dims.push_back(1);
        value->dims.assign(file_dims.rbegin(), file_dims.rend());
        value->dims.push_back(1);
        // Only the elements the record holds are kept (the rows past them
        // read as empty); an element cut by the record's end is 0.
        uint64_t product = 1;
        for (int d : file_dims) product = std::min<uint64_t>(product * (uint64_t)d, 1u << 20);
        for (uint64_t e = 0; e < product && remaining > 0; e++) {
            uint8_t b[4] = {};
            bool whole = true;
            for (int k = 0; k < size; k++) whole = take(b[k]) && whole;
            if (!whole) std::memset(b, 0, sizeof b);
            if (value->kind == FbxC3dValue::eChar) {
                value->chars.push_back((char)b[0]);
            } else if (value->kind == FbxC3dValue::eByte) {
                value->numbers.push_back(b[0] ? 1 : 0);
            } else if (size == 2) {
                C3DConvertInt16(b, format, eIntel);
                value->numbers.push_back((int16_t)(uint16_t)(b[0] | (b[1] << 8)));
            } else {
                C3DConvertFloat(b, format, eIntel);
                float f;
                std::memcpy(&f, b, 4);
                value->numbers.push_back(f);
            }
            if (!whole) break;
        }
        record->value = std::move(value);
    }
    if (remaining > 0) {
        uint8_t n = 0;
        take(n);
        for (int i = 0; i < n && remaining > 0; i++) {
            uint8_t c;
            if (take(c)) record->description.push_back((char)c);
        }
    }
    if (remaining > 0 && !last) SkipBytes(remaining);
    return record;
}

bool FbxC3dFile::ReadPoint(FbxC3dPoint& p, float s, int analog_bytes, double u) {
    if (s < 0) {
        float a, b, c, d;
        if (!ReadFloat(a) || !ReadFloat(b) || !ReadFloat(c) || !ReadFloat(d)) return false;
        p.x = a * u, p.y = b * u, p.z = c * u;
        p.residual = 0;
        p.cameras = 0;
        p.valid = std::isfinite(d) && (int16_t)Low16(d) >= 0;
    } else {
        uint16_t x, y, z, w;
        if (!ReadInt16(x) || !ReadInt16(y) || !ReadInt16(z) || !ReadInt16(w)) return false;
        p.x = (int16_t)x * s * u, p.y = (int16_t)y * s * u, p.z = (int16_t)z * s * u;
        p.residual = (w & 0xFF) * u;
        p.cameras = (int16_t)((w >> 8) & 0x3F);
        p.valid = (int16_t)w >= 0;
    }
    return SkipBytes(analog_bytes) == std::max(analog_bytes, 0);
}

// ---------------------------------------------------------------------------
// Writing

void FbxC3dFile::WriteByte(uint8_t b) { std::fputc(b, file_); }

void FbxC3dFile::WriteInt16(uint16_t v) {
    WriteByte((uint8_t)(v & 0xFF));
    WriteByte((uint8_t)(v >> 8));
}

FbxC3dPatch FbxC3dFile::WriteInt16Patch(uint16_t v) {
    const long at = std::ftell(file_);
    WriteInt16(v);
    return {(int16_t)v, (int32_t)at};
}

void FbxC3dFile::WriteFloat(float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    // A negative value just below the smallest normal drops its sign, and
    // zero of either sign is DEC zero.
    if (b[3] == 0x80) b[3] = 0;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) {
        WriteFill(0, 4);
        return;
    }
    C3DConvertFloat(b, eIntel, eDec);
    WriteBytes(b, 4);
}

void FbxC3dFile::WriteBytes(const void* data, size_t n) { std::fwrite(data, 1, n, file_); }

void FbxC3dFile::WriteFill(uint8_t b, size_t n) {
    for (size_t i = 0; i < n; i++) WriteByte(b);
}

void FbxC3dFile::WriteHeaderBlock() {
    patchWord1_ = WriteInt16Patch(0x5002);
    for (int v : {pointCount, analogCount, firstFrame, lastFrame, maxGap}) WriteInt16((uint16_t)v);
    WriteFloat(scale);
    patchWord9_ = WriteInt16Patch(10);
    WriteInt16((uint16_t)analogSamples);
    WriteFloat(frameRate);
    WriteFill(0, 274);
    WriteInt16(12345);
    WriteInt16(0);
}

void FbxC3dValue::Write(FbxC3dFile& file, size_t& count) const {
    const FbxC3dValue& v = *this;
    const int type = v.kind == FbxC3dValue::eChar    ? -1
                     : v.kind == FbxC3dValue::eByte  ? 1
                     : v.kind == FbxC3dValue::eFloat ? 4
                                                     : 2;
    file.WriteByte((uint8_t)(int8_t)type);
    count++;
    // Held slowest first with a trailing 1; written fastest first.
    std::vector<int> dims(v.dims.begin(), v.dims.end() - (v.dims.empty() ? 0 : 1));
    const bool single = dims.size() == 1 && dims[0] == 1;
    if (single) {
        file.WriteByte(0);
        count++;
    } else {
        file.WriteByte((uint8_t)dims.size());
        count++;
        for (auto it = dims.rbegin(); it != dims.rend(); ++it, count++) file.WriteByte((uint8_t)*it);
    }
    if (v.kind == FbxC3dValue::eChar) {
        file.WriteBytes(v.chars.data(), v.chars.size());
        count += v.chars.size();
        return;
    }
    for (double n : v.numbers) {
        if (v.kind == FbxC3dValue::eByte) {
            file.WriteByte((uint8_t)n);
            count++;
        } else if (v.kind == FbxC3dValue::eFloat) {
            file.WriteFloat((float)n);
            count += 4;
        } else {
            file.WriteInt16(Low16(n));
            count += 2;
        }
    }
}

void FbxC3dFile::WriteRecord(const FbxC3dRecord& r) {
    const int length = (int)r.name.size();
    WriteByte((uint8_t)(int8_t)(r.locked ? -length : length));
    WriteByte((uint8_t)(int8_t)r.id);
    WriteBytes(r.name.data(), r.name.size());
    FbxC3dPatch offset = WriteInt16Patch(0);
    size_t count = 2;
    if (r.id > 0 && r.value) r.value->Write(*this, count);
    WriteByte((uint8_t)r.description.size());
    WriteBytes(r.description.data(), r.description.size());
    count += 1 + r.description.size();
    const long end = std::ftell(file_);
    ApplyPatch(offset, (uint16_t)count);
    std::fseek(file_, end, SEEK_SET);
}

namespace {
FbxC3dRecord Parameter(const char* name, FbxC3dValue::EKind kind, double number) {
    FbxC3dRecord r;
    r.name = name;
    r.id = 1;
    r.value = std::make_unique<FbxC3dValue>();
    r.value->kind = kind;
    r.value->dims = {1, 1};
    r.value->numbers = {number};
    return r;
}

FbxC3dRecord Chars(const char* name, const std::string& text, std::vector<int> dims) {
    FbxC3dRecord r;
    r.name = name;
    r.id = 1;
    r.value = std::make_unique<FbxC3dValue>();
    r.value->kind = FbxC3dValue::eChar;
    r.value->dims = std::move(dims);
    r.value->chars = text;
    return r;
}
}  // namespace

void FbxC3dFile::WritePointGroup() {
    for (uint8_t b : {1, 0x50, 8, 85}) WriteByte(b);
    FbxC3dRecord group;
    group.name = "POINT";
    group.id = -1;
    WriteRecord(group);
    WriteRecord(Parameter("USED", FbxC3dValue::eUInt16, pointCount));
    WriteRecord(Parameter("FRAMES", FbxC3dValue::eUInt16, lastFrame - firstFrame + 1));
    // DATA_START's value sits 2 + 1 + 10 + 2 + 2 bytes into its record; it is
    // written again once the data block is known.
    const long at = std::ftell(file_);
    WriteRecord(Parameter("DATA_START", FbxC3dValue::eUInt16, dataStart));
    patchDataStart_ = {(int16_t)dataStart, (int32_t)(at + 2 + 10 + 2 + 2)};
    WriteRecord(Parameter("SCALE", FbxC3dValue::eFloat, scale));
    WriteRecord(Parameter("RATE", FbxC3dValue::eFloat, frameRate));
    WriteRecord(Chars("X_SCREEN", "+X", {2, 1}));
    WriteRecord(Chars("Y_SCREEN", "+Z", {2, 1}));
    WriteRecord(Chars("UNITS", "mm  ", {4, 1}));
}

void FbxC3dFile::WritePoint(const FbxC3dPoint& p, float s, double u) {
    if (s >= 0) {
        const double k = s * u;
        auto clamp16 = [](double v) { return (uint16_t)(int16_t)std::max(-32768.0, std::min(32767.0, std::trunc(v))); };
        WriteInt16(clamp16(p.x / k));
        WriteInt16(clamp16(p.y / k));
        WriteInt16(clamp16(p.z / k));
        WriteByte(0);
        WriteByte(p.valid ? 0 : 0x80);
    } else {
        WriteFloat((float)(p.x / u));
        WriteFloat((float)(p.y / u));
        WriteFloat((float)(p.z / u));
        WriteFloat(p.valid ? 0.0f : -1.0f);
    }
}

void FbxC3dFile::ApplyPatch(FbxC3dPatch& patch, uint16_t value) {
    if (patch.position < 0) return;
    std::fseek(file_, patch.position, SEEK_SET);
    WriteInt16(value);
    patch.value = (int16_t)value;
}

// ---------------------------------------------------------------------------
// The marker file

bool FbxC3dMarkerFile::Open(const char* path, const char* mode) {
    Close();
    file_ = path ? std::fopen(path, mode[0] == 'r' ? "rb" : "wb") : nullptr;
    return file_ != nullptr;
}

bool FbxC3dMarkerFile::Close() {
    if (!file_) return false;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

bool FbxC3dMarkerFile::ReadHeader(int& markers, FbxTime& start, int& frames, double& rate, double& out_scale) {
    format = ReadProcessorType();
    if (!ReadHeaderBlock() || pointCount == 0) return false;
    // The data section must hold the frames the header announces.
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file_);
    const uint64_t point_bytes = scale < 0 ? 16 : 8, analog_bytes = (uint64_t)analogCount * (scale < 0 ? 4 : 2);
    const uint64_t needed =
        (uint64_t)std::max(dataStart - 1, 0) * 512 +
        (uint64_t)(lastFrame - firstFrame + 1) * ((uint64_t)pointCount * point_bytes + analog_bytes);
    if (dataStart < 1 || size < 0 || needed > (uint64_t)size) return false;
    markers = pointCount;
    start.SetSecondDouble((double)((float)firstFrame / frameRate));
    frames = lastFrame - firstFrame + 1;
    rate = frameRate;
    out_scale = 1.0;
    return parameterBlock >= 1 && SeekBlock(parameterBlock - 1);
}

bool FbxC3dMarkerFile::ReadMarkerNames(std::vector<std::string>& names, bool actor_prefix) {
    pointGroup = 1;
    usesPrefixes = false;
    unitScale = 0.1;
    const int up = ioSettings_ ? FbxMotionOptions{ioSettings_, kFbxMotionImport}.Int("MotionUpAxisUsedInFile", 3) : 3;
    axisMap[0] = 1, axisMap[1] = up == 3 ? 3 : 2, axisMap[2] = up == 3 ? 2 : 3;
    SkipBytes(4);
    std::vector<std::string> labels;
    while (auto r = ReadRecord()) {
        if (r->name == "POINT") pointGroup = std::abs(r->id);
        if (!r->value) continue;
        const FbxC3dValue& v = *r->value;
        if (r->name == "USES_PREFIXES") {
            if (actor_prefix) usesPrefixes = true;
        } else if (r->name == "UNITS" && !v.chars.empty()) {
            const char c = (char)std::tolower((unsigned char)v.chars[0]);
            const char c2 = v.chars.size() > 1 ? (char)std::tolower((unsigned char)v.chars[1]) : 0;
            if (c == 'c')
                unitScale *= 10;
            else if (c == 'f')
                unitScale *= 304.8;
            else if (c == 'i')
                unitScale *= 25.4;
            else if (c == 'm')
                unitScale *= c2 == 'm' ? 1 : 1000;
        } else if (r->name == "X_SCREEN" || r->name == "Y_SCREEN") {
            const int e = r->name[0] == 'X' ? 0 : 1;
            size_t i = 0;
            int sign = 1;
            if (i < v.chars.size() && (v.chars[i] == '-' || v.chars[i] == '+')) sign = v.chars[i++] == '-' ? -1 : 1;
            const char letter = i < v.chars.size() ? (char)std::toupper((unsigned char)v.chars[i]) : 0;
            const int axis = letter == 'X' ? 1 : letter == 'Y' ? 2 : letter == 'Z' ? 3 : 0;
            for (int k = 0; axis && k < 3; k++)
                if (std::abs(axisMap[k]) == axis) {
                    axisMap[k] = sign * std::abs(axisMap[e]);
                    axisMap[e] = sign * axis;
                    break;
                }
        } else if (r->name.find("LABELS") != std::string::npos && r->id == pointGroup && v.kind == FbxC3dValue::eChar) {
            const int rows = v.GetDimension(0);
            for (int row = 0; row < rows && row < 255 && (int)labels.size() < (int)names.size(); row++) {
                labels.push_back(FbxString(v.GetRow(row).GetChars()).Strip().Std());
            }
        }
    }
    for (size_t i = 0; i < names.size(); i++) {
        std::string label;
        if (i < labels.size()) {
            label = labels[i];
        } else {
            char number[16];
            std::snprintf(number, sizeof number, "%04d", (int)i);
            label = number;
        }
        if (!usesPrefixes) {
            size_t colon = label.find(':');
            if (colon != std::string::npos) label = label.substr(colon + 1);
        }
        for (char& c : label)
            if (c == ':') c = '_';
        names[i] = label;
    }
    SeekBlock(dataStart - 1);
    return true;
}

bool FbxC3dMarkerFile::ReadFrame(FbxOpticalFrame& frame, int markers, FbxTime& time, int& counter, FbxTime period,
                                 bool) {
    frame.assign((size_t)markers, FbxVector4(0, 0, 0, 0));
    for (FbxVector4& s : frame) {
        FbxC3dPoint p;
        if (!ReadPoint(p, scale, 0, unitScale)) return false;
        const double v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; k++) {
            const int m = axisMap[k];
            const int slot = std::abs(m) - 1;
            if (slot < 0 || slot > 2) continue;
            // The file's X is mirrored by a positive entry; Y and Z by a negative one.
            const bool negate = k == 0 ? m > 0 : m < 0;
            s[slot] = negate ? -v[k] : v[k];
        }
        s[3] = p.valid ? 0.0 : 1.0;
    }
    const int analog = analogCount * (scale < 0 ? 4 : 2);
    if (SkipBytes(analog) != analog) return false;
    counter++;
    time = FbxTime(time.Get() + period.Get());
    return true;
}

void FbxC3dMarkerFile::ApplyTimeCode() {
    const long at = std::ftell(file_);
    SkipBytes(4);
    while (auto r = ReadRecord()) {
        if (r->name != "TIMECODES" || !r->value || r->value->numbers.size() < 4) continue;
        const auto& n = r->value->numbers;
        FbxMotionOptions o{ioSettings_, kFbxMotionImport};
        FbxTime t;
        // Four signed 16-bit fields: hours, minutes, seconds, frames.
        const auto field = [&](int i) { return int(std::clamp(n[size_t(i)], -32768.0, 32767.0)); };
        t.SetTime(field(0), field(1), field(2), field(3), 0);
        o.SetTime("MotionStart", FbxTime(t.Get() + o.Time("MotionStart").Get()));
        break;
    }
    std::fseek(file_, at, SEEK_SET);
    ResetBuffer();
}

void FbxC3dMarkerFile::WriteHeader(int markers, FbxTime start, int n, double rate, double scale_argument) {
    pointCount = markers;
    parameterBlock = 2;
    analogCount = 0;
    maxGap = 0;
    scale = scale_argument >= 0 ? 0.14490029f : -1.0f;
    dataStart = 0;
    analogSamples = 1;
    frameRate = (float)rate;
    firstFrame = FbxMotionFrameOf(start, rate);
    lastFrame = firstFrame + n - 1;
    WriteHeaderBlock();
    WriteFill(0, 512 - (size_t)std::ftell(file_));
}

void FbxC3dMarkerFile::WriteMarkerNames(const std::vector<std::string>& names) {
    WritePointGroup();
    size_t longest = 0;
    for (const std::string& n : names) longest = std::max(longest, n.size());
    const int width = (int)longest + 1;
    for (int pass = 0; pass < 2; pass++) {
        const char* base = pass == 0 ? "LABELS" : "DESCRIPTIONS";
        const int w = pass == 0 ? width : 32;
        for (size_t first = 0, chunk = 1; first < names.size(); first += 255, chunk++) {
            const size_t count = std::min<size_t>(255, names.size() - first);
            std::string text;
            for (size_t i = 0; i < count; i++) {
                std::string row = pass == 0 ? names[first + i] : std::string();
                row.resize((size_t)w, ' ');
                text += row;
            }
            char name[32];
            if (chunk == 1)
                std::snprintf(name, sizeof name, "%s", base);
            else
                std::snprintf(name, sizeof name, "%s%i", base, (int)chunk);
            WriteRecord(Chars(name, text, {(int)count, w, 1}));
        }
    }
    const long p = std::ftell(file_);
    const long end = C3DAlignUp(512, p);
    dataStart = (int)(end / 512) + 1;
    WriteFill(0, (size_t)(end - p));
}

void FbxC3dMarkerFile::WriteFrame(const FbxVector4* samples, int count, FbxTime, int) {
    for (int i = 0; i < count; i++) {
        FbxC3dPoint p;
        p.x = -samples[i][0];
        p.y = samples[i][2];
        p.z = samples[i][1];
        p.valid = samples[i][3] <= 0.5;
        WritePoint(p, scale, 0.1);
    }
}

void FbxC3dMarkerFile::WriteEnd() {
    const long end = std::ftell(file_);
    ApplyPatch(patchWord1_, (uint16_t)(0x5000 | parameterBlock));
    ApplyPatch(patchWord9_, (uint16_t)dataStart);
    ApplyPatch(patchDataStart_, (uint16_t)dataStart);
    std::fseek(file_, end, SEEK_SET);
}

// ---------------------------------------------------------------------------
// Plug-ins

FbxOpticalFile* FbxReaderC3d::CreateFile(const char* path) {
    auto file = std::make_unique<FbxC3dMarkerFile>(GetIOSettings());
    if (!file->Open(path, "rb")) return nullptr;
    return file.release();
}

void FbxReaderC3d::SetDefaultOptions() {
    FbxMotionOptions o{GetIOSettings(), kFbxMotionImport};
    o.SetBool("MotionAsOpticalSegments", true);
    o.SetBool("MotionSetOccludedToLastValidPos", true);
    o.SetBool("MotionActorPrefix", true);
    o.SetInt("MotionUpAxisUsedInFile", 3);
    static_cast<FbxC3dMarkerFile*>(GetFile())->ApplyTimeCode();
}

FbxOpticalFile* FbxWriterC3d::CreateFile(const char* path) {
    auto file = std::make_unique<FbxC3dMarkerFile>(Settings());
    if (!file->Open(path, "wb")) return nullptr;
    return file.release();
}

void FbxWriterC3d::SetDefaultOptions() {
    FbxMotionOptions o{Settings(), kFbxMotionExport};
    o.SetBool("MotionGapsAsValidData", false);
    o.SetBool("MotionC3DRealFormat", true);
    o.SetBool("MotionFromGlobalPosition", false);
}

bool FbxWriterC3d::PreprocessScene(FbxScene&) {
    FbxMotionOptions o{Settings(), kFbxMotionExport};
    const int n = o.Int("MotionFrameCount", 0);
    const int first = FbxMotionFrameOf(o.Time("MotionStart"), o.Double("MotionFrameRate", 0.0));
    if (n >= 1 && (uint32_t)first <= 65535 && (uint32_t)((int64_t)first + n - 1) <= 65535) return true;
    GetStatus().SetCode(FbxStatus::eFailure, "Vicon C3D only support frame range [0, 65536]");
    return false;
}

namespace {
void* C3dInfo(int request, int) {
    static const char* extensions[] = {"c3d", nullptr};
    static const char* descriptions[] = {"Vicon C3D (*.c3d)", nullptr};
    return FbxMotionPluginInfo(request, extensions, descriptions);
}
FbxReader* CreateC3dReader(FbxManager& m, FbxImporter* importer, int, int id) {
    return FbxWithImporterSettings(new FbxReaderC3d(m, id), importer);
}
FbxWriter* CreateC3dWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterC3d(m, id); }
}  // namespace

void FbxRegisterC3dReader(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindReaderByExtension("c3d") < 0) registry.RegisterReader(CreateC3dReader, C3dInfo, first, count);
}

void FbxRegisterC3dWriter(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindWriterByExtension("c3d") < 0) registry.RegisterWriter(CreateC3dWriter, C3dInfo, first, count);
}

void FbxRegisterC3dPlugins(FbxIOPluginRegistry& registry) {
    FbxRegisterC3dReader(registry);
    FbxRegisterC3dWriter(registry);
}

}  // namespace fbxsdk
