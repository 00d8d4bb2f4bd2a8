#include "fbxsdk/scene/shading/fbxbindingoperator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "fbxsdk/core/fbxdatetime.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/utils/fbxnametable.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxBindingOperator)

// ---------------------------------------------------------------------------
// The function registry

namespace {
std::mutex g_function_lock;
std::map<std::string, const FbxBindingOperator::FunctionCreator*>& Functions() {
    static std::map<std::string, const FbxBindingOperator::FunctionCreator*> functions;
    return functions;
}

// Operators may name each other as inputs; a file can make them a loop.
// Evaluation deeper than this is refused.
constexpr int kMaxNesting = 64;
thread_local int t_nesting = 0;
struct NestingGuard {
    bool ok;
    NestingGuard() : ok(t_nesting < kMaxNesting) { t_nesting++; }
    ~NestingGuard() { t_nesting--; }
};

bool IsIntegerKind(int t) {
    return (t >= eFbxChar && t <= eFbxULongLong) || t == eFbxInt || t == eFbxEnum || t == eFbxEnumM;
}
// Integer kinds whose whole value fits the 32-bit conversions.
bool IsSmallInteger(int t) {
    return (t >= eFbxChar && t <= eFbxUShort) || t == eFbxInt || t == eFbxEnum || t == eFbxEnumM;
}

int TruncateToInt(double d) {
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return (int)-2147483648.0;
    return (int)d;
}

// Numbers read as text the way the SDK's strings take them: fixed notation
// with six decimals, for floats and doubles alike.
FbxString FloatText(double d) { return FbxFormat("%f", d); }
FbxString DoubleText(double d) { return FbxFormat("%f", d); }
// All five fields, in the process-wide mode and protocol.
FbxString TimeText(int64_t ticks) {
    char text[128];
    return FbxTime(ticks).GetTimeString(text, sizeof text, 5, FbxTime::eDefaultMode, FbxTime::eDefaultProtocol);
}
FbxString JoinDoubles(const FbxValue& v, int n) {
    FbxString s;
    for (int i = 0; i < n; i++) {
        if (i) s += ",";
        s += DoubleText(v.d[i]);
    }
    return s;
}

// The property a "|"-separated path names under a root, when it carries a
// value (references do not).
FbxProperty FindValueProperty(const FbxProperty& root, const FbxString& path) {
    if (!root.IsValid()) return FbxProperty();
    FbxProperty p = root.FindHierarchical(path.Buffer(), "|");
    if (!p.IsValid() || p.GetPropertyDataType().GetType() == eFbxReference) return FbxProperty();
    return p;
}

// The property's value in a new buffer of its own type.
bool ReadProperty(const FbxProperty& p, EFbxType* out_type, void** out_value) {
    if (!p.IsValid()) return false;
    const EFbxType type = p.GetPropertyDataType().GetType();
    void* buffer = FbxTypeAllocate(type);
    if (buffer) p.Get(buffer, type);
    *out_type = type;
    *out_value = buffer;
    return true;
}

// An entry's raw value in the common form: its type (eFbxUndefined for a
// value that has none) and contents. The buffer is released.
struct EntryValue {
    bool evaluated = false;
    FbxValue v;
};
EntryValue ReadEntry(const FbxBindingOperator* op, const FbxObject* object, const char* name) {
    EntryValue r;
    EFbxType type = eFbxUndefined;
    void* buffer = nullptr;
    r.evaluated = op->EvaluateEntry(object, name, &type, &buffer);
    if (buffer) {
        if (!FbxValueFrom(r.v, type, buffer, type)) r.v = FbxValue();
        FbxTypeDeallocate(type, buffer);
    }
    return r;
}
}  // namespace

void FbxBindingOperator::RegisterFunctionCreator(const FunctionCreator& creator) {
    std::lock_guard<std::mutex> g(g_function_lock);
    Functions().try_emplace(creator.GetFunctionName(), &creator);
}

void FbxBindingOperator::UnregisterFunctionCreator(const FunctionCreator& creator) {
    std::lock_guard<std::mutex> g(g_function_lock);
    Functions().erase(creator.GetFunctionName());
}

