#pragma once
// The SDK's low-level kit: allocation through replaceable handlers, strings,
// growable arrays, status results, time, vectors, quaternions, affine
// matrices with the Euler routines of the six rotation orders, colours, the
// system unit and the axis system.
#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace fbxsdk {

// ---------------------------------------------------------------------------
// Allocation

using FbxMallocProc = void* (*)(size_t);
using FbxReallocProc = void* (*)(void*, size_t);
using FbxFreeProc = void (*)(void*);

// Handlers default to the C runtime; a failed allocation throws
// std::bad_alloc and never returns null.
void FbxSetMallocHandler(FbxMallocProc handler);
void FbxSetReallocHandler(FbxReallocProc handler);
void FbxSetFreeHandler(FbxFreeProc handler);
void* FbxMalloc(size_t size);
void* FbxRealloc(void* block, size_t size);
void FbxFree(void* block);
// count x size, or SIZE_MAX when the product overflows.
size_t FbxAllocSize(size_t count, size_t size);
void* FbxMallocBytes(size_t count, size_t size);
// count x size zero-filled bytes; throws like FbxMalloc, also when the
// product overflows.
void* FbxCalloc(size_t count, size_t size);
// A copy of the text in the SDK's memory (free it with FbxFree); null for
// null.
char* FbxStrDup(const char* text);

// ---------------------------------------------------------------------------
// FbxString

class FbxString {
public:
    FbxString() = default;
    FbxString(const char* text) : s_(text ? text : "") {}
    FbxString(const char* text, size_t length) : s_(text ? std::string(text, length) : std::string()) {}
    FbxString(const std::string& text) : s_(text) {}
    FbxString& operator=(const char* text) { s_ = text ? text : ""; return *this; }

    size_t GetLen() const { return s_.size(); }
    size_t Size() const { return s_.size(); }
    bool IsEmpty() const { return s_.empty(); }
    void Clear() { s_.clear(); }
    const char* Buffer() const { return s_.c_str(); }
    operator const char*() const { return s_.c_str(); }
    char& operator[](size_t i) { return s_[i]; }
    char operator[](size_t i) const { return s_[i]; }
    const std::string& Std() const { return s_; }

    FbxString& operator+=(const char* text) { s_ += text ? text : ""; return *this; }
    FbxString& operator+=(const FbxString& text) { s_ += text.s_; return *this; }
    FbxString& operator+=(char c) { s_ += c; return *this; }
    FbxString& operator+=(int value) { s_ += std::to_string(value); return *this; }
    friend FbxString operator+(const FbxString& a, const FbxString& b) { return FbxString(a.s_ + b.s_); }
    friend FbxString operator+(const FbxString& a, const char* b) { return FbxString(a.s_ + (b ? b : "")); }
    friend FbxString operator+(const FbxString& a, int b) { return FbxString(a.s_ + std::to_string(b)); }

    FbxString Left(size_t count) const { return FbxString(s_.substr(0, count)); }
    FbxString Right(size_t count) const { return count >= s_.size() ? *this : FbxString(s_.substr(s_.size() - count)); }
    FbxString Mid(size_t first, size_t count = std::string::npos) const {
        return first >= s_.size() ? FbxString() : FbxString(s_.substr(first, count));
    }
    // A copy without the trailing (mode 0), leading (1) or both (2) runs of
    // the character, or of white space when the character is 0.
    FbxString Strip(int mode = 0, char character = 0) const {
        auto strip = [character](char c) { return character ? c == character : std::isspace((unsigned char)c) != 0; };
        size_t first = 0, last = s_.size();
        if (mode != 0)
            while (first < last && strip(s_[first])) first++;
        if (mode != 1)
            while (last > first && strip(s_[last - 1])) last--;
        return FbxString(s_.substr(first, last - first));
    }
    int Find(const char* text, size_t start = 0) const;
    int Find(char c, size_t start = 0) const;
    int ReverseFind(char c) const;
    int FindOneOf(const char* characters, size_t start = 0) const;
    // Byte comparison: -1, 0 or 1.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;
    FbxString Upper() const;
    FbxString Lower() const;
    // Replaces every occurrence of one text by another; the count replaced.
    int ReplaceAll(const char* find, const char* replace);
    // Replaces the first occurrence of find at or after start; false when
    // there is none (or find is empty).
    bool FindAndReplace(const char* find, const char* replace, size_t start = 0);

