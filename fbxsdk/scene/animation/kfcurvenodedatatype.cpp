// The value types of channel nodes: the built-in table, the name registry
// and the text forms of values.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fbxsdk/scene/animation/kfcurvenode.h"

namespace fbxsdk {

namespace {

bool ParseVectorN(const char* text, double* out, int n) {
    if (!text || *text != '{') return false;
    const char* p = text;
    for (int i = 0; i < n; i++) {
        char* end = nullptr;
        const double v = std::strtod(p + 1, &end);
        if (end == p + 1) return false;
        out[i] = v;
        p = end;
        if (i < n - 1 && *p != ',') return false;
    }
    return *p == '}';
}

// A brace list of n numbers that may hold white space anywhere (matrices).
bool ParseNumberList(const char* text, double* out, int n) {
    while (text && (*text == ' ' || *text == '\t')) text++;
    if (!text || *text != '{') return false;
    const char* p = text + 1;
    for (int i = 0; i < n; i++) {
        char* end = nullptr;
        out[i] = std::strtod(p, &end);
        if (end == p) return false;
        p = end;
        while (*p == ' ' || *p == '\t') p++;
        if (*p != (i < n - 1 ? ',' : '}')) return false;
        p++;
    }
    return true;
}

struct Registry {
    std::vector<const KFCurveNodeDataType*> sorted;
    static Registry& Get() {
        static Registry registry;
        return registry;
    }
    void Add(const KFCurveNodeDataType* type) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), type,
                                   [](const KFCurveNodeDataType* a, const KFCurveNodeDataType* b) {
                                       return std::strcmp(a->GetName(), b->GetName()) < 0;
                                   });
        sorted.insert(it, type);
    }
    void Remove(const KFCurveNodeDataType* type) {
        auto it = std::find(sorted.begin(), sorted.end(), type);
        if (it != sorted.end()) sorted.erase(it);
    }
    const KFCurveNodeDataType* Find(const char* name) const {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), name, [](const KFCurveNodeDataType* a, const char* n) {
            return std::strcmp(a->GetName(), n) < 0;
        });
        return it != sorted.end() && std::strcmp((*it)->GetName(), name) == 0 ? *it : nullptr;
    }
};

using Kind = KFCurveNodeDataType::EKind;

struct BuiltIn {
    const char* name;
    Kind kind;
};

constexpr BuiltIn kBuiltIns[] = {
    {"Number", Kind::eNumber},
    {"Vector", Kind::eVector},
    {"Vector4", Kind::eVector4},
    {"Time", Kind::eTime},
    {"Matrix", Kind::eMatrix},
    {"Real", Kind::eNumberVariant},
    {"Integer", Kind::eNumberVariant},
    {"Action", Kind::eNumberVariant},
    {"Intensity", Kind::eNumberVariant},
    {"Cone angle", Kind::eNumberVariant},
    {"Fog", Kind::eNumberVariant},
    {"Shape", Kind::eNumberVariant},
    {"FieldOfView", Kind::eNumberVariant},
    {"FieldOfViewX", Kind::eNumberVariant},
    {"FieldOfViewY", Kind::eNumberVariant},
    {"OpticalCenterX", Kind::eNumberVariant},
    {"OpticalCenterY", Kind::eNumberVariant},
    {"Roll", Kind::eNumberVariant},
    {"Camera Index", Kind::eNumberVariant},
    {"TimeWarp", Kind::eNumberVariant},
    {"Visibility", Kind::eNumberVariant},
    {"Bool", Kind::eNumberVariant},
    {"Float", Kind::eNumberVariant},
    {"Enum", Kind::eNumberVariant},
    {"Color", Kind::eColor},
    {"ColorAndAlpha", Kind::eColorAndAlpha},
    {"Translation UV", Kind::eUV},
    {"Scaling UV", Kind::eUV},
    {"HSB", Kind::eHSB},
    {"Translation", Kind::eVectorVariant},
    {"Rotation", Kind::eVectorVariant},
    {"Scaling", Kind::eVectorVariant},
    {"Lcl Translation", Kind::eVectorVariant},
    {"Lcl Rotation", Kind::eVectorVariant},
    {"Lcl Scaling", Kind::eVectorVariant},
    {"Matrix Translation", Kind::eMatrixVariant},
    {"Matrix Scaling", Kind::eMatrixVariant},
    {"Matrix Rotation", Kind::eMatrixVariant},
    {"Matrix Transformation", Kind::eMatrixVariant},
    {"Orientation", Kind::eVectorVariant},
    {"Look at", Kind::eVectorVariant},
    {"Quaternion", Kind::eQuaternionVariant},
    {"Lcl Quaternion", Kind::eQuaternionVariant},
    {"Occlusion", Kind::eNumberVariant},
    {"Weight", Kind::eNumberVariant},
    {"IK Reach Translation", Kind::eNumberVariant},
    {"IK Reach Rotation", Kind::eNumberVariant},
};
constexpr int kBuiltInCount = (int)(sizeof(kBuiltIns) / sizeof(kBuiltIns[0]));

// Set, on the thread that makes it, while the built-in table is made, so
// that its types find their parents without asking for the table again;
// types made meanwhile on other threads wait for the table.
thread_local bool gBuildingBuiltIns = false;

struct BuiltInTable {
    std::unique_ptr<KFCurveNodeDataType> types[kBuiltInCount];
    BuiltInTable() {
        gBuildingBuiltIns = true;
        // The five plain kinds come first so that the variants find their
        // parents by name.
        for (int i = 0; i < kBuiltInCount; i++)
            types[i] = std::make_unique<KFCurveNodeDataType>(kBuiltIns[i].kind, kBuiltIns[i].name, true);
        gBuildingBuiltIns = false;
    }
    static BuiltInTable& Get() {
        static BuiltInTable table;
        return table;
    }
};