const FbxBindingOperator::FunctionCreator* FbxBindingOperator::FindFunctionCreator(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> g(g_function_lock);
    auto it = Functions().find(name);
    return it == Functions().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// The operator

namespace {
// Function objects live in the SDK's memory (FbxMalloc), as their creators
// make them.
void ReleaseFunction(FbxBindingOperator::Function*& f) {
    if (!f) return;
    f->~Function();
    FbxFree(f);
    f = nullptr;
}
}  // namespace

FbxBindingOperator::~FbxBindingOperator() { ReleaseFunction(function_); }

void FbxBindingOperator::ConstructProperties(bool force) {
    FbxBindingTableBase::ConstructProperties(force);
    FunctionName = FbxDeclareProperty(this, "KString", "FunctionName", FbxString(), force);
    TargetName = FbxDeclareProperty(this, "KString", "TargetName", FbxString(), force);
}

void FbxBindingOperator::Destruct(bool recursive) {
    ReleaseFunction(function_);
    FbxBindingTableBase::Destruct(recursive);
}

const FbxBindingOperator::Function* FbxBindingOperator::GetFunction() const {
    if (!function_)
        if (const FunctionCreator* c = FindFunctionCreator(FunctionName.Get().Buffer()))
            function_ = c->CreateFunction();
    return function_;
}

bool FbxBindingOperator::Evaluate(const FbxObject* object, EFbxType* out_type, void** out_value) const {
    if (!object || !out_type || !out_value) return false;
    *out_value = nullptr;
    const Function* f = GetFunction();
    if (!f) return false;
    NestingGuard guard;
    return guard.ok && f->Evaluate(this, object, out_type, out_value);
}

bool FbxBindingOperator::ReverseEvaluate(const FbxObject* object, const void* in, void** out_value, EFbxType* out_type,
                                         bool set_object, int index) const {
    if (!object || !in || !out_value || !out_type) return false;
    *out_value = nullptr;
    const Function* f = GetFunction();
    return f && f->ReverseEvaluate(this, object, in, out_value, out_type, set_object, index);
}

FbxImplementation* FbxBindingOperator::GetDstImplementation(int index) const {
    return FbxCast<FbxImplementation>(GetDstObject(index));
}

bool FbxBindingOperator::EvaluateEntry(const FbxObject* object, const char* name, EFbxType* out_type,
                                       void** out_value) const {
    if (!object || !name || !out_type || !out_value) return false;
    *out_value = nullptr;
    const FbxBindingTableEntry* e = const_cast<FbxBindingOperator*>(this)->GetEntryByDestination(name);
    if (!e) return false;
    if (e->source_type == "FbxPropertyEntry")
        return ReadProperty(FindValueProperty(object->GetClassRootProperty(), e->source), out_type, out_value);
    FbxImplementation* impl = GetDstImplementation(0);
    if (!impl) return false;
    if (e->source_type == "FbxOperatorEntry") {
        const FbxBindingOperator* op = impl->GetOperatorByTargetName(e->source.Buffer());
        return op && op->Evaluate(object, out_type, out_value);
    }
    if (e->source_type == "FbxConstantEntry")
        return ReadProperty(FindValueProperty(impl->GetConstants(), e->source), out_type, out_value);
    return false;
}

bool FbxBindingOperator::GetEntryProperty(const FbxObject* object, const char* name, FbxProperty& out) const {
    if (!object || !name) return false;
    const FbxBindingTableEntry* e = const_cast<FbxBindingOperator*>(this)->GetEntryByDestination(name);
    if (!e) return false;
    FbxProperty p;
    if (e->source_type == "FbxPropertyEntry")
        p = FindValueProperty(object->GetClassRootProperty(), e->source);
    else if (e->source_type == "FbxConstantEntry") {
        if (FbxImplementation* impl = GetDstImplementation(0)) p = FindValueProperty(impl->GetConstants(), e->source);
    }
    if (!p.IsValid()) return false;
    out = p;
    return true;
}

bool FbxBindingOperator::EvaluateEntryAs(const FbxObject* object, const char* name, int& out) const {
    const EntryValue raw = ReadEntry(this, object, name);
    const FbxValue& v = raw.v;
    const int t = v.type;
    if (IsSmallInteger(t))
        out = (int)v.l;
    else if (t == eFbxUInt || t == eFbxLongLong || t == eFbxULongLong)
        out = (int)(uint32_t)(uint64_t)v.l;
    else if (t == eFbxBool)
        out = v.l ? 1 : 0;
    else if (t == eFbxFloat || t == eFbxDouble)
        out = TruncateToInt(v.d[0]);
    else if (t == eFbxString)
        out = (int)std::atol(v.s.c_str());
    return raw.evaluated;
}

bool FbxBindingOperator::EvaluateEntryAs(const FbxObject* object, const char* name, float& out) const {
    const EntryValue raw = ReadEntry(this, object, name);
    const FbxValue& v = raw.v;
    const int t = v.type;
    if (IsSmallInteger(t) || t == eFbxUInt)
        out = (float)v.l;
    else if (t == eFbxBool)
        out = v.l ? 1.0f : 0.0f;
    else if (t == eFbxHalfFloat || t == eFbxFloat || t == eFbxDouble)
        out = (float)v.d[0];
    else if (t == eFbxDistance)
        out = (float)FbxDistance((float)v.d[0], v.s.c_str()).ValueAs("inch");
    return raw.evaluated;
}

bool FbxBindingOperator::EvaluateEntryAs(const FbxObject* object, const char* name, FbxDouble3& out) const {
    const EntryValue raw = ReadEntry(this, object, name);
    const FbxValue& v = raw.v;
    const int t = v.type;
    double s = 0;
    bool scalar = true;
    if (t == eFbxULongLong)
        s = (double)(uint64_t)v.l;
    else if (IsIntegerKind(t))
        s = (double)v.l;
    else if (t == eFbxBool)
        s = v.l ? 1.0 : 0.0;
    else if (t == eFbxHalfFloat || t == eFbxFloat || t == eFbxDouble)
        s = v.d[0];
    else
        scalar = false;
    if (scalar)
        out = FbxDouble3(s, s, s);
    else if (t == eFbxDouble3 || t == eFbxDouble4)
        out = FbxDouble3(v.d[0], v.d[1], v.d[2]);
    return raw.evaluated;
}

bool FbxBindingOperator::EvaluateEntryAs(const FbxObject* object, const char* name, FbxDistance& out) const {
    const EntryValue raw = ReadEntry(this, object, name);
    const FbxValue& v = raw.v;
    if (v.type == eFbxDistance) out = FbxDistance((float)v.d[0], v.s.c_str());
    return raw.evaluated;
}

bool FbxBindingOperator::EvaluateEntryAs(const FbxObject* object, const char* name, bool& out) const {
    const EntryValue raw = ReadEntry(this, object, name);
    const FbxValue& v = raw.v;
    const int t = v.type;
    if (IsIntegerKind(t) || t == eFbxBool)
        out = v.l != 0;
    else if (t == eFbxFloat || t == eFbxDouble)
        out = v.d[0] != 0.0;
    else if (t == eFbxString)
        out = v.s == "true";
    return raw.evaluated;
}

bool FbxBindingOperator::EvaluateEntryAs(const FbxObject* object, const char* name, FbxString& out) const {
    const EntryValue raw = ReadEntry(this, object, name);
    const FbxValue& v = raw.v;
    const int t = v.type;
    if (IsSmallInteger(t))
        out = FbxFormat("%d", (int)v.l);
    else if (t == eFbxUInt || t == eFbxLongLong || t == eFbxULongLong)
        out = FbxFormat("%d", (int)(uint32_t)(uint64_t)v.l);
    else if (t == eFbxBool)
        out = v.l ? "true" : "false";
    else if (t == eFbxHalfFloat || t == eFbxFloat)
        out = FloatText(v.d[0]);
    else if (t == eFbxDouble)
        out = DoubleText(v.d[0]);
    else if (t == eFbxDouble2)
        out = JoinDoubles(v, 2);
    else if (t == eFbxDouble3)
        out = JoinDoubles(v, 3);
    else if (t == eFbxDouble4 || t == eFbxDouble4x4)
        out = JoinDoubles(v, 4);
    else if (t == eFbxString)
        out = FbxString(v.s);
    else if (t == eFbxTime)
        out = TimeText(v.l);
    else if (t == eFbxBlob)
        out = "<blob>";
    else if (t == eFbxDistance)
        out = FloatText((float)v.d[0]) + " " + FbxString(v.s);
    else if (t == eFbxDateTime)
        out = FbxDateTime::FromComponents(v.d).ToString();
    return raw.evaluated;
}

// ---------------------------------------------------------------------------
// The functions

namespace {
using Op = FbxBindingOperator;

// A new output buffer of the type holding the value.
template <class T> void Output(EFbxType type, const T& value, EFbxType* out_type, void** out_value) {
    *out_type = type;
    *out_value = FbxTypeAllocate(type);
    *static_cast<T*>(*out_value) = value;
}
void OutputDoubles(EFbxType type, const double* d, int n, EFbxType* out_type, void** out_value) {
    *out_type = type;
    *out_value = FbxTypeAllocate(type);
    std::memcpy(*out_value, d, sizeof(double) * (size_t)n);
}
void OutputFloat(float f, EFbxType* t, void** v) { Output(eFbxFloat, f, t, v); }
void OutputInt(int i, EFbxType* t, void** v) { Output(eFbxInt, i, t, v); }

// Writes a value back into the property an entry reads, when asked to:
// whether the property was found (true when not asked).
bool WriteBack(const Op* op, const FbxObject* object, const char* entry, const void* value, EFbxType type, bool set) {
    if (!set) return true;
    FbxProperty p;
    if (!op->GetEntryProperty(object, entry, p)) return false;
    p.Set(value, type, true);
    return true;
}

// Binary float operations on "X" and "Y".
template <class F> struct FloatPair : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        float x = 0, y = 0;
        if (!op->EvaluateEntryAs(o, "X", x) || !op->EvaluateEntryAs(o, "Y", y)) return false;
        OutputFloat(F()(x, y), t, out);
        return true;
    }
};
struct Add {
    float operator()(float x, float y) const { return x + y; }
};
struct Sub {
    float operator()(float x, float y) const { return x - y; }
};
struct Mul {
    float operator()(float x, float y) const { return x * y; }
};
struct Pow {
    float operator()(float x, float y) const { return (float)std::exp(std::log((double)x) * y); }
};