    friend bool operator==(const FbxString& a, const FbxString& b) { return a.s_ == b.s_; }
    friend bool operator==(const FbxString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend bool operator<(const FbxString& a, const FbxString& b) { return a.s_ < b.s_; }

private:
    std::string s_;
};

// printf-formatted string.
FbxString FbxFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
FbxString FbxFormatV(const char* format, va_list args);

// ---------------------------------------------------------------------------
// FbxArray: an ordered list that grows by doubling; indexes out of range
// answer a default value rather than fault.

template <class T> class FbxArray {
public:
    int GetCount() const { return (int)v_.size(); }
    int Size() const { return (int)v_.size(); }
    int Add(const T& item) {
        if (v_.size() == v_.capacity()) v_.reserve(v_.empty() ? 1 : v_.size() * 2);
        v_.push_back(item);
        return (int)v_.size() - 1;
    }
    // Appends only when the item is not already held; its index either way.
    int AddUnique(const T& item) {
        const int i = Find(item);
        return i >= 0 ? i : Add(item);
    }
    bool InsertAt(int index, const T& item) {
        if (index < 0 || index > GetCount()) return false;
        v_.insert(v_.begin() + index, item);
        return true;
    }
    int Find(const T& item, int start = 0) const {
        for (int i = start < 0 ? 0 : start; i < GetCount(); i++)
            if (v_[i] == item) return i;
        return -1;
    }
    bool RemoveAt(int index) {
        if (index < 0 || index >= GetCount()) return false;
        v_.erase(v_.begin() + index);
        return true;
    }
    bool RemoveIt(const T& item) {
        const int i = Find(item);
        return i >= 0 && RemoveAt(i);
    }
    void Clear() { std::vector<T>().swap(v_); }
    void Resize(int count) { v_.resize(count < 0 ? 0 : (size_t)count); }
    // Room for n items without moving them; the count stays and the room
    // past it reads as zero once the count is raised. False for a negative
    // n, or when the room cannot be had (the array is then emptied).
    bool ReserveZeroed(int n) {
        if (n < 0) return false;
        if ((int)v_.capacity() >= n) return true;
        try {
            v_.reserve((size_t)n);
        } catch (const std::bad_alloc&) {
            Clear();
            return false;
        }
        return true;
    }
    int GetCapacity() const { return (int)v_.capacity(); }
    // The room becomes the count (none for an empty array).
    void Compact() {
        if (v_.empty())
            Clear();
        else
            v_.shrink_to_fit();
    }
    T GetAt(int index) const { return index >= 0 && index < GetCount() ? v_[index] : T(); }
    bool SetAt(int index, const T& item) {
        if (index < 0 || index >= GetCount()) return false;
        v_[index] = item;
        return true;
    }
    T& operator[](int index) { return v_[index]; }
    const T& operator[](int index) const { return v_[index]; }
    T* GetArray() { return v_.data(); }
    const T* GetArray() const { return v_.data(); }
    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

private:
    std::vector<T> v_;
};

// A list of texts, each with a pointer-sized reference the caller chooses.
class FbxStringList {
public:
    struct Item {
        FbxString text;
        intptr_t reference = 0;
        bool operator==(const Item& o) const { return text == o.text && reference == o.reference; }
    };
    int GetCount() const { return items_.GetCount(); }
    int Add(const char* text, intptr_t reference = 0) { return items_.Add(Item{FbxString(text), reference}); }
    bool InsertAt(int index, const char* text, intptr_t reference = 0) {
        return items_.InsertAt(index, Item{FbxString(text), reference});
    }
    FbxString GetStringAt(int index) const { return items_.GetAt(index).text; }
    intptr_t GetReferenceAt(int index) const { return items_.GetAt(index).reference; }
    bool SetReferenceAt(int index, intptr_t reference) {
        if (index < 0 || index >= GetCount()) return false;
        items_[index].reference = reference;
        return true;
    }
    // The first item of that text, or -1.
    int Find(const char* text) const {
        const FbxString t(text);
        for (int i = 0; i < GetCount(); i++)
            if (items_[i].text == t) return i;
        return -1;
    }
    void Clear() { items_.Clear(); }

private:
    FbxArray<Item> items_;
};

// The names of an object: the one it was created with, the one it has now
// and its name space (the part before the separator, ':' in files).
class FbxName {
public:
    FbxName() = default;
    explicit FbxName(const char* initial) : initial_(initial), current_(initial) {}
    // A copy starts in no name space.
    FbxName(const FbxName& other) : initial_(other.initial_), current_(other.current_) {}
    FbxName& operator=(const FbxName& other) = default;
    // Sets the initial and the current name.
    void SetInitialName(const char* name) {
        initial_ = name;
        current_ = name;
    }
    void SetCurrentName(const char* name) { current_ = name; }
    void SetNameSpace(const char* name_space) { name_space_ = name_space; }
    const char* GetInitialName() const { return initial_.Buffer(); }
    const char* GetCurrentName() const { return current_.Buffer(); }
    const char* GetNameSpace() const { return name_space_.Buffer(); }
    // The name space cut at the separator, innermost part first ("a:b:c"
    // gives "c", "b", "a"); empty for no name space.
    FbxArray<FbxString> GetNameSpaceArray(char separator) const;

private:
    FbxString initial_, current_, name_space_;
};

// An event: its type's number and its name. The number of a type name is
// process-wide, handed out from 2 in the order the names are first asked for.
class FbxEventBase {
public:
    virtual ~FbxEventBase() = default;
    virtual int GetTypeId() const = 0;
    virtual const char* GetEventName() const = 0;
    static int GetStaticTypeId(const char* type_name);
};

// Answers the type number of the event class T derived from it.
template <class T> class FbxEvent : public FbxEventBase {
public:
    int GetTypeId() const override { return T::GetStaticTypeId(); }
};

// ---------------------------------------------------------------------------
// FbxStatus

class FbxStatus {
public:
    enum EStatusCode {
        eSuccess = 0,
        eFailure = 1,
        eInsufficientMemory = 2,
        eInvalidParameter = 3,
        eIndexOutOfRange = 4,
        ePasswordError = 5,
        eInvalidFileVersion = 6,
        eInvalidFile = 7,
        eSceneCheckFail = 8,
    };
    FbxStatus() = default;
    explicit FbxStatus(EStatusCode code) { SetCode(code); }
    void Clear() {
        code_ = eSuccess;
        message_.Clear();
        history_.clear();
    }
    void SetCode(EStatusCode code);
    // While the history is kept, each distinct message set here is added to
    // it, so a later, broader message does not hide the first fault.
    void SetCode(EStatusCode code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    EStatusCode GetCode() const { return code_; }
    bool Error() const { return code_ != eSuccess; }
    const char* GetErrorString() const { return message_.Buffer(); }
    explicit operator bool() const { return code_ == eSuccess; }
    // The previous setting; switching it off forgets the history.
    bool SetKeepHistory(bool keep);
    // The messages set since the last Clear, oldest first.
    const std::vector<FbxString>& GetHistory() const { return history_; }

private:
    EStatusCode code_ = eSuccess;
    FbxString message_;
    bool keep_history_ = false;
    std::vector<FbxString> history_;
};

// ---------------------------------------------------------------------------
// FbxTime: 64-bit ticks, 141,120,000 per second.

class FbxTime {
public:
    static constexpr int64_t kTicksPerSecond = 141120000;
    static constexpr int64_t kInfinite = 0x7FFFFFFFFFFFFFFFLL;
    static constexpr int64_t kMinusInfinite = (int64_t)0x8000000000000001ULL;
    enum EMode {
        eDefaultMode, eFrames120, eFrames100, eFrames60, eFrames50, eFrames48, eFrames30, eFrames30Drop,
        eNTSCDropFrame, eNTSCFullFrame, ePAL, eFrames24, eFrames1000, eFilmFullFrame, eCustom, eFrames96,
        eFrames72, eFrames59dot94, eFrames119dot88, eModesCount
    };
    enum EProtocol { eSMPTE, eFrameCount, eDefaultProtocol };