const char* ParentName(Kind kind) {
    switch (kind) {
    case Kind::eNumberVariant: return "Number";
    case Kind::eVectorVariant:
    case Kind::eColor:
    case Kind::eHSB:
    case Kind::eUV: return "Vector";
    case Kind::eQuaternionVariant:
    case Kind::eColorAndAlpha: return "Vector4";
    case Kind::eMatrixVariant: return "Matrix";
    default: return nullptr;
    }
}

}  // namespace

bool ParseVector3(const char* text, double* out) { return ParseVectorN(text, out, 3); }
bool ParseVector4(const char* text, double* out) { return ParseVectorN(text, out, 4); }

KFCurveNodeDataType::KFCurveNodeDataType(const char* name, bool register_name) : kind_(eBase), name_(name) {
    if (register_name) Register();
}

KFCurveNodeDataType::KFCurveNodeDataType(EKind kind, const char* name, bool register_name) : kind_(kind), name_(name) {
    switch (kind) {
    case eBase: break;
    case eNumber:
    case eNumberVariant: size_ = 8, components_ = 1; break;
    case eVector:
    case eVectorVariant:
    case eColor:
    case eHSB:
    case eUV: size_ = 24, components_ = 3; break;
    case eVector4:
    case eQuaternionVariant:
    case eColorAndAlpha: size_ = 32, components_ = 4; break;
    case eMatrix:
    case eMatrixVariant: size_ = 128, components_ = 16; break;
    case eTime: size_ = 8, components_ = 0; break;
    }
    if (const char* parent = ParentName(kind)) {
        if (!gBuildingBuiltIns) BuiltInTable::Get();
        parent_ = Registry::Get().Find(parent);
    }
    if (register_name) Register();
}

KFCurveNodeDataType::~KFCurveNodeDataType() {
    if (registered_) Registry::Get().Remove(this);
}

void KFCurveNodeDataType::Register() {
    Registry::Get().Add(this);
    registered_ = true;
}

const char* KFCurveNodeDataType::GetComponentName(int i) const {
    static const char* const kXyzw[] = {"x", "y", "z", "w"};
    static const char* const kRgba[] = {"r", "g", "b", "a"};
    static const char* const kHsb[] = {"H", "S", "B"};
    static const char* const kUv[] = {"U", "V"};
    const char* const* names = nullptr;
    int count = 0;
    switch (kind_) {
    case eVector:
    case eVectorVariant: names = kXyzw, count = 3; break;
    case eVector4:
    case eQuaternionVariant: names = kXyzw, count = 4; break;
    case eColor: names = kRgba, count = 3; break;
    case eColorAndAlpha: names = kRgba, count = 4; break;
    case eHSB: names = kHsb, count = 3; break;
    case eUV: names = kUv, count = 2; break;
    case eTime: return "?";
    default: return nullptr;
    }
    return i >= 0 && i < count ? names[i] : "?";
}

void KFCurveNodeDataType::ZeroValue(void* value) const {
    if (value && size_ > 0) std::memset(value, 0, (size_t)size_);
}

bool KFCurveNodeDataType::ParseValue(const char* text, void* value) const {
    if (!text || !value) return false;
    auto* d = static_cast<double*>(value);
    switch (kind_) {
    case eNumber:
    case eNumberVariant: {
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end == text) return false;
        *d = v;
        return true;
    }
    case eVector:
    case eVectorVariant:
    case eColor:
    case eHSB:
    case eUV: return ParseVector3(text, d);
    case eVector4:
    case eQuaternionVariant:
    case eColorAndAlpha: return ParseVector4(text, d);
    case eMatrix:
    case eMatrixVariant: return ParseNumberList(text, d, 16);
    case eTime: {
        char* end = nullptr;
        const long long ticks = std::strtoll(text, &end, 10);
        if (end == text) return false;
        const int64_t t = ticks;
        std::memcpy(value, &t, sizeof t);
        return true;
    }
    case eBase: return false;
    }
    return false;
}

void KFCurveNodeDataType::FormatValue(const void* value, char* buffer, int length) const {
    if (!buffer || length <= 0) return;
    buffer[0] = 0;
    if (!value) return;
    const auto* d = static_cast<const double*>(value);
    if (kind_ == eTime) {
        int64_t t = 0;
        std::memcpy(&t, value, sizeof t);
        std::snprintf(buffer, (size_t)length, "%" PRId64, t);
        return;
    }
    if (components_ == 1) {
        std::snprintf(buffer, (size_t)length, "%.2f", d[0]);
        return;
    }
    if (components_ == 0) return;
    std::string text = "{";
    char item[64];
    for (int i = 0; i < components_; i++) {
        std::snprintf(item, sizeof item, i ? ",%.2f" : "%.2f", d[i]);
        text += item;
    }
    text += "}";
    std::snprintf(buffer, (size_t)length, "%s", text.c_str());
}

const KFCurveNodeDataType* KFCurveNodeDataType::Find(const char* name) {
    if (!name) return nullptr;
    BuiltInTable::Get();
    if (std::strcmp(name, "Trigger") == 0) name = "Action";
    return Registry::Get().Find(name);
}

int KFCurveNodeDataType::GetBuiltInCount() { return kBuiltInCount; }

const KFCurveNodeDataType* KFCurveNodeDataType::GetBuiltIn(int index) {
    if (index < 0 || index >= kBuiltInCount) return nullptr;
    return BuiltInTable::Get().types[index].get();
}

}  // namespace fbxsdk