struct AssignOp : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        return op && o && t && out && op->EvaluateEntry(o, "X", t, out);
    }
};

struct ConditionalOperator : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        bool predicate = false;
        const bool have = op->EvaluateEntryAs(o, "predicate", predicate);
        // The chosen value is given even when the predicate failed.
        const bool value = op->EvaluateEntry(o, have && predicate ? "ifTrue" : "ifFalse", t, out);
        return have && value;
    }
    bool ReverseEvaluate(const Op* op, const FbxObject* o, const void* in, void** out, EFbxType* t, bool set,
                         int) const override {
        if (!op || !o || !in || !out || !t) return false;
        const int v = *static_cast<const int*>(in);
        OutputInt(v, t, out);
        WriteBack(op, o, "predicate", &v, eFbxInt, set);
        return true;
    }
};

struct SwitchOperator : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        int which = 0;
        if (!op->EvaluateEntryAs(o, "switch", which)) return false;
        char name[32];
        std::snprintf(name, sizeof name, "case_%d", which);
        if (op->EvaluateEntry(o, name, t, out)) return true;
        // A case that failed may still have given a value.
        if (*out) FbxTypeDeallocate(*t, *out);
        *out = nullptr;
        return op->EvaluateEntry(o, "default", t, out);
    }
    bool ReverseEvaluate(const Op* op, const FbxObject* o, const void* in, void** out, EFbxType* t, bool set,
                         int) const override {
        if (!op || !o || !in || !out || !t) return false;
        FbxProperty first;
        if (!op->GetEntryProperty(o, "case_0", first)) return false;
        OutputInt(0, t, out);
        int& found = *static_cast<int*>(*out);
        const char* kind = first.GetPropertyDataType().GetName();
        const bool vector = kind && !std::strcmp(kind, "Vector");
        const bool scalar = kind && !std::strcmp(kind, "Float");
        for (int i = 1; (vector || scalar) && i < op->GetEntryCount(); i++) {
            EFbxType case_type = eFbxUndefined;
            void* case_value = nullptr;
            op->EvaluateEntry(o, FbxFormat("case_%d", i).Buffer(), &case_type, &case_value);
            bool equal = false;
            if (case_value && vector && case_type == eFbxDouble3) {
                const double* want = static_cast<const double*>(in);
                const double* have = static_cast<const double*>(case_value);
                equal = have[0] == want[0] && have[1] == want[1] && have[2] == want[2];
            } else if (case_value && scalar && case_type == eFbxFloat) {
                equal = *static_cast<const float*>(case_value) == *static_cast<const float*>(in);
            }
            if (case_value) FbxTypeDeallocate(case_type, case_value);
            if (equal) {
                found = i;
                break;
            }
        }
        WriteBack(op, o, "switch", &found, eFbxInt, set);
        return true;
    }
};