    constexpr FbxTime(int64_t ticks = 0) : t_(ticks) {}
    int64_t Get() const { return t_; }
    void Set(int64_t ticks) { t_ = ticks; }
    double GetSecondDouble() const { return (double)t_ / (double)kTicksPerSecond; }
    void SetSecondDouble(double seconds);
    int64_t GetFrameCount(EMode mode = eDefaultMode) const;
    void SetFrame(int64_t frames, EMode mode = eDefaultMode);
    // The time of a time code counted in a mode (the default mode is the
    // global one; drop-frame counting in NTSC drop frame).
    void SetTime(int hours, int minutes, int seconds, int frames = 0, int fields = 0, EMode mode = eDefaultMode);
    // The time code of this time in a mode, with the ticks left inside its
    // frame (or field); false for a mode that counts no time codes.
    bool GetTime(int& hours, int& minutes, int& seconds, int& frames, int& fields, int& residual,
                 EMode mode = eDefaultMode) const;
    // The time as text in a buffer of size bytes: with the frame-count
    // protocol the frame count in the mode, with SMPTE the first `info` of
    // hours, minutes, seconds, frames and fields joined by ":" (a mode that
    // counts no time codes gives the frame count). The default mode and
    // protocol are the process-wide ones.
    char* GetTimeString(char* text, size_t size, unsigned short info = 5, EMode mode = eDefaultMode,
                        EProtocol protocol = eDefaultProtocol) const;
    static double GetFrameRate(EMode mode);
    // The first of the modes eFrames120 to eFrames119dot88 whose rate lies
    // within precision of rate; eDefaultMode when none does.
    static EMode FindTimeModeForFrameRate(double rate, double precision = 1e-8);
    // The mode of a number as FBX 5 files give it (0 default, 1 24 fps,
    // 2 PAL, 3 30 fps, 4 NTSC drop frame, 5 50 fps, 6 60 fps, 7 100 fps,
    // 8 120 fps, 9 NTSC full frame, 10 30 fps drop, 11 1000 fps); 30 fps
    // for a number outside the list.
    static EMode ConvertOldTimeMode(int old_mode);
    // The mode a frame-rate text names (a mode's frame-rate name, see
    // FbxGetTimeModeName, or its own name such as "PAL"); eCustom for any
    // other text, whose number (30 when it gives none above 0) is then
    // stored in custom_rate when given.
    static EMode ConvertFrameRateToTimeMode(const char* text, double* custom_rate = nullptr);
    static EMode GetGlobalTimeMode();
    static void SetGlobalTimeMode(EMode mode);
    static EProtocol GetGlobalTimeProtocol();
    friend bool operator==(FbxTime a, FbxTime b) { return a.t_ == b.t_; }
    friend auto operator<=>(FbxTime a, FbxTime b) { return a.t_ <=> b.t_; }
    FbxTime operator+(FbxTime b) const { return FbxTime(t_ + b.t_); }
    FbxTime operator-(FbxTime b) const { return FbxTime(t_ - b.t_); }

private:
    int64_t t_;
};

extern const FbxTime FBXSDK_TIME_INFINITE;
extern const FbxTime FBXSDK_TIME_MINUS_INFINITE;
extern const FbxTime FBXSDK_TIME_ZERO;

class FbxTimeSpan {
public:
    FbxTimeSpan() = default;
    FbxTimeSpan(FbxTime start, FbxTime stop) : start_(start), stop_(stop) {}
    void Set(FbxTime start, FbxTime stop) { start_ = start; stop_ = stop; }
    FbxTime GetStart() const { return start_; }
    FbxTime GetStop() const { return stop_; }
    FbxTime GetDuration() const { return stop_ - start_; }
    // Widens the span to hold the other (an empty span, stop before start,
    // adds nothing); the direction is that of forward spans (0).
    void UnionAssignment(const FbxTimeSpan& other, int direction = 0);
    friend bool operator==(const FbxTimeSpan& a, const FbxTimeSpan& b) { return a.start_ == b.start_ && a.stop_ == b.stop_; }

private:
    FbxTime start_, stop_;
};

// ---------------------------------------------------------------------------
// Vectors, quaternions, matrices

class FbxVector4 {
public:
    double mData[4];
    FbxVector4() : mData{0, 0, 0, 0} {}
    FbxVector4(double x, double y, double z, double w = 1.0) : mData{x, y, z, w} {}
    void Set(double x, double y, double z, double w = 1.0) { mData[0] = x; mData[1] = y; mData[2] = z; mData[3] = w; }
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
    FbxVector4 operator+(const FbxVector4& b) const;
    FbxVector4 operator-(const FbxVector4& b) const;
    FbxVector4 operator-() const;
    FbxVector4 operator*(const FbxVector4& b) const;
    FbxVector4 operator*(double k) const;
    FbxVector4 operator/(double k) const;
    FbxVector4& operator+=(const FbxVector4& b);
    FbxVector4& operator-=(const FbxVector4& b);
    double DotProduct(const FbxVector4& b) const;
    FbxVector4 CrossProduct(const FbxVector4& b) const;
    double Length() const;
    // Within 1e-6 on x, y, z (the w component is not compared).
    bool operator==(const FbxVector4& b) const;
    bool operator!=(const FbxVector4& b) const { return !(*this == b); }
    // Tolerance 0 compares x, y, z bytewise.
    bool Compare(const FbxVector4& b, double tolerance) const;
};

class FbxDouble3 {
public:
    double mData[3];
    FbxDouble3() : mData{0, 0, 0} {}
    FbxDouble3(double x, double y, double z) : mData{x, y, z} {}
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
    friend bool operator==(const FbxDouble3& a, const FbxDouble3& b) {
        return a.mData[0] == b.mData[0] && a.mData[1] == b.mData[1] && a.mData[2] == b.mData[2];
    }
};

class FbxQuaternion {
public:
    double mData[4];  // x, y, z, w
    FbxQuaternion() : mData{0, 0, 0, 1} {}
    FbxQuaternion(double x, double y, double z, double w) : mData{x, y, z, w} {}
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
    // A length at or below 2^-52 gives the zero quaternion.
    void Normalize();
    void Conjugate();
    FbxQuaternion operator*(const FbxQuaternion& b) const;
    double DotProduct(const FbxQuaternion& b) const;
    // Interpolation of unnormalised quaternions (the rotation curves').
    static FbxQuaternion Slerp(const FbxQuaternion& a, const FbxQuaternion& b, double u);
    static FbxQuaternion Lerp(const FbxQuaternion& a, const FbxQuaternion& b, double u);
    static FbxQuaternion Double(const FbxQuaternion& p, const FbxQuaternion& q);
    static FbxQuaternion SplineControl(const FbxQuaternion& prev, const FbxQuaternion& q, const FbxQuaternion& next,
                                       bool before);
    static FbxQuaternion BezierSlerp(const FbxQuaternion& p0, const FbxQuaternion& p1, const FbxQuaternion& p2,
                                     const FbxQuaternion& p3, double u);
    static FbxQuaternion BezierLerp(const FbxQuaternion& p0, const FbxQuaternion& p1, const FbxQuaternion& p2,
                                    const FbxQuaternion& p3, double u);
};

// Affine 4x4 double matrix; mData[row][column], points are row vectors
// multiplied on the left, the translation is row 3: the same storage as the
// file format's 16-double matrices. A * B applies B first.
class FbxAMatrix {
public:
    double mData[4][4];
    FbxAMatrix();
    FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    void SetIdentity();
    void SetT(const FbxVector4& t);
    void SetR(const FbxVector4& r);  // XYZ Euler degrees, keeps T, drops S
    void SetS(const FbxVector4& s);  // keeps T and R
    void SetQ(const FbxQuaternion& q);  // replaces R, keeps T and S
    void SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    void SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);
    // Writes only the 3x3 block with the XYZ rotation of degrees.
    void SetROnlyXYZ(const FbxVector4& r);
    FbxVector4 GetT() const;
    FbxVector4 GetR() const;
    // The XYZ Euler degrees of the rotation, scale removed (w = 0).
    void RotationToEulerXYZ(FbxVector4& euler) const;
    FbxVector4 GetS() const;
    FbxQuaternion GetQ() const;
    // The rotation as a unit quaternion (scaling removed), and the rotation
    // set from one (translation and scaling kept).
    FbxQuaternion ExtractQuaternion() const { return GetQ(); }
    void SetRotationFromQuaternion(const FbxQuaternion& q) { SetQ(q); }
    // this := m * this.
    void MultiplyLeftInPlace(const FbxAMatrix& m) { *this = m * *this; }
    FbxVector4 GetRow(int y) const;
    FbxVector4 GetColumn(int x) const;
    void SetRow(int y, const FbxVector4& row);
    double Get(int y, int x) const { return mData[y][x]; }
    FbxAMatrix operator*(const FbxAMatrix& b) const;
    FbxAMatrix& operator*=(const FbxAMatrix& b);
    FbxAMatrix Inverse() const;
    FbxAMatrix Transpose() const;
    FbxVector4 MultT(const FbxVector4& point) const;
    FbxVector4 MultR(const FbxVector4& direction) const;
    FbxVector4 MultS(const FbxVector4& v) const;
    // Within 1e-6 per element.
    bool operator==(const FbxAMatrix& b) const;
    bool operator!=(const FbxAMatrix& b) const { return !(*this == b); }
    bool IsIdentity(double threshold = 1e-6) const;
};

// The core's Euler routines. Orders 0-5 name axis sequences XYZ, XZY, YZX,
// YXZ, ZXY, ZYX (first letter applied first); (a0, a1, a2) are the angles of
// the order's axes in sequence. An order outside 0-5 is taken as 0.
void FbxEulerToMatrix(FbxAMatrix& m, int order, double a0, double a1, double a2);
void FbxMatrixToEuler(const FbxAMatrix& m, int order, double& a0, double& a1, double& a2);
// The axis sequence of an Euler order (null for an order outside 0-5).
const int* FbxEulerAxes(int order);
// Bit 1 of the order's code: 1 for the odd orders XZY, YXZ and ZYX.
int FbxRotationOrderParity(int order);
// Bit 0: the order repeats its first axis last (no order of the table does).
int FbxRotationOrderRepeated(int order);

class FbxColor {
public:
    double mRed = 0, mGreen = 0, mBlue = 0, mAlpha = 1;
    FbxColor() = default;
    FbxColor(double r, double g, double b, double a = 1.0);
};

// ---------------------------------------------------------------------------
// Units and axes

class FbxSystemUnit {
public:
    explicit FbxSystemUnit(double scale_factor = 1.0, double multiplier = 1.0) : scale_(scale_factor), mult_(multiplier) {}
    double GetScaleFactor() const { return scale_; }
    double GetMultiplier() const { return mult_; }
    // Factor from this unit to another (how many of the other in one of this).
    double GetConversionFactorTo(const FbxSystemUnit& target) const;
    friend bool operator==(const FbxSystemUnit& a, const FbxSystemUnit& b) {
        return a.scale_ == b.scale_ && a.mult_ == b.mult_;
    }
    static const FbxSystemUnit mm, dm, cm, m, km, Inch, Foot, Mile, Yard;

