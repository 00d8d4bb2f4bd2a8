#include "fbxsdk/core/fbxcore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace fbxsdk {

// ---------------------------------------------------------------------------
// Allocation

namespace {
std::atomic<FbxMallocProc> g_malloc{&std::malloc};
std::atomic<FbxReallocProc> g_realloc{&std::realloc};
std::atomic<FbxFreeProc> g_free{&std::free};
}  // namespace

void FbxSetMallocHandler(FbxMallocProc h) { g_malloc = h ? h : &std::malloc; }
void FbxSetReallocHandler(FbxReallocProc h) { g_realloc = h ? h : &std::realloc; }
void FbxSetFreeHandler(FbxFreeProc h) { g_free = h ? h : &std::free; }

void* FbxMalloc(size_t size) {
    void* p = g_malloc.load()(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* FbxRealloc(void* block, size_t size) {
    if (!block) return FbxMalloc(size);
    void* p = g_realloc.load()(block, size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void FbxFree(void* block) {
    if (block) g_free.load()(block);
}
size_t FbxAllocSize(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return SIZE_MAX;
    return count * size;
}
void* FbxMallocBytes(size_t count, size_t size) {
    const size_t n = FbxAllocSize(count, size);
    if (n == SIZE_MAX) throw std::bad_alloc();
    return FbxMalloc(n);
}
void* FbxCalloc(size_t count, size_t size) {
    void* p = FbxMallocBytes(count, size);
    std::memset(p, 0, count * size);
    return p;
}
char* FbxStrDup(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(FbxMalloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// ---------------------------------------------------------------------------
// FbxString

int FbxString::Find(const char* text, size_t start) const {
    if (!text) return -1;
    const size_t i = s_.find(text, start);
    return i == std::string::npos ? -1 : (int)i;
}
int FbxString::Find(char c, size_t start) const {
    const size_t i = s_.find(c, start);
    return i == std::string::npos ? -1 : (int)i;
}
int FbxString::ReverseFind(char c) const {
    const size_t i = s_.rfind(c);
    return i == std::string::npos ? -1 : (int)i;
}
int FbxString::FindOneOf(const char* characters, size_t start) const {
    if (!characters) return -1;
    const size_t i = s_.find_first_of(characters, start);
    return i == std::string::npos ? -1 : (int)i;
}
int FbxString::Compare(const char* text) const {
    const int r = std::strcmp(s_.c_str(), text ? text : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
int FbxString::CompareNoCase(const char* text) const {
    const int r = strcasecmp(s_.c_str(), text ? text : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
FbxString FbxString::Upper() const {
    std::string r = s_;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return FbxString(r);
}
FbxString FbxString::Lower() const {
    std::string r = s_;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return FbxString(r);
}
int FbxString::ReplaceAll(const char* find, const char* replace) {
    if (!find || !*find) return 0;
    const std::string f = find, r = replace ? replace : "";
    int count = 0;
    for (size_t i = s_.find(f); i != std::string::npos; i = s_.find(f, i + r.size())) {
        s_.replace(i, f.size(), r);
        count++;
    }
    return count;
}

bool FbxString::FindAndReplace(const char* find, const char* replace, size_t start) {
    if (!find || !*find || start > s_.size()) return false;
    const size_t at = s_.find(find, start);
    if (at == std::string::npos) return false;
    s_.replace(at, std::strlen(find), replace ? replace : "");
    return true;
}

FbxString FbxFormatV(const char* format, va_list ap) {
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    std::string s(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), (size_t)n + 1, format, ap2);
    va_end(ap2);
    return FbxString(s);
}

FbxString FbxFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FbxString s = FbxFormatV(format, ap);
    va_end(ap);
    return s;
}

// ---------------------------------------------------------------------------
// FbxStatus

void FbxStatus::SetCode(EStatusCode code) {
    code_ = code;
    switch (code) {
    case eSuccess: message_ = ""; break;
    case eFailure: message_ = "General failure"; break;
    case eInsufficientMemory: message_ = "Out of memory"; break;
    case eInvalidParameter: message_ = "Invalid parameter"; break;
    case eIndexOutOfRange: message_ = "Index out of range"; break;
    case ePasswordError: message_ = "Invalid password"; break;
    case eInvalidFileVersion: message_ = "Invalid file version"; break;
    case eInvalidFile: message_ = "Invalid file"; break;
    case eSceneCheckFail: message_ = "Malformed scene"; break;
    }
}
void FbxStatus::SetCode(EStatusCode code, const char* format, ...) {
    code_ = code;
    va_list ap;
    va_start(ap, format);
    message_ = FbxFormatV(format, ap);
    va_end(ap);
    if (keep_history_ && std::find(history_.begin(), history_.end(), message_) == history_.end())
        history_.push_back(message_);
}
bool FbxStatus::SetKeepHistory(bool keep) {
    const bool was = keep_history_;
    keep_history_ = keep;
    if (!keep) history_.clear();
    return was;
}

// ---------------------------------------------------------------------------
// FbxTime

const FbxTime FBXSDK_TIME_INFINITE(FbxTime::kInfinite);
const FbxTime FBXSDK_TIME_MINUS_INFINITE(FbxTime::kMinusInfinite);
const FbxTime FBXSDK_TIME_ZERO(0);

namespace {
std::atomic<int> g_time_mode{FbxTime::eFrames30};
}

void FbxTimeSpan::UnionAssignment(const FbxTimeSpan& other, int) {
    start_ = FbxTime(std::min(start_.Get(), other.start_.Get()));
    stop_ = FbxTime(std::max(stop_.Get(), other.stop_.Get()));
}

void FbxTime::SetSecondDouble(double seconds) { t_ = (int64_t)std::llround(seconds * (double)kTicksPerSecond); }

namespace {
const FbxTime::EMode kOldTimeModes[] = {FbxTime::eDefaultMode,   FbxTime::eFrames24,      FbxTime::ePAL,
                                        FbxTime::eFrames30,      FbxTime::eNTSCDropFrame, FbxTime::eFrames50,
                                        FbxTime::eFrames60,      FbxTime::eFrames100,     FbxTime::eFrames120,
                                        FbxTime::eNTSCFullFrame, FbxTime::eFrames30Drop,  FbxTime::eFrames1000};
}  // namespace

FbxTime::EMode FbxTime::ConvertOldTimeMode(int old_mode) {
    const int n = (int)(sizeof kOldTimeModes / sizeof kOldTimeModes[0]);
    return old_mode >= 0 && old_mode < n ? kOldTimeModes[old_mode] : eFrames30;
}

int FbxGetOldTimeModeValue(FbxTime::EMode mode) {
    const int n = (int)(sizeof kOldTimeModes / sizeof kOldTimeModes[0]);
    for (int i = 0; i < n; i++)
        if (kOldTimeModes[i] == mode) return i;
    return 3;
}

namespace {
// Per time mode, the frame-rate name files give it and the mode's own name;
// a text naming either stands for the mode. Modes that share a rate with
// another carry a word after the number, so that each reads back as itself.
struct TimeModeNames {
    const char* rate;
    const char* mode;
};
const TimeModeNames kTimeModeNames[FbxTime::eModesCount] = {{"Default", "Default"},
                                                            {"120", "Frames120"},
                                                            {"100", "Frames100"},
                                                            {"60", "Frames60"},
                                                            {"50", "Frames50"},
                                                            {"48", "Frames48"},
                                                            {"30", "Frames30"},
                                                            {"30 drop", "Frames30_DROP"},
                                                            {"29.97", "NTSC_DropFrame"},
                                                            {"29.97 full", "NTSC_FullFrame"},
                                                            {"25", "PAL"},
                                                            {"24", "Frames24"},
                                                            {"1000", "Frames1000"},
                                                            {"23.976", "Film_FullFrame"},
                                                            {"Custom", "Custom"},
                                                            {"96", "Frames96"},
                                                            {"72", "Frames72"},
                                                            {"59.94", "Frames5994"},
                                                            {"119.88", "Frames11988"}};
}  // namespace

const char* FbxGetTimeModeName(FbxTime::EMode mode) {
    return mode >= FbxTime::eDefaultMode && mode < FbxTime::eModesCount ? kTimeModeNames[mode].rate : "";
}

FbxTime::EMode FbxTime::ConvertFrameRateToTimeMode(const char* text, double* custom_rate) {
    const std::string name = text ? text : "";
    for (int m = eDefaultMode; m < eModesCount; m++)
        if (name == kTimeModeNames[m].rate || name == kTimeModeNames[m].mode) return (EMode)m;
    if (custom_rate) {
        char* end = nullptr;
        const double rate = std::strtod(name.c_str(), &end);
        *custom_rate = end != name.c_str() && std::isfinite(rate) && rate > 0.0 ? rate : 30.0;
    }
    return eCustom;
}

double FbxTime::GetFrameRate(EMode mode) {
    static const double rates[eModesCount] = {0,   120, 100, 60,   50, 48,     30,    30,    29.9700262, 29.9700262,
                                              25,  24,  1000, 23.976, 30, 96, 72, 59.94, 119.88};
    if (mode == eDefaultMode) mode = GetGlobalTimeMode();
    if (mode <= eDefaultMode || mode >= eModesCount) return 30.0;
    return rates[mode];
}
FbxTime::EMode FbxTime::FindTimeModeForFrameRate(double rate, double precision) {
    for (int m = eFrames120; m < eModesCount; m++)
        if (std::fabs(GetFrameRate((EMode)m) - rate) <= precision) return (EMode)m;
    return eDefaultMode;
}
FbxTime::EMode FbxTime::GetGlobalTimeMode() { return (EMode)g_time_mode.load(); }
void FbxTime::SetGlobalTimeMode(EMode mode) {
    if (mode > eDefaultMode && mode < eModesCount) g_time_mode = mode;
}
FbxTime::EProtocol FbxTime::GetGlobalTimeProtocol() { return eFrameCount; }
int64_t FbxTime::GetFrameCount(EMode mode) const {
    const double rate = GetFrameRate(mode);
    return (int64_t)std::floor((double)t_ * rate / (double)kTicksPerSecond + 1e-9);
}
void FbxTime::SetFrame(int64_t frames, EMode mode) { SetSecondDouble((double)frames / GetFrameRate(mode)); }

// ---------------------------------------------------------------------------
// FbxVector4

FbxVector4 FbxVector4::operator+(const FbxVector4& b) const {
    return FbxVector4(mData[0] + b[0], mData[1] + b[1], mData[2] + b[2], mData[3] + b[3]);
}
FbxVector4 FbxVector4::operator-(const FbxVector4& b) const {
    return FbxVector4(mData[0] - b[0], mData[1] - b[1], mData[2] - b[2], mData[3] - b[3]);
}
FbxVector4 FbxVector4::operator-() const { return FbxVector4(-mData[0], -mData[1], -mData[2], -mData[3]); }
FbxVector4 FbxVector4::operator*(const FbxVector4& b) const {
    return FbxVector4(mData[0] * b[0], mData[1] * b[1], mData[2] * b[2], mData[3] * b[3]);
}
FbxVector4 FbxVector4::operator*(double k) const { return FbxVector4(mData[0] * k, mData[1] * k, mData[2] * k, mData[3] * k); }
FbxVector4 FbxVector4::operator/(double k) const { return FbxVector4(mData[0] / k, mData[1] / k, mData[2] / k, mData[3] / k); }
FbxVector4& FbxVector4::operator+=(const FbxVector4& b) { return *this = *this + b; }
FbxVector4& FbxVector4::operator-=(const FbxVector4& b) { return *this = *this - b; }
double FbxVector4::DotProduct(const FbxVector4& b) const { return mData[0] * b[0] + mData[1] * b[1] + mData[2] * b[2]; }
FbxVector4 FbxVector4::CrossProduct(const FbxVector4& b) const {
    return FbxVector4(mData[1] * b[2] - mData[2] * b[1], mData[2] * b[0] - mData[0] * b[2], mData[0] * b[1] - mData[1] * b[0], 0.0);
}
double FbxVector4::Length() const { return std::sqrt(DotProduct(*this)); }
bool FbxVector4::operator==(const FbxVector4& b) const {
    for (int i = 0; i < 3; i++)
        if (std::fabs(mData[i] - b[i]) > 1e-6) return false;
    return true;
}
bool FbxVector4::Compare(const FbxVector4& b, double tolerance) const {
    if (tolerance == 0.0) return std::memcmp(mData, b.mData, 3 * sizeof(double)) == 0;
    for (int i = 0; i < 3; i++)
        if (std::fabs(mData[i] - b[i]) > tolerance) return false;
    return true;
}

// ---------------------------------------------------------------------------
// FbxQuaternion

void FbxQuaternion::Normalize() {
    const double len = std::sqrt(DotProduct(*this));
    if (len <= 2.220446049250313e-16) {
        mData[0] = mData[1] = mData[2] = mData[3] = 0;
        return;
    }
    for (double& v : mData) v /= len;
}
void FbxQuaternion::Conjugate() {
    mData[0] = -mData[0];
    mData[1] = -mData[1];
    mData[2] = -mData[2];
}
FbxQuaternion FbxQuaternion::operator*(const FbxQuaternion& b) const {
    const double ax = mData[0], ay = mData[1], az = mData[2], aw = mData[3];
    const double bx = b[0], by = b[1], bz = b[2], bw = b[3];
    return FbxQuaternion(aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                         aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
}
double FbxQuaternion::DotProduct(const FbxQuaternion& b) const {
    return mData[0] * b[0] + mData[1] * b[1] + mData[2] * b[2] + mData[3] * b[3];
}

// ---------------------------------------------------------------------------
// FbxAMatrix. mData[c][r] holds the element of row r and column c of the
// mathematical matrix that acts on column vectors: mData[3] is the
// translation.

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

inline double& E(FbxAMatrix& m, int r, int c) { return m.mData[c][r]; }
inline double E(const FbxAMatrix& m, int r, int c) { return m.mData[c][r]; }

// Rotation about one axis by degrees, as a 3x3 block of an identity matrix.
FbxAMatrix AxisRotation(int axis, double degrees) {
    FbxAMatrix m;
    const double a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    E(m, i, i) = c;
    E(m, i, j) = -s;
    E(m, j, i) = s;
    E(m, j, j) = c;
    return m;
}

void Rot3(const FbxAMatrix& m, double r[3][3]) {
    // The rotation block with the scaling divided out of its columns.
    for (int c = 0; c < 3; c++) {
        const double len = std::sqrt(E(m, 0, c) * E(m, 0, c) + E(m, 1, c) * E(m, 1, c) + E(m, 2, c) * E(m, 2, c));
        for (int rr = 0; rr < 3; rr++) r[rr][c] = len > 0 ? E(m, rr, c) / len : 0.0;
    }
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (det < 0)
        for (int rr = 0; rr < 3; rr++)
            for (int c = 0; c < 3; c++) r[rr][c] = -r[rr][c];
}

const int kEulerAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
}  // namespace

const int* FbxEulerAxes(int order) { return order >= 0 && order < 6 ? kEulerAxes[order] : nullptr; }

FbxAMatrix::FbxAMatrix() { SetIdentity(); }
FbxAMatrix::FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) { SetTRS(t, r, s); }

void FbxAMatrix::SetIdentity() {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) mData[c][r] = r == c ? 1.0 : 0.0;
}
void FbxAMatrix::SetT(const FbxVector4& t) {
    mData[3][0] = t[0];
    mData[3][1] = t[1];
    mData[3][2] = t[2];
    mData[3][3] = 1.0;
}
void FbxAMatrix::SetROnlyXYZ(const FbxVector4& r) {
    FbxAMatrix m;
    FbxEulerToMatrix(m, 0, r[0], r[1], r[2]);
    for (int c = 0; c < 3; c++)
        for (int rr = 0; rr < 3; rr++) mData[c][rr] = m.mData[c][rr];
}
void FbxAMatrix::SetR(const FbxVector4& r) {
    const FbxVector4 t = GetT();
    SetIdentity();
    SetROnlyXYZ(r);
    SetT(t);
}
void FbxAMatrix::SetS(const FbxVector4& s) {
    double rot[3][3];
    Rot3(*this, rot);
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++) E(*this, r, c) = rot[r][c] * s[c];
}
void FbxAMatrix::SetQ(const FbxQuaternion& q0) {
    const FbxVector4 s = GetS();
    FbxQuaternion q = q0;
    q.Normalize();
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (int c = 0; c < 3; c++)
        for (int rr = 0; rr < 3; rr++) E(*this, rr, c) = r[rr][c] * s[c];
}
void FbxAMatrix::SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    SetIdentity();
    SetROnlyXYZ(r);
    SetS(s);
    SetT(t);
}
void FbxAMatrix::SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) {
    SetIdentity();
    SetQ(q);
    SetS(s);
    SetT(t);
}
FbxVector4 FbxAMatrix::GetT() const { return FbxVector4(mData[3][0], mData[3][1], mData[3][2], 1.0); }
FbxVector4 FbxAMatrix::GetS() const {
    FbxVector4 s(0, 0, 0, 1);
    for (int c = 0; c < 3; c++) s[c] = std::sqrt(E(*this, 0, c) * E(*this, 0, c) + E(*this, 1, c) * E(*this, 1, c) + E(*this, 2, c) * E(*this, 2, c));
    double rot[3][3];
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++) rot[r][c] = E(*this, r, c);
    const double det = rot[0][0] * (rot[1][1] * rot[2][2] - rot[1][2] * rot[2][1]) - rot[0][1] * (rot[1][0] * rot[2][2] - rot[1][2] * rot[2][0]) +
                       rot[0][2] * (rot[1][0] * rot[2][1] - rot[1][1] * rot[2][0]);
    if (det < 0) s = FbxVector4(-s[0], -s[1], -s[2], 1.0);
    return s;
}
FbxVector4 FbxAMatrix::GetR() const {
    double a0, a1, a2;
    FbxMatrixToEuler(*this, 0, a0, a1, a2);
    return FbxVector4(a0, a1, a2, 0.0);
}
void FbxAMatrix::RotationToEulerXYZ(FbxVector4& euler) const {
    double a0, a1, a2;
    FbxMatrixToEuler(*this, 0, a0, a1, a2);
    euler = FbxVector4(a0, a1, a2, 0.0);
}
FbxQuaternion FbxAMatrix::GetQ() const {
    double m[3][3];
    Rot3(*this, m);
    FbxQuaternion q;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        q = FbxQuaternion((m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25 * s);
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = FbxQuaternion(0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s);
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = FbxQuaternion((m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s);
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = FbxQuaternion((m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s, (m[1][0] - m[0][1]) / s);
    }
    return q;
}
FbxVector4 FbxAMatrix::GetRow(int y) const {
    return FbxVector4(mData[y][0], mData[y][1], mData[y][2], mData[y][3]);
}
FbxVector4 FbxAMatrix::GetColumn(int x) const {
    return FbxVector4(mData[0][x], mData[1][x], mData[2][x], mData[3][x]);
}
void FbxAMatrix::SetRow(int y, const FbxVector4& row) {
    for (int i = 0; i < 4; i++) mData[y][i] = row[i];
}
FbxAMatrix FbxAMatrix::operator*(const FbxAMatrix& b) const {
    FbxAMatrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += E(*this, i, k) * E(b, k, j);
            E(r, i, j) = s;
        }
    return r;
}
FbxAMatrix& FbxAMatrix::operator*=(const FbxAMatrix& b) { return *this = *this * b; }
FbxAMatrix FbxAMatrix::Inverse() const {
    // Affine inverse: the 3x3 block inverted, the translation brought back.
    double a[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) a[r][c] = E(*this, r, c);
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    FbxAMatrix r;
    if (det == 0.0) return r;
    const double inv = 1.0 / det;
    double b[3][3];
    b[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv;
    b[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    b[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    b[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inv;
    b[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    b[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    b[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv;
    b[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    b[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    for (int i = 0; i < 3; i++) {
        double t = 0;
        for (int k = 0; k < 3; k++) {
            E(r, i, k) = b[i][k];
            t -= b[i][k] * E(*this, k, 3);
        }
        E(r, i, 3) = t;
    }
    return r;
}
FbxAMatrix FbxAMatrix::Transpose() const {
    FbxAMatrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.mData[i][j] = mData[j][i];
    return r;
}
FbxVector4 FbxAMatrix::MultT(const FbxVector4& p) const {
    FbxVector4 r(0, 0, 0, 1);
    for (int i = 0; i < 3; i++) r[i] = E(*this, i, 0) * p[0] + E(*this, i, 1) * p[1] + E(*this, i, 2) * p[2] + E(*this, i, 3);
    return r;
}
FbxVector4 FbxAMatrix::MultR(const FbxVector4& v) const {
    double m[3][3];
    Rot3(*this, m);
    FbxVector4 r(0, 0, 0, 1);
    for (int i = 0; i < 3; i++) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}
FbxVector4 FbxAMatrix::MultS(const FbxVector4& v) const {
    const FbxVector4 s = GetS();
    return FbxVector4(v[0] * s[0], v[1] * s[1], v[2] * s[2], v[3]);
}
bool FbxAMatrix::operator==(const FbxAMatrix& b) const {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (std::fabs(mData[i][j] - b.mData[i][j]) > 1e-6) return false;
    return true;
}
bool FbxAMatrix::IsIdentity(double threshold) const {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (std::fabs(mData[i][j] - (i == j ? 1.0 : 0.0)) > threshold) return false;
    return true;
}

void FbxEulerToMatrix(FbxAMatrix& m, int order, double a0, double a1, double a2) {
    const int* axes = FbxEulerAxes(order);
    if (!axes) axes = kEulerAxes[0];
    m = AxisRotation(axes[2], a2) * AxisRotation(axes[1], a1) * AxisRotation(axes[0], a0);
}

namespace {
// The Euler orders' codes, XYZ to ZYX: bit 1 the parity, bit 0 an order
// ending on its first axis.
const int kOrderCodes[6] = {0, 2, 4, 6, 8, 10};
int OrderCode(int order) { return kOrderCodes[order >= 0 && order <= 5 ? order : 0]; }
}  // namespace

int FbxRotationOrderParity(int order) { return (OrderCode(order) >> 1) & 1; }
int FbxRotationOrderRepeated(int order) { return OrderCode(order) & 1; }

void FbxMatrixToEuler(const FbxAMatrix& m, int order, double& a0, double& a1, double& a2) {
    const int* axes = FbxEulerAxes(order);
    if (!axes) {
        axes = kEulerAxes[0];
        order = 0;
    }
    const int i = axes[0], j = axes[1], k = axes[2];
    // An odd order turns the middle axis the other way.
    const double sgn = FbxRotationOrderParity(order) ? -1.0 : 1.0;
    double r[3][3];
    Rot3(m, r);
    // R = R_k(c) R_j(b) R_i(a).
    double sb = -sgn * r[k][i];
    if (sb > 1.0) sb = 1.0;
    if (sb < -1.0) sb = -1.0;
    const double cb = std::sqrt(r[i][i] * r[i][i] + r[j][i] * r[j][i]);
    if (cb > 16 * 2.220446049250313e-16) {
        a0 = std::atan2(sgn * r[k][j], r[k][k]) * kRadToDeg;
        a1 = std::atan2(sb, cb) * kRadToDeg;
        a2 = std::atan2(sgn * r[j][i], r[i][i]) * kRadToDeg;
    } else {
        // Gimbal lock: only the combination of the outer angles is fixed;
        // the last one is taken as zero.
        a0 = std::atan2(-sgn * r[j][k], r[j][j]) * kRadToDeg;
        a1 = sb > 0 ? 90.0 : -90.0;
        a2 = 0.0;
    }
}

// ---------------------------------------------------------------------------

FbxColor::FbxColor(double r, double g, double b, double a) {
    auto clamp = [](double v) { return v < 0 ? 0.0 : v > 1 ? 1.0 : v; };
    mRed = clamp(r);
    mGreen = clamp(g);
    mBlue = clamp(b);
    mAlpha = clamp(a);
}

const FbxSystemUnit FbxSystemUnit::mm(0.1);
const FbxSystemUnit FbxSystemUnit::dm(10.0);
const FbxSystemUnit FbxSystemUnit::cm(1.0);
const FbxSystemUnit FbxSystemUnit::m(100.0);
const FbxSystemUnit FbxSystemUnit::km(100000.0);
const FbxSystemUnit FbxSystemUnit::Inch(2.54);
const FbxSystemUnit FbxSystemUnit::Foot(30.48);
const FbxSystemUnit FbxSystemUnit::Mile(160934.4);
const FbxSystemUnit FbxSystemUnit::Yard(91.44);

double FbxSystemUnit::GetConversionFactorTo(const FbxSystemUnit& target) const {
    return (scale_ * mult_) / (target.scale_ * target.mult_);
}

FbxAxisSystem::FbxAxisSystem(EUpVector up, EFrontVector front, ECoordSystem coord) {
    up_axis_ = (up >= eXAxis && up <= eZAxis ? (int)up : (int)eYAxis) - 1;
    up_sign_ = 1;
    // The parity picks the front among the two other axes: even the first, odd the second.
    const int others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    front_axis_ = others[up_axis_][front == eParityEven ? 0 : 1];
    front_sign_ = 1;
    coord_axis_ = 3 - up_axis_ - front_axis_;
    // Right-handed: coord x up = front.
    double c[3] = {0, 0, 0}, u[3] = {0, 0, 0}, f[3] = {0, 0, 0};
    c[coord_axis_] = 1;
    u[up_axis_] = 1;
    f[front_axis_] = 1;
    const double cross[3] = {c[1] * u[2] - c[2] * u[1], c[2] * u[0] - c[0] * u[2], c[0] * u[1] - c[1] * u[0]};
    const double det = cross[0] * f[0] + cross[1] * f[1] + cross[2] * f[2];
    coord_sign_ = (coord == eRightHanded) == (det > 0) ? 1 : -1;
}
FbxAxisSystem::ECoordSystem FbxAxisSystem::GetCoorSystem() const {
    double c[3] = {0, 0, 0}, u[3] = {0, 0, 0}, f[3] = {0, 0, 0};
    c[coord_axis_] = coord_sign_;
    u[up_axis_] = up_sign_;
    f[front_axis_] = front_sign_;
    const double cross[3] = {c[1] * u[2] - c[2] * u[1], c[2] * u[0] - c[0] * u[2], c[0] * u[1] - c[1] * u[0]};
    return cross[0] * f[0] + cross[1] * f[1] + cross[2] * f[2] > 0 ? eRightHanded : eLeftHanded;
}
void FbxAxisSystem::GetMatrix(FbxAMatrix& matrix) const {
    matrix.SetIdentity();
    auto axis = [](int index, int sign) {
        FbxVector4 v(0, 0, 0, 0);
        v[index >= 0 && index <= 2 ? index : 0] = sign < 0 ? -1.0 : 1.0;
        return v;
    };
    matrix.SetRow(0, axis(coord_axis_, coord_sign_));
    matrix.SetRow(1, axis(up_axis_, up_sign_));
    matrix.SetRow(2, axis(front_axis_, front_sign_));
}
bool operator==(const FbxAxisSystem& a, const FbxAxisSystem& b) {
    return a.up_axis_ == b.up_axis_ && a.up_sign_ == b.up_sign_ && a.front_axis_ == b.front_axis_ &&
           a.front_sign_ == b.front_sign_ && a.coord_axis_ == b.coord_axis_ && a.coord_sign_ == b.coord_sign_;
}
const FbxAxisSystem& FbxAxisSystem::Default() {
    static const FbxAxisSystem axis(eYAxis, eParityOdd, eRightHanded);
    return axis;
}

}  // namespace fbxsdk