struct TRSToMatrix : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        FbxDouble3 tr, r, s;
        if (!op->EvaluateEntryAs(o, "T", tr) || !op->EvaluateEntryAs(o, "R", r) || !op->EvaluateEntryAs(o, "S", s))
            return false;
        const FbxAMatrix m(FbxVector4(tr[0], tr[1], tr[2]), FbxVector4(r[0], r[1], r[2]), FbxVector4(s[0], s[1], s[2]));
        OutputDoubles(eFbxDouble4x4, &m.mData[0][0], 16, t, out);
        return true;
    }
};

struct MultiplyDistOp : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        FbxDistance x(0.0f, "m");
        float y = 0;
        if (!op->EvaluateEntryAs(o, "X", x) || !op->EvaluateEntryAs(o, "Y", y)) return false;
        OutputFloat((float)(x.ValueAs("m") * y), t, out);
        return true;
    }
    bool ReverseEvaluate(const Op* op, const FbxObject* o, const void* in, void** out, EFbxType* t, bool set,
                         int index) const override {
        if (!op || !o || !in || !out || !t) return false;
        const float one = 1.0f;
        if (index == 0) {
            // The distance itself, "X" taking it with its unit.
            const FbxDistance& d = *static_cast<const FbxDistance*>(in);
            Output(eFbxDistance, d, t, out);
            const bool x = WriteBack(op, o, "X", &d, eFbxDistance, set);
            const bool y = WriteBack(op, o, "Y", &one, eFbxFloat, set);
            return x && y;
        }
        if (index == 1) {
            // A length in metres, given back in the unit "X" has.
            const float metres = *static_cast<const float*>(in);
            FbxDistance x;
            if (!op->EvaluateEntryAs(o, "X", x)) return false;
            const float value = (float)FbxDistance(metres, "m").ValueAs(x.unit.Buffer());
            OutputFloat(value, t, out);
            const FbxDistance distance(value, x.unit.Buffer());
            const bool wx = WriteBack(op, o, "X", &distance, eFbxDistance, set);
            const bool wy = WriteBack(op, o, "Y", &one, eFbxFloat, set);
            return wx && wy;
        }
        return false;
    }
};