    // What a hierarchy's conversion changes besides the nodes' translations,
    // pivots, offsets, translation keys and geometry points. Scaling is not
    // touched, so nodes that do not inherit their parent's scaling, light
    // intensities and photometric values keep what they have.
    struct ConversionOptions {
        bool mConvertRrsNodes = true;
        bool mConvertLimits = true;
        bool mConvertClusters = true;
        bool mConvertLightIntensity = true;
        bool mConvertPhotometricLProperties = true;
        bool mConvertCameraClipPlanes = true;
    };
    // Gives every node below the root the lengths of this unit in place of
    // the source unit's: each length times the source's scale factor over
    // this one's.
    void ConvertHierarchy(class FbxNode* root, const FbxSystemUnit& source, const ConversionOptions& options) const;
    void ConvertHierarchy(class FbxNode* root, const FbxSystemUnit& source) const {
        ConvertHierarchy(root, source, ConversionOptions{});
    }

private:
    double scale_, mult_;
};

// The number FBX 5 files give a time mode (see FbxTime::ConvertOldTimeMode);
// 3 (30 fps) for a mode those files cannot name.
int FbxGetOldTimeModeValue(FbxTime::EMode mode);
// The frame-rate name of a time mode as files give it ("30", "29.97",
// "24"; "29.97 full" and "30 drop" for the modes whose rate another mode
// shares); "" for a number that names no mode.
const char* FbxGetTimeModeName(FbxTime::EMode mode);

class FbxAxisSystem {
public:
    enum EUpVector { eXAxis = 1, eYAxis = 2, eZAxis = 3 };
    enum EFrontVector { eParityEven = 1, eParityOdd = 2 };
    enum ECoordSystem { eRightHanded = 0, eLeftHanded = 1 };
    FbxAxisSystem(EUpVector up = eYAxis, EFrontVector front = eParityOdd, ECoordSystem coord = eRightHanded);
    virtual ~FbxAxisSystem() = default;
    FbxAxisSystem(const FbxAxisSystem&) = default;
    FbxAxisSystem& operator=(const FbxAxisSystem&) = default;
    // Axes 0 X, 1 Y, 2 Z; signs +1 or -1.
    int GetUpAxis() const { return up_axis_; }
    int GetUpSign() const { return up_sign_; }
    int GetFrontAxis() const { return front_axis_; }
    int GetFrontSign() const { return front_sign_; }
    int GetCoorAxis() const { return coord_axis_; }
    int GetCoorSign() const { return coord_sign_; }
    EUpVector GetUpVector(int& sign) const { sign = up_sign_; return (EUpVector)(up_axis_ + 1); }
    ECoordSystem GetCoorSystem() const;
    // The matrix that turns the default frame (Y up, Z front, X right) into
    // this system's: MultT of (0, 1, 0) is the up direction, of (0, 0, 1)
    // the front, of (1, 0, 0) the coordinate axis, each with its sign. The
    // identity for the default system.
    void GetMatrix(FbxAMatrix& matrix) const;
    friend bool operator==(const FbxAxisSystem& a, const FbxAxisSystem& b);
    // Built once at start-up from (up Y, front odd, right-handed).
    static const FbxAxisSystem& Default();

private:
    // The settings object keeps the six numbers as its file gave them.
    friend class FbxGlobalSettings;
    int up_axis_, up_sign_, front_axis_, front_sign_, coord_axis_, coord_sign_;
};

}  // namespace fbxsdk