// Float functions of "X" with a reverse that writes "X" back.
template <class Forward, class Reverse> struct UnaryFloat : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        float x = 0;
        if (!op->EvaluateEntryAs(o, "X", x)) return false;
        OutputFloat(Forward()(x), t, out);
        return true;
    }
    bool ReverseEvaluate(const Op* op, const FbxObject* o, const void* in, void** out, EFbxType* t, bool set,
                         int) const override {
        if (!op || !o || !in || !out || !t) return false;
        const float r = Reverse()(*static_cast<const float*>(in));
        OutputFloat(r, t, out);
        return WriteBack(op, o, "X", &r, eFbxFloat, set);
    }
};
struct OneOver {
    float operator()(float x) const { return 1.0f / x; }
};
struct ToRadians {
    float operator()(float x) const { return x * 0.017453292384743690f; }
};
struct ToDegrees {
    float operator()(float x) const { return x * 57.295780181884766f; }
};
using OneOverXOp = UnaryFloat<OneOver, OneOver>;
using DegreeToRadian = UnaryFloat<ToRadians, ToDegrees>;

struct VectorDegreeToVectorRadian : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        FbxDouble3 x;
        if (!op->EvaluateEntryAs(o, "X", x)) return false;
        const double r[3] = {x[0] * 0.017453292519943295, x[1] * 0.017453292519943295, x[2] * 0.017453292519943295};
        OutputDoubles(eFbxDouble3, r, 3, t, out);
        return true;
    }
    bool ReverseEvaluate(const Op* op, const FbxObject* o, const void* in, void** out, EFbxType* t, bool set,
                         int) const override {
        if (!op || !o || !in || !out || !t) return false;
        const double* v = static_cast<const double*>(in);
        const FbxDouble3 r(v[0] * 57.29577951308232, v[1] * 57.29577951308232, v[2] * 57.29577951308232);
        OutputDoubles(eFbxDouble3, r.mData, 3, t, out);
        return WriteBack(op, o, "X", &r, eFbxDouble3, set);
    }
};

struct SphericalToCartesian : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        float rho = 0, theta = 0, phi = 0;
        bool y_up = false;
        const bool a = op->EvaluateEntryAs(o, "rho", rho);
        const bool b = op->EvaluateEntryAs(o, "theta", theta);
        const bool c = op->EvaluateEntryAs(o, "phi", phi);
        const bool d = op->EvaluateEntryAs(o, "YUp", y_up);
        if (!a || !b || !c || !d) return false;
        const double r = rho, th = theta, p = phi;
        double v[3];
        if (y_up) {
            v[0] = r * std::sin(p) * std::cos(th);
            v[1] = r * std::cos(p);
            v[2] = -r * std::sin(p) * std::sin(th);
        } else {
            v[0] = r * std::sin(p) * std::cos(th);
            v[1] = r * std::sin(p) * std::sin(th);
            v[2] = r * std::cos(p);
        }
        OutputDoubles(eFbxDouble3, v, 3, t, out);
        return true;
    }
    bool ReverseEvaluate(const Op* op, const FbxObject* o, const void* in, void** out, EFbxType* t, bool,
                         int) const override {
        if (!op || !o || !in || !out || !t) return false;
        const double* v = static_cast<const double*>(in);
        const float x2 = (float)(v[0] * v[0]), y2 = (float)(v[1] * v[1]), z2 = (float)(v[2] * v[2]);
        const double r[3] = {std::sqrt((double)(x2 + y2 + z2)), std::atan2(v[0], v[1]),
                             std::atan2(v[2], std::sqrt((double)(x2 + y2)))};
        OutputDoubles(eFbxDouble3, r, 3, t, out);
        return true;
    }
};

struct IsSceneYUp : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        const FbxScene* scene = FbxCast<FbxScene>(o->GetDstObject(FbxCriteria::ObjectType(FbxScene::ClassId), 0));
        if (!scene) return false;
        int sign = 0;
        Output(eFbxBool, scene->GetGlobalSettings().GetAxisSystem().GetUpVector(sign) != FbxAxisSystem::eZAxis, t, out);
        return true;
    }
};

struct SymbolIDOp : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        FbxString s;
        if (!op->EvaluateEntryAs(o, "StringEntry", s)) return false;
        OutputInt(FbxNamePairRegistry::GetId(s.Buffer(), "UVMapName"), t, out);
        return true;
    }
    bool ReverseEvaluate(const Op* op, const FbxObject* o, const void* in, void** out, EFbxType* t, bool set,
                         int) const override {
        if (!op || !o || !in || !out || !t) return false;
        const int n = *static_cast<const int*>(in);
        const int id = FbxNamePairRegistry::GetId(FbxFormat("UVChannel_%d", n).Buffer(), "UVMapName");
        OutputInt(id, t, out);
        const FbxString text = FbxFormat("UVChannel_%d", id);
        return WriteBack(op, o, "StringEntry", &text, eFbxString, set);
    }
};

struct SpotDistributionChooser : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        int x = 0;
        if (!op->EvaluateEntryAs(o, "X", x)) return false;
        OutputInt(x == 1 ? 4 : x, t, out);
        return true;
    }
};

// The node connected to the property the function's own entry reads.
template <bool kPosition> struct NodeTransform : Op::Function {
    bool Evaluate(const Op* op, const FbxObject* o, EFbxType* t, void** out) const override {
        if (!op || !o || !t || !out) return false;
        const char* own = kPosition ? "NodePosition" : "NodeDirection";
        const FbxBindingTableEntry* e = const_cast<Op*>(op)->GetEntryByDestination(own);
        if (!e || !(e->source_type == "FbxPropertyEntry")) return false;
        FbxProperty p = FindValueProperty(o->GetClassRootProperty(), e->source);
        if (!p.IsValid()) return false;
        FbxNode* node = FbxCast<FbxNode>(p.GetSrcObject(FbxCriteria::ObjectType(FbxNode::ClassId), 0));
        if (!node) return false;
        // At time 0, turned towards the node's target when it has one.
        const FbxAMatrix m = node->EvaluateGlobalTransform(FbxTime(0), FbxNode::eSourcePivot, true, false);
        const FbxVector4 v = kPosition ? m.GetT() : m.GetR();
        const double d[4] = {v[0], v[1], v[2], v[3]};
        OutputDoubles(eFbxDouble4, d, 4, t, out);
        return true;
    }
};

template <class F> class Creator : public Op::FunctionCreator {
public:
    explicit Creator(const char* name) : name_(name) {}
    const char* GetFunctionName() const override { return name_; }
    Op::Function* CreateFunction() const override { return new (FbxMalloc(sizeof(F))) F(); }

private:
    const char* name_;
};

const Op::FunctionCreator* const* Creators() {
    static const Creator<AssignOp> assign("AssignOp");
    static const Creator<ConditionalOperator> conditional("ConditionalOperator");
    static const Creator<SwitchOperator> switcher("SwitchOperator");
    static const Creator<TRSToMatrix> trs("TRSToMatrix");
    static const Creator<FloatPair<Add>> add("AddOp");
    static const Creator<FloatPair<Sub>> sub("SubstractOp");
    static const Creator<FloatPair<Mul>> mul("MultiplyOp");
    static const Creator<MultiplyDistOp> mul_dist("MultiplyDistOp");
    static const Creator<OneOverXOp> one_over("OneOverXOp");
    static const Creator<FloatPair<Pow>> power("PowerOp");
    static const Creator<DegreeToRadian> deg("DegreeToRadian");
    static const Creator<VectorDegreeToVectorRadian> vdeg("VectorDegreeToVectorRadian");
    static const Creator<SphericalToCartesian> spherical("SphericalToCartesian");
    static const Creator<IsSceneYUp> y_up("IsSceneYUp");
    static const Creator<SymbolIDOp> symbol("SymbolIDOp");
    static const Creator<SpotDistributionChooser> spot("SpotDistributionChooser");
    static const Creator<NodeTransform<true>> position("NodePosition");
    static const Creator<NodeTransform<false>> direction("NodeDirection");
    static const Op::FunctionCreator* const all[] = {
        &assign, &conditional, &switcher,  &trs,  &add,    &sub,  &mul,      &mul_dist,  &one_over, &power,
        &deg,    &vdeg,        &spherical, &y_up, &symbol, &spot, &position, &direction, nullptr};
    return all;
}
}  // namespace

void FbxBindingOperator::RegisterFunctions() {
    for (const FunctionCreator* const* c = Creators(); *c; c++) RegisterFunctionCreator(**c);
}

void FbxBindingOperator::UnregisterFunctions() {
    for (const FunctionCreator* const* c = Creators(); *c; c++) UnregisterFunctionCreator(**c);
}

FbxBindingOperator* FbxImplementation::GetOperatorByTargetName(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < GetSrcObjectCount<FbxBindingOperator>(); i++) {
        FbxBindingOperator* op = GetSrcObject<FbxBindingOperator>(i);
        if (op->TargetName.Get() == name) return op;
    }
    return nullptr;
}

}  // namespace fbxsdk
