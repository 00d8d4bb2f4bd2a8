#include "fbxsdk/core/fbxobject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <strings.h>
#include <typeinfo>
#include <unordered_map>

#include "base/half.h"
#include "base/math.h"
#include "fbxsdk/core/fbxdatetime.h"
#include "fbxsdk/core/fbxobject_internal.h"
#include "fbxsdk/scene/shading/fbxblob.h"

namespace fbxsdk {

// ---------------------------------------------------------------------------
// Value types

size_t FbxTypeSizeOf(EFbxType type) {
    switch ((int)type) {
    case 1: case 2: case 9: return 1;
    case 3: case 4: case 8: return 2;
    case 5: case 10: case 11: case 17: case -17: return 4;
    case 6: case 7: case 12: case 18: case 19: case 20: return 8;
    case 13: return 16;
    case 14: case 21: case 22: return 24;
    case 15: return 32;
    case 16: return 128;
    case 23: return 10;
    default: return 0;
    }
}

namespace {
int ComponentCount(EFbxType t) {
    switch (t) {
    case eFbxDouble2: return 2;
    case eFbxDouble3: return 3;
    case eFbxDouble4: return 4;
    case eFbxDouble4x4: return 16;
    case eFbxDateTime: return 7;
    default: return 1;
    }
}
bool IsScalar(EFbxType t) {
    switch (t) {
    case eFbxChar: case eFbxUChar: case eFbxShort: case eFbxUShort: case eFbxUInt: case eFbxLongLong:
    case eFbxULongLong: case eFbxBool: case eFbxInt: case eFbxFloat: case eFbxDouble: case eFbxEnum:
    case eFbxEnumM: case eFbxTime: case eFbxHalfFloat:
        return true;
    default:
        return false;
    }
}
bool IsVector(EFbxType t) { return t == eFbxDouble2 || t == eFbxDouble3 || t == eFbxDouble4 || t == eFbxDouble4x4; }

// Reads a scalar from memory as a double and as a 64-bit integer.
void ReadScalar(const void* p, EFbxType t, double& d, int64_t& l) {
    switch (t) {
    case eFbxChar: l = *(const int8_t*)p; d = (double)l; break;
    case eFbxUChar: l = *(const uint8_t*)p; d = (double)l; break;
    case eFbxShort: l = *(const int16_t*)p; d = (double)l; break;
    case eFbxUShort: l = *(const uint16_t*)p; d = (double)l; break;
    case eFbxUInt: l = *(const uint32_t*)p; d = (double)l; break;
    case eFbxLongLong: l = *(const int64_t*)p; d = (double)l; break;
    case eFbxULongLong: l = (int64_t) * (const uint64_t*)p; d = (double)*(const uint64_t*)p; break;
    case eFbxBool: l = *(const bool*)p ? 1 : 0; d = (double)l; break;
    case eFbxInt: case eFbxEnum: case eFbxEnumM: l = *(const int32_t*)p; d = (double)l; break;
    case eFbxFloat:
        d = *(const float*)p;
        l = std::isfinite(d) ? base::truncate_to_i64(d) : 0;
        break;
    case eFbxDouble:
        d = *(const double*)p;
        l = std::isfinite(d) ? base::truncate_to_i64(d) : 0;
        break;
    case eFbxTime: l = ((const FbxTime*)p)->Get(); d = (double)l; break;
    case eFbxHalfFloat:
        d = base::half_to_float(*(const uint16_t*)p);
        l = std::isfinite(d) ? base::truncate_to_i64(d) : 0;
        break;
    default: d = 0; l = 0; break;
    }
}
void WriteScalar(void* p, EFbxType t, double d, int64_t l, bool from_integer) {
    const int64_t i = from_integer ? l : (std::isfinite(d) ? base::truncate_to_i64(d) : 0);
    switch (t) {
    case eFbxChar: *(int8_t*)p = (int8_t)i; break;
    case eFbxUChar: *(uint8_t*)p = (uint8_t)i; break;
    case eFbxShort: *(int16_t*)p = (int16_t)i; break;
    case eFbxUShort: *(uint16_t*)p = (uint16_t)i; break;
    case eFbxUInt: *(uint32_t*)p = (uint32_t)i; break;
    case eFbxLongLong: *(int64_t*)p = i; break;
    case eFbxULongLong: *(uint64_t*)p = (uint64_t)i; break;
    case eFbxBool: *(bool*)p = from_integer ? l != 0 : d != 0.0; break;
    case eFbxInt: case eFbxEnum: case eFbxEnumM: *(int32_t*)p = (int32_t)i; break;
    case eFbxFloat: *(float*)p = (float)(from_integer ? (double)l : d); break;
    case eFbxDouble: *(double*)p = from_integer ? (double)l : d; break;
    case eFbxTime: ((FbxTime*)p)->Set(i); break;
    case eFbxHalfFloat: *(uint16_t*)p = base::half_from_float((float)(from_integer ? (double)l : d)); break;
    default: break;
    }
}
bool IsIntegerType(EFbxType t) { return t != eFbxFloat && t != eFbxDouble && t != eFbxHalfFloat; }
}  // namespace

bool FbxValueFrom(FbxValue& v, EFbxType type, const void* src, EFbxType src_type) {
    FbxValue r;
    r.type = type;
    if (type == eFbxString) {
        if (src_type == eFbxString) r.s = ((const FbxString*)src)->Std();
        else if (src_type == eFbxDateTime)
            r.s = ((const FbxDateTime*)src)->ToString().Std();
        else if (IsScalar(src_type)) {
            double d; int64_t l;
            ReadScalar(src, src_type, d, l);
            char buf[64];
            if (IsIntegerType(src_type)) std::snprintf(buf, sizeof buf, "%lld", (long long)l);
            else std::snprintf(buf, sizeof buf, "%.17g", d);
            r.s = buf;
        } else return false;
    } else if (IsScalar(type)) {
        if (IsScalar(src_type)) {
            double d; int64_t l;
            ReadScalar(src, src_type, d, l);
            r.d[0] = d;
            r.l = IsIntegerType(src_type) ? l : (std::isfinite(d) ? base::truncate_to_i64(d) : 0);
            if (type == eFbxBool) { r.l = IsIntegerType(src_type) ? (l != 0) : (d != 0.0); r.d[0] = (double)r.l; }
            if (IsIntegerType(type) && type != eFbxBool) r.d[0] = (double)r.l;
        } else if (src_type == eFbxString) {
            const char* s = ((const FbxString*)src)->Buffer();
            char* end = nullptr;
            r.d[0] = std::strtod(s, &end);
            if (end == s) return false;
            r.l = (int64_t)std::strtoll(s, nullptr, 10);
            if (!IsIntegerType(type)) r.l = std::isfinite(r.d[0]) ? base::truncate_to_i64(r.d[0]) : 0;
        } else if (IsVector(src_type)) {
            r.d[0] = ((const double*)src)[0];
            r.l = std::isfinite(r.d[0]) ? base::truncate_to_i64(r.d[0]) : 0;
        } else return false;
    } else if (IsVector(type) || type == eFbxDateTime) {
        const int n = ComponentCount(type);
        if (IsVector(src_type)) {
            const int m = ComponentCount(src_type);
            for (int i = 0; i < n; i++) r.d[i] = i < m ? ((const double*)src)[i] : (type == eFbxDouble4 && i == 3 ? 1.0 : 0.0);
        } else if (type == eFbxDateTime && src_type == eFbxDateTime) {
            ((const FbxDateTime*)src)->ToComponents(r.d);
        } else if (type == eFbxDateTime && src_type == eFbxString) {
            FbxDateTime date;
            if (!date.FromString(((const FbxString*)src)->Buffer())) return false;
            date.ToComponents(r.d);
        } else if (IsScalar(src_type)) {
            double d; int64_t l;
            ReadScalar(src, src_type, d, l);
            for (int i = 0; i < n; i++) r.d[i] = d;
        } else
            return false;
    } else if (type == eFbxReference || type == eFbxUndefined) {
        return false;
    } else if (type == eFbxBlob) {
        if (src_type == eFbxBlob) {
            const FbxBlob& blob = *(const FbxBlob*)src;
            r.s.assign(static_cast<const char*>(blob.Access()), blob.Size());
        } else if (src_type == eFbxString) {
            r.s = ((const FbxString*)src)->Std();
        } else {
            return false;
        }
    } else if (type == eFbxDistance) {
        if (src_type != eFbxDistance) return false;
        const FbxDistance& d = *(const FbxDistance*)src;
        r.d[0] = d.value;
        r.s = d.unit.Std();
    } else {
        return false;
    }
    v = std::move(r);
    return true;
}

bool FbxValueTo(const FbxValue& v, void* dst, EFbxType dst_type) {
    if (dst_type == eFbxString) {
        if (v.type == eFbxString || v.type == eFbxBlob) { *(FbxString*)dst = FbxString(v.s); return true; }
        if (v.type == eFbxDateTime) {
            *(FbxString*)dst = FbxDateTime::FromComponents(v.d).ToString();
            return true;
        }
        if (IsScalar(v.type)) {
            char buf[64];
            if (IsIntegerType(v.type)) std::snprintf(buf, sizeof buf, "%lld", (long long)v.l);
            else std::snprintf(buf, sizeof buf, "%.17g", v.d[0]);
            *(FbxString*)dst = FbxString(buf);
            return true;
        }
        if (IsVector(v.type)) {
            std::string s;
            for (int i = 0; i < ComponentCount(v.type); i++) {
                char buf[40];
                std::snprintf(buf, sizeof buf, i ? ",%.17g" : "%.17g", v.d[i]);
                s += buf;
            }
            *(FbxString*)dst = FbxString(s);
            return true;
        }
        return false;
    }
    if (IsScalar(dst_type)) {
        if (IsScalar(v.type)) { WriteScalar(dst, dst_type, v.d[0], v.l, IsIntegerType(v.type)); return true; }
        if (v.type == eFbxString) {
            // Text converts as a decimal number of the target's kind (what
            // does not parse gives 0); a bool is true only for "true".
            const char* s = v.s.c_str();
            if (dst_type == eFbxBool) {
                *(bool*)dst = v.s == "true";
            } else if (dst_type == eFbxUInt || dst_type == eFbxULongLong) {
                WriteScalar(dst, dst_type, 0.0, (int64_t)std::strtoull(s, nullptr, 10), true);
            } else {
                WriteScalar(dst, dst_type, std::strtod(s, nullptr), std::strtoll(s, nullptr, 10),
                            IsIntegerType(dst_type));
            }
            return true;
        }
        if (IsVector(v.type)) { WriteScalar(dst, dst_type, v.d[0], 0, false); return true; }
        return false;
    }
    if (IsVector(dst_type) || dst_type == eFbxDateTime) {
        const int n = ComponentCount(dst_type);
        double d[16] = {};
        if (IsVector(v.type) || v.type == eFbxDateTime) {
            const int m = ComponentCount(v.type);
            for (int i = 0; i < n; i++) d[i] = i < m ? v.d[i] : (dst_type == eFbxDouble4 && i == 3 ? 1.0 : 0.0);
        } else if (IsScalar(v.type)) {
            for (int i = 0; i < n; i++) d[i] = v.d[0];
        } else {
            return false;
        }
        if (dst_type == eFbxDateTime)
            *(FbxDateTime*)dst = FbxDateTime::FromComponents(d);
        else
            std::memcpy(dst, d, sizeof(double) * (size_t)n);
        return true;
    }
    if (dst_type == eFbxBlob) {
        if (v.type != eFbxBlob && v.type != eFbxString) return false;
        *(FbxBlob*)dst = FbxBlob(v.s.data(), v.s.size());
        return true;
    }
    if (dst_type == eFbxDistance) {
        if (v.type != eFbxDistance) return false;
        *(FbxDistance*)dst = FbxDistance((float)v.d[0], v.s.c_str());
        return true;
    }
    return false;
}

namespace {
// A string list holds its item index as an enumeration does.
bool IsBasicType(EFbxType type) { return ((int)type >= eFbxChar && (int)type < eFbxTypeCount) || type == eFbxEnumM; }
template <class T> void* Construct() { return new (FbxMalloc(sizeof(T))) T(); }
template <class T> void Destroy(void* buffer) { static_cast<T*>(buffer)->~T(); }
}  // namespace

namespace {
struct DistanceUnit {
    const char* name;
    double cm;
    const char* other_names[5];
};
const DistanceUnit kDistanceUnits[] = {
    {"mm", 0.1, {"millimeter", "millimetre", "millimeters", "millimetres"}},
    {"cm", 1.0, {"centimeter", "centimetre", "centimeters", "centimetres"}},
    {"dm", 10.0, {"decimeter", "decimetre", "decimeters", "decimetres"}},
    {"m", 100.0, {"meter", "metre", "meters", "metres"}},
    {"km", 100000.0, {"kilometer", "kilometre", "kilometers", "kilometres"}},
    {"inch", 2.54, {"in", "\"", "inches"}},
    {"foot", 30.48, {"ft", "'", "feet"}},
    {"yard", 91.44, {"yd", "yards"}},
    {"mile", 160934.4, {"mi", "miles"}},
};
}  // namespace

const char* FbxDistance::UnitName(const char* name) {
    if (name)
        for (const DistanceUnit& u : kDistanceUnits) {
            if (!strcasecmp(u.name, name)) return u.name;
            for (const char* other : u.other_names)
                if (other && !strcasecmp(other, name)) return u.name;
        }
    return "cm";
}

double FbxDistance::CentimetresPerUnit(const char* unit) {
    const char* name = UnitName(unit);
    for (const DistanceUnit& u : kDistanceUnits)
        if (!std::strcmp(u.name, name)) return u.cm;
    return 1.0;
}

void* FbxTypeAllocate(EFbxType type) {
    if (!IsBasicType(type)) return nullptr;
    switch (type) {
    case eFbxString: return Construct<FbxString>();
    case eFbxBlob: return Construct<FbxBlob>();
    case eFbxTime: return Construct<FbxTime>();
    case eFbxDistance: return Construct<FbxDistance>();
    case eFbxDateTime: return Construct<FbxDateTime>();
    default: break;
    }
    // Numbers, and vectors and matrices as doubles, one per component.
    const size_t size = std::max(FbxTypeSizeOf(type), sizeof(double) * (size_t)ComponentCount(type));
    return FbxCalloc(1, size);
}

bool FbxTypeDeallocate(EFbxType type, void* buffer) {
    if (!IsBasicType(type)) return false;
    if (buffer) switch (type) {
        case eFbxString: Destroy<FbxString>(buffer); break;
        case eFbxBlob: Destroy<FbxBlob>(buffer); break;
        case eFbxTime: Destroy<FbxTime>(buffer); break;
        case eFbxDistance: Destroy<FbxDistance>(buffer); break;
        case eFbxDateTime: Destroy<FbxDateTime>(buffer); break;
        default: break;
        }
    FbxFree(buffer);
    return true;
}

bool FbxTypeCopy(void* dst, EFbxType dst_type, const void* src, EFbxType src_type) {
    FbxValue v;
    if (!FbxValueFrom(v, src_type, src, src_type)) return false;
    return FbxValueTo(v, dst, dst_type);
}

bool FbxValueEqual(const FbxValue& a, const FbxValue& b) {
    if (a.type != b.type) return false;
    if (a.type == eFbxString || a.type == eFbxBlob) return a.s == b.s;
    if (a.type == eFbxDistance) return a.d[0] == b.d[0] && a.s == b.s;
    if (IsScalar(a.type)) return IsIntegerType(a.type) ? a.l == b.l : a.d[0] == b.d[0];
    const int n = ComponentCount(a.type);
    for (int i = 0; i < n; i++)
        if (a.d[i] != b.d[i]) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Data types

namespace {
struct DataTypeRegistry {
    std::mutex lock;
    // Keyed by the names the records hold: every class property's set-up
    // looks its type up, without making a string for it.
    std::unordered_map<std::string_view, std::unique_ptr<FbxDataTypeInfo>> by_name;

    const FbxDataTypeInfo* Add(const char* name, EFbxType type) {
        const auto it = by_name.find(name);
        if (it != by_name.end()) return it->second.get();
        auto info = std::make_unique<FbxDataTypeInfo>(FbxDataTypeInfo{name, type});
        const FbxDataTypeInfo* made = info.get();
        by_name.emplace(std::string_view(made->name), std::move(info));
        return made;
    }
    DataTypeRegistry() {
        // The named types the class property set-ups use, registered before
        // any property is created.
        static const struct { const char* name; EFbxType type; } builtin[] = {
            {"Bool", eFbxBool}, {"bool", eFbxBool}, {"UByte", eFbxUChar}, {"Integer", eFbxInt}, {"int", eFbxInt},
            {"Float", eFbxFloat}, {"float", eFbxFloat}, {"Number", eFbxDouble}, {"double", eFbxDouble},
            {"Vector", eFbxDouble3}, {"Vector3D", eFbxDouble3}, {"Color", eFbxDouble3}, {"ColorRGB", eFbxDouble3},
            {"Vector4", eFbxDouble4}, {"ColorAndAlpha", eFbxDouble4}, {"Double2", eFbxDouble2},
            {"Enum", eFbxEnum}, {"enum", eFbxEnum}, {"Alias", eFbxEnum}, {"KString", eFbxString},
            {"Url", eFbxString}, {"XRefUrl", eFbxString}, {"Time", eFbxTime}, {"KTime", eFbxTime},
            {"object", eFbxReference}, {"DateTime", eFbxDateTime}, {"Compound", eFbxUndefined},
            {"Matrix", eFbxDouble4x4}, {"ULongLong", eFbxULongLong}, {"LongLong", eFbxLongLong},
            {"Blob", eFbxBlob}, {"Distance", eFbxDistance},
            {"Lcl Translation", eFbxDouble3}, {"Lcl Rotation", eFbxDouble3}, {"Lcl Scaling", eFbxDouble3},
            {"Visibility", eFbxDouble}, {"Visibility Inheritance", eFbxBool},
            {"Roll", eFbxDouble}, {"OpticalCenterX", eFbxDouble}, {"OpticalCenterY", eFbxDouble},
            {"FieldOfView", eFbxDouble}, {"FieldOfViewX", eFbxDouble}, {"FieldOfViewY", eFbxDouble},
            {"Occlusion", eFbxDouble}, {"IK Reach Translation", eFbxDouble}, {"IK Reach Rotation", eFbxDouble},
            {"Intensity", eFbxDouble}, {"Weight", eFbxDouble}, {"ConeAngle", eFbxDouble}, {"Translation", eFbxDouble3},
            {"Rotation", eFbxDouble3}, {"Scaling", eFbxDouble3}, {"Quaternion", eFbxDouble4},
        };
        for (const auto& b : builtin) Add(b.name, b.type);
        // The remaining built-in numbers, and the types files name.
        static const std::pair<const char*, EFbxType> more[] = {
            {"Byte", eFbxChar},           {"Short", eFbxShort},
            {"UShort", eFbxUShort},       {"UInteger", eFbxUInt},
            {"HalfFloat", eFbxHalfFloat}, {"Vector2", eFbxDouble2},
            {"Reference", eFbxReference}, {"ReferenceProperty", eFbxReference},
            {"charptr", eFbxString},      {"Action", eFbxBool},
            {"TimeCode", eFbxDouble3},    {"event", eFbxUndefined},
            {"stringlist", eFbxEnumM},    {"Presets", eFbxEnum},
            {"Statistics", eFbxString},   {"Units", eFbxString},
            {"Warning", eFbxString},      {"Web", eFbxString},
            {"TextLine", eFbxString},
        };
        for (const auto& m : more) Add(m.first, m.second);
    }
};
DataTypeRegistry& Types() {
    static DataTypeRegistry registry;
    return registry;
}
}  // namespace

EFbxType FbxDataType::GetType() const { return info_ ? info_->type : eFbxUndefined; }
const char* FbxDataType::GetName() const { return info_ ? info_->name.c_str() : ""; }
FbxDataType FbxDataType::Create(const char* name, EFbxType type) {
    if (!name || !*name) return FbxDataType();
    auto& reg = Types();
    std::lock_guard<std::mutex> g(reg.lock);
    return FbxDataType(reg.Add(name, type));
}
FbxDataType FbxGetDataTypeFromName(const char* name) {
    if (!name) return FbxDataType();
    // The class property set-ups name their types by the same texts over
    // and over: each thread keeps the last type found for each text. The
    // registry only grows and each name is the key of one record, so a
    // record whose name is the text asked is the answer.
    struct Found {
        const char* text = nullptr;
        const FbxDataTypeInfo* info = nullptr;
    };
    thread_local Found found[64];
    Found& slot = found[(reinterpret_cast<uintptr_t>(name) >> 3) & 63];
    if (slot.text == name && slot.info->name == name) return FbxDataType(slot.info);
    auto& reg = Types();
    std::lock_guard<std::mutex> g(reg.lock);
    auto it = reg.by_name.find(name);
    if (it == reg.by_name.end()) {
        // The older spellings files give the types by, for types no one
        // registered under them.
        static const char* const older[][2] = {
            {"bool", "Bool"},        {"int", "Integer"},        {"ColorRGB", "Color"},   {"ColorRGBA", "ColorAndAlpha"},
            {"KTime", "Time"},       {"KTimeCode", "TimeCode"}, {"enum", "Enum"},        {"double", "Number"},
            {"Vector2D", "Vector2"}, {"Vector3D", "Vector"},    {"Vector4D", "Vector4"}, {"float", "Float"},
            {"matrix4x4", "Matrix"},
        };
        for (const auto& o : older)
            if (std::strcmp(name, o[0]) == 0) it = reg.by_name.find(o[1]);
        if (it == reg.by_name.end()) return FbxDataType();
        return FbxDataType(it->second.get());
    }
    slot = {name, it->second.get()};
    return FbxDataType(it->second.get());
}
FbxDataType FbxGetDataTypeFromEnum(EFbxType type) {
    static const char* const names[] = {nullptr,    "Byte",      "UByte",     "Short",   "UShort",   "UInteger",
                                        "LongLong", "ULongLong", "HalfFloat", "Bool",    "Integer",  "Float",
                                        "Number",   "Vector2",   "Vector",    "Vector4", "Matrix",   "Enum",
                                        "KString",  "Time",      "Reference", "Blob",    "Distance", "DateTime"};
    const int n = type == eFbxEnumM ? (int)eFbxEnum : (int)type;
    if (n <= 0 || n >= (int)(sizeof names / sizeof names[0])) return FbxDataType();
    return FbxGetDataTypeFromName(names[n]);
}

const char* FbxDataType::GetIOName() const {
    const FbxDataType& type = *this;
    // Data type and the name files store it under; a type none of these is
    // stored under the first name of its value type.
    static const struct {
        const char* type;
        const char* file;
    } rows[] = {
        {"Byte", "Byte"},
        {"UByte", "UByte"},
        {"Short", "Short"},
        {"UShort", "UShort"},
        {"UInteger", "UInteger"},
        {"LongLong", "LongLong"},
        {"ULongLong", "ULongLong"},
        {"HalfFloat", "HalfFloat"},
        {"Action", "Action"},
        {"Bool", "bool"},
        {"Integer", "int"},
        {"Color", "ColorRGB"},
        {"ColorAndAlpha", "ColorRGBA"},
        {"Time", "KTime"},
        {"TimeCode", "KTimeCode"},
        {"Enum", "enum"},
        {"Number", "double"},
        {"Vector2", "Vector2D"},
        {"Vector", "Vector3D"},
        {"Vector4", "Vector4D"},
        {"ReferenceProperty", "ReferenceProperty"},
        {"KString", "KString"},
        {"object", "object"},
        {"event", "event"},
        {"stringlist", "stringlist"},
        {"Float", "float"},
        {"charptr", "charptr"},
        {"Blob", "Blob"},
        {"Matrix", "matrix4x4"},
        {"Compound", "Compound"},
        {"Distance", "Distance"},
        {"Presets", "Presets"},
        {"Statistics", "Statistics"},
        {"Units", "Units"},
        {"Warning", "Warning"},
        {"DateTime", "DateTime"},
        {"Web", "Web"},
        {"TextLine", "TextLine"},
        {"Alias", "Alias"},
        {"Visibility Inheritance", "Visibility Inheritance"},
    };
    static_assert(sizeof rows / sizeof rows[0] == 40);
    if (!type.Valid()) return "unknown";
    for (const auto& r : rows)
        if (FbxGetDataTypeFromName(r.type) == type) return r.file;
    for (const auto& r : rows) {
        const FbxDataType known = FbxGetDataTypeFromName(r.type);
        if (known.Valid() && known.GetType() == type.GetType()) return r.file;
    }
    return "unknown";
}

const char* FbxGetDataTypeNameForIO(const FbxDataType& type) { return type.GetIOName(); }

#define FBX_DT(fn, name)                                          \
    const FbxDataType& fn() {                                     \
        static const FbxDataType t = FbxGetDataTypeFromName(name); \
        return t;                                                 \
    }
FBX_DT(FbxBoolDT, "Bool")
FBX_DT(FbxIntDT, "Integer")
FBX_DT(FbxFloatDT, "Float")
FBX_DT(FbxDoubleDT, "Number")
FBX_DT(FbxDouble3DT, "Vector")
FBX_DT(FbxDouble4DT, "Vector4")
FBX_DT(FbxColor3DT, "Color")
FBX_DT(FbxEnumDT, "Enum")
FBX_DT(FbxStringDT, "KString")
FBX_DT(FbxTimeDT, "Time")
FBX_DT(FbxReferenceDT, "object")
FBX_DT(FbxCompoundDT, "Compound")
FBX_DT(FbxLongLongDT, "LongLong")
FBX_DT(FbxDouble4x4DT, "Matrix")
FBX_DT(FbxUCharDT, "UByte")
#undef FBX_DT

// ---------------------------------------------------------------------------
// Class ids

const char* FbxClassId::GetName() const { return info_ ? info_->name.c_str() : ""; }
FbxClassId FbxClassId::GetParent() const { return FbxClassId(info_ ? info_->parent : nullptr); }
const char* FbxClassId::GetFbxFileTypeName(bool ask_parent) const {
    for (FbxClassInfo* c = info_; c; c = ask_parent ? c->parent : nullptr)
        if (c->has_fbx_type) return c->fbx_type.c_str();
    return nullptr;
}
const char* FbxClassId::GetFbxFileSubTypeName() const {
    return info_ && info_->has_fbx_sub_type ? info_->fbx_sub_type.c_str() : nullptr;
}
// A class without a prefix of its own names its objects as its nearest
// ancestor with one does.
const char* FbxClassId::GetObjectTypePrefix() const {
    for (FbxClassInfo* c = info_; c; c = c->parent)
        if (!c->prefix.empty()) return c->prefix.c_str();
    return "";
}
// The class records are shared by every manager of every thread and read
// without a lock: a setter takes the registry's lock and writes only what
// changes, so that registering the same description again from another
// thread touches nothing.
namespace {
template <class T, class V> void UpdateClassField(T& field, const V& value) {
    std::lock_guard<std::mutex> g(FbxClassRegistryLock());
    if (!(field == value)) field = value;
}
}  // namespace
void FbxClassId::SetObjectTypePrefix(const char* prefix) {
    if (info_) UpdateClassField(info_->prefix, std::string(prefix ? prefix : ""));
}
bool FbxClassId::Is(const FbxClassId& other) const {
    if (!other.info_) return false;
    for (FbxClassInfo* c = info_; c; c = c->parent)
        if (c == other.info_) return true;
    return false;
}
int FbxClassId::GetInstanceCount() const { return info_ ? info_->instance_count.load() : 0; }
int FbxClassId::ClassInstanceIncRef() { return info_ ? ++info_->instance_count : 0; }
int FbxClassId::ClassInstanceDecRef() { return info_ ? --info_->instance_count : 0; }
bool FbxClassId::SetFbxFileTypeName(const char* name) {
    if (!info_) return false;
    UpdateClassField(info_->fbx_type, std::string(name ? name : ""));
    UpdateClassField(info_->has_fbx_type, true);
    return true;
}
bool FbxClassId::SetFbxFileSubTypeName(const char* name) {
    if (!info_) return false;
    UpdateClassField(info_->fbx_sub_type, std::string(name ? name : ""));
    UpdateClassField(info_->has_fbx_sub_type, true);
    return true;
}
bool FbxClassId::Override(FbxObjectAllocator allocator) {
    if (!info_) return false;
    UpdateClassField(info_->allocator, allocator);
    return true;
}
FbxProperty* FbxClassId::GetClassRootPropertyHandle() const { return info_ ? &info_->root_property : nullptr; }
FbxObject* FbxClassId::Create(FbxManager& manager, const char* name, const FbxObject* from) const {
    return info_ && info_->allocator ? info_->allocator(manager, name ? name : "", from) : nullptr;
}

// ---------------------------------------------------------------------------
// Connection points

FbxProperty FbxConnectEvent::GetSrc() const { return FbxProperty(src_); }
FbxProperty FbxConnectEvent::GetDst() const { return FbxProperty(dst_); }
FbxObject* FbxConnectEvent::GetSrcObject() const { return src_ ? src_->owner : nullptr; }
FbxObject* FbxConnectEvent::GetDstObject() const { return dst_ ? dst_->owner : nullptr; }

FbxConnectionPoint::~FbxConnectionPoint() { WipeConnectionList(); }

// A connection is listed once unless it was made again; while none was,
// the searches go from both ends, so that disconnecting the sources of a
// scene, its last made first or its first, stays linear in their number.
// With repeats the first of the twins is the one meant.
bool FbxConnectionPoint::HasRepeats() const {
    const State* st = state_.Find();
    return st && (st->repeated || (st->owner && st->owner->state_.Find() && st->owner->state_.Find()->repeated));
}
int FbxConnectionPoint::FindSrc(const FbxConnectionPoint* p) const {
    if (!IsConnectedSrc(p)) return -1;
    const std::vector<Link>& srcs = state_.Find()->srcs;
    if (!HasRepeats()) return FbxFindFromBothEnds(srcs, [p](const Link& l) { return l.point == p; });
    for (size_t i = 0; i < srcs.size(); i++)
        if (srcs[i].point == p) return (int)i;
    return -1;
}
int FbxConnectionPoint::FindDst(const FbxConnectionPoint* p) const {
    const State* st = state_.Find();
    if (!st) return -1;
    if (!HasRepeats()) return FbxFindFromBothEnds(st->dsts, [p](const Link& l) { return l.point == p; });
    for (size_t i = 0; i < st->dsts.size(); i++)
        if (st->dsts[i].point == p) return (int)i;
    return -1;
}

bool FbxConnectionPoint::IsValidSrc(const FbxConnectionPoint* p) const {
    const FbxConnectionPointFilter* filter = GetFilter();
    return (flags_ & eAcceptSources) && (!filter || filter->IsValid(p));
}
bool FbxConnectionPoint::IsValidDst(const FbxConnectionPoint* p) const {
    const FbxConnectionPointFilter* filter = GetFilter();
    return (flags_ & eAcceptDestinations) && (!filter || filter->IsValid(p));
}
bool FbxConnectionPoint::IsValidSrcConnection(FbxConnectionPoint* p, int type, FbxConnectEvent::EDirection side) {
    const FbxConnectionPointFilter* filter = GetFilter();
    return (flags_ & eAcceptSources) && (!filter || filter->IsValidConnection(p, type)) &&
           Notify(FbxConnectEvent::eConnectRequest, side, p, this, -1, type);
}
bool FbxConnectionPoint::IsValidDstConnection(FbxConnectionPoint* p, int type, FbxConnectEvent::EDirection side) {
    const FbxConnectionPointFilter* filter = GetFilter();
    return (flags_ & eAcceptDestinations) && (!filter || filter->IsValidConnection(p, type)) &&
           Notify(FbxConnectEvent::eConnectRequest, side, this, p, -1, type);
}
bool FbxConnectionPoint::IsInReplace(const FbxConnectionPoint* a, const FbxConnectionPoint* b) const {
    return data_ && data_->owner && data_->owner->IsInReplace(a, b);
}

void FbxConnectionPoint::AfterDisconnectNotify(FbxConnectionPoint* src, FbxConnectionPoint* dst) {
    if (data_ && data_->owner) data_->owner->AfterDisconnectNotify(src, dst);
}

bool FbxConnectionPoint::Notify(FbxConnectEvent::EType type, FbxConnectEvent::EDirection side, FbxConnectionPoint* src,
                                FbxConnectionPoint* dst, int index, int connection_type) {
    // Views and points without an owning object accept everything silently.
    FbxPropertyData* d = data_;
    if ((flags_ & eCreatedByLookup) || !d || !d->owner) return true;
    FbxConnectEvent event(type, side, src->data_, dst->data_, index, connection_type);
    return d->owner->ConnectNotify(event);
}

namespace {
FbxConnectionPoint* LiftToOwner(FbxConnectionPoint* p) {
    while (p && (p->GetFlags() & FbxConnectionPoint::eSubConnection) && p->GetOwner()) p = p->GetOwner();
    return p;
}
// The points (lifted to their owners) and where each lists the other (-1:
// not at all); false when an end is missing or neither lists the other.
bool ConnectedEnds(FbxConnectionPoint*& s, FbxConnectionPoint*& d, int& a, int& b) {
    s = LiftToOwner(s);
    d = LiftToOwner(d);
    if (!s || !d) return false;
    a = d->FindSrc(s);
    b = s->FindDst(d);
    return a >= 0 || b >= 0;
}
}  // namespace

void FbxConnectionPoint::SubInsertSrc(int index, FbxConnectionPoint* src, int type) {
    for (auto& sub : Subs()) {
        if (!sub->GetFilter()->IsValidConnection(src, type)) continue;
        // The view keeps its owner's order: before the first of its sources
        // that comes after the insertion index.
        int at = sub->GetSrcCount();
        if (index + 1 < GetSrcCount()) {
            at = 0;
            for (int i = 0; i < index; i++)
                if (sub->IsConnectedSrc(GetSrc(i))) at++;
        }
        State& v = sub->St();
        v.srcs.insert(v.srcs.begin() + at, Link{src, type});
        v.object_src_places_valid = false;
        v.src_set.insert(src);
    }
}
void FbxConnectionPoint::SubInsertDst(int index, FbxConnectionPoint* dst, int type) {
    for (auto& sub : Subs()) {
        if (!sub->GetFilter()->IsValidConnection(dst, type)) continue;
        int at = sub->GetDstCount();
        if (index + 1 < GetDstCount()) {
            at = 0;
            for (int i = 0; i < index; i++)
                if (sub->FindDst(GetDst(i)) >= 0) at++;
        }
        State& v = sub->St();
        v.dsts.insert(v.dsts.begin() + at, Link{dst, type});
    }
}
void FbxConnectionPoint::SubRemoveSrc(const FbxConnectionPoint* src) {
    for (auto& sub : Subs()) {
        const int i = sub->FindSrc(src);
        if (i < 0) continue;
        State& v = sub->St();
        v.srcs.erase(v.srcs.begin() + i);
        v.object_src_places_valid = false;
        if (!sub->HasRepeats() ||
            std::none_of(v.srcs.begin(), v.srcs.end(), [src](const Link& x) { return x.point == src; }))
            v.src_set.erase(src);
    }
}
void FbxConnectionPoint::SubRemoveDst(const FbxConnectionPoint* dst) {
    for (auto& sub : Subs()) {
        const int i = sub->FindDst(dst);
        if (i >= 0) sub->St().dsts.erase(sub->St().dsts.begin() + i);
    }
}

void FbxConnectionPoint::PlacesInserted(int index, bool object) {
    State& st = St();
    if (!st.object_src_places_valid) return;
    std::vector<int>& places = st.object_src_places;
    auto at = std::lower_bound(places.begin(), places.end(), index);
    for (auto it = at; it != places.end(); ++it) ++*it;
    if (object) places.insert(at, index);
}
void FbxConnectionPoint::PlacesErased(int index) {
    State& st = St();
    if (!st.object_src_places_valid) return;
    std::vector<int>& places = st.object_src_places;
    auto at = std::lower_bound(places.begin(), places.end(), index);
    if (at != places.end() && *at == index) at = places.erase(at);
    for (auto it = at; it != places.end(); ++it) --*it;
}

bool FbxConnectionPoint::ConnectAt(FbxConnectionPoint* s, FbxConnectionPoint* s_before, FbxConnectionPoint* d,
                                   FbxConnectionPoint* d_before, int type, FbxConnectEvent::EDirection side) {
    // Each end accepts the other, a view of a point first, then the point
    // it filters.
    for (;;) {
        if (!s || !d || s == d) return false;
        if (d->flags_ & eOneSided) type |= 0x80;
        if (!d->IsValidSrcConnection(s, type, side)) return false;
        if (!(type & 0x80) && !s->IsValidDstConnection(d, type, side)) return false;
        const bool s_view = (s->flags_ & eSubConnection) && s->GetOwner();
        const bool d_view = (d->flags_ & eSubConnection) && d->GetOwner();
        if (!s_view && !d_view) break;
        if (s_view) s = s->GetOwner();
        if (d_view) d = d->GetOwner();
    }
    const bool one_sided = (type & 0x80) != 0;
    using E = FbxConnectEvent;
    d->Notify(E::eConnect, side, s, d, -1, type);
    if (!one_sided) s->Notify(E::eConnect, side, s, d, -1, type);
    // A pair connected again is listed once more.
    if (d->IsConnectedSrc(s)) d->St().repeated = s->St().repeated = true;
    int di = d_before ? d->FindSrc(d_before) : -1;
    if (di < 0) di = d->GetSrcCount();
    State& ds = d->St();
    ds.srcs.insert(ds.srcs.begin() + di, Link{s, type});
    d->PlacesInserted(di, s->GetData() && !s->GetData()->parent && s->GetData()->owner);
    ds.src_set.insert(s);
    d->SubInsertSrc(di, s, type);
    int si = -1;
    if (!one_sided) {
        si = s_before ? s->FindDst(s_before) : -1;
        if (si < 0) si = s->GetDstCount();
        State& ss = s->St();
        ss.dsts.insert(ss.dsts.begin() + si, Link{d, type});
        s->SubInsertDst(si, d, type);
    }
    d->Notify(E::eConnected, side, s, d, di, type);
    if (!one_sided) s->Notify(E::eConnected, side, s, d, si, type);
    return true;
}

bool FbxConnectionPoint::DisconnectConnect(FbxConnectionPoint* s, FbxConnectionPoint* d,
                                           FbxConnectEvent::EDirection side) {
    s = LiftToOwner(s);
    d = LiftToOwner(d);
    // Both ends must still take each other: a point that no longer accepts
    // sources (or destinations) keeps what it has.
    if (!s || !d || !d->IsValidSrc(s) || !s->IsValidDst(d)) return false;
    int a = -1, b = -1;
    if (!ConnectedEnds(s, d, a, b)) return false;
    using E = FbxConnectEvent;
    const int type = a >= 0 ? d->GetSrcType(a) : s->GetDstType(b);
    if (a >= 0) d->Notify(E::eDisconnect, side, s, d, a, type);
    if (b >= 0) s->Notify(E::eDisconnect, side, s, d, b, type);
    // The lists may have changed during the notifications.
    const int a2 = d->FindSrc(s), b2 = s->FindDst(d);
    if (a2 >= 0) {
        State& ds = d->St();
        ds.srcs.erase(ds.srcs.begin() + a2);
        d->PlacesErased(a2);
        // A repeated connection leaves its twin.
        if (!d->HasRepeats() ||
            std::none_of(ds.srcs.begin(), ds.srcs.end(), [s](const Link& x) { return x.point == s; }))
            ds.src_set.erase(s);
        d->SubRemoveSrc(s);
    }
    if (b2 >= 0) {
        State& ss = s->St();
        ss.dsts.erase(ss.dsts.begin() + b2);
        s->SubRemoveDst(d);
    }
    // Both ends hear that it is over, an end that did not list the other
    // (the source of a one-sided connection) with no place.
    d->Notify(E::eDisconnected, side, s, d, a, type);
    s->Notify(E::eDisconnected, side, s, d, b, type);
    if (!s->IsInReplace(s, d)) {
        d->AfterDisconnectNotify(s, d);
        s->AfterDisconnectNotify(s, d);
    }
    return true;
}

bool FbxConnectionPoint::RequestDisconnect(FbxConnectionPoint* s, FbxConnectionPoint* d,
                                           FbxConnectEvent::EDirection side) {
    int a = -1, b = -1;
    if (!ConnectedEnds(s, d, a, b)) return false;
    const int type = a >= 0 ? d->GetSrcType(a) : s->GetDstType(b);
    if (a >= 0 && !d->Notify(FbxConnectEvent::eDisconnectRequest, side, s, d, -1, type)) return false;
    return b < 0 || s->Notify(FbxConnectEvent::eDisconnectRequest, side, s, d, -1, type);
}

bool FbxConnectionPoint::DisconnectAllSrc() {
    bool all = true;
    for (int i = GetSrcCount() - 1; i >= 0; i = std::min(i - 1, GetSrcCount() - 1))
        if (!DisconnectConnect(GetSrc(i), this)) all = false;
    return all;
}
bool FbxConnectionPoint::DisconnectAllDst() {
    bool all = true;
    for (int i = GetDstCount() - 1; i >= 0; i = std::min(i - 1, GetDstCount() - 1))
        if (!DisconnectConnect(this, GetDst(i), FbxConnectEvent::eSource)) all = false;
    return all;
}

void FbxConnectionPoint::WipeConnectionList() {
    State* st = state_.Find();
    if (!st) return;
    for (const Link& l : st->srcs) {
        if (State* far = l.point->state_.Find()) {
            auto& v = far->dsts;
            v.erase(std::remove_if(v.begin(), v.end(), [this](const Link& x) { return x.point == this; }), v.end());
        }
        l.point->SubRemoveDst(this);
    }
    for (const Link& l : st->dsts) {
        FbxConnectionPoint* q = l.point;
        if (State* far = q->state_.Find()) {
            auto& v = far->srcs;
            if (q->HasRepeats()) {
                v.erase(std::remove_if(v.begin(), v.end(), [this](const Link& x) { return x.point == this; }), v.end());
                far->object_src_places_valid = false;
            } else if (const int at = FbxFindFromBothEnds(v, [this](const Link& x) { return x.point == this; });
                       at >= 0) {
                // One entry: a destination of many sources keeps its list
                // of object places.
                v.erase(v.begin() + at);
                q->PlacesErased(at);
            }
            far->src_set.erase(this);
        }
        q->SubRemoveSrc(this);
    }
    SubConnectRemoveAll();
    // A view keeps what tells it a view (its owner and filter) to its end.
    if (st->owner) {
        st->srcs.clear();
        st->dsts.clear();
        st->src_set.clear();
        st->object_src_places.clear();
        st->object_src_places_valid = false;
    } else {
        state_.Reset();
    }
}

namespace {
// The view the last search found, and where: a loop over an object's
// sources of one class asks for the same view at every step. It is taken
// only when the point still lists an equal view at that place.
struct ViewFound {
    const FbxConnectionPoint* point = nullptr;
    size_t place = 0;
};
thread_local ViewFound last_view_found;
}  // namespace

FbxConnectionPoint* FbxConnectionPoint::SubConnectFind(const FbxConnectionPointFilter& filter) const {
    const Views& subs = Subs();
    ViewFound& last = last_view_found;
    const auto matches = [&filter](const View& view) { return view.filter == &filter || view.filter->IsEqual(filter); };
    if (last.point == this && last.place < subs.size() && matches(subs[last.place])) return subs[last.place].get();
    for (int i = (int)subs.size() - 1; i >= 0; i--)
        if (matches(subs[i])) {
            last = {this, (size_t)i};
            return subs[i].get();
        }
    return nullptr;
}

FbxConnectionPoint* FbxConnectionPoint::SubConnectGetOrCreate(
    const std::shared_ptr<const FbxConnectionPointFilter>& filter) {
    if (!filter) return this;
    if (FbxConnectionPoint* found = SubConnectFind(*filter)) return found;
    if ((int)Subs().size() >= kMaxSubConnections) return nullptr;
    auto sub = std::make_unique<FbxConnectionPoint>(nullptr);
    State& v = sub->St();
    v.owner = this;
    v.filter = filter;
    sub->flags_ |= eSubConnection | eCreatedByLookup;
    if (const State* st = state_.Find()) {
        for (const Link& l : st->srcs)
            if (filter->IsValidConnection(l.point, l.type)) {
                v.srcs.push_back(l);
                v.src_set.insert(l.point);
            }
        for (const Link& l : st->dsts)
            if (filter->IsValidConnection(l.point, l.type)) v.dsts.push_back(l);
    }
    St().subs.push_back(View{filter.get(), std::move(sub)});
    return St().subs.back().get();
}

void FbxConnectionPoint::SubConnectRemoveAll() {
    State* st = state_.Find();
    while (st && !st->subs.empty()) {
        st->subs.back()->flags_ |= eCleaningUp;
        st->subs.pop_back();
    }
}

const FbxConnectionPoint::Views& FbxConnectionPoint::Subs() const {
    static const Views none;
    return state_.Find() ? state_.Find()->subs : none;
}

// ---------------------------------------------------------------------------
// Criteria

bool FbxCriteria::Impl::IsValidProperty(const FbxProperty& p) const { return p.IsRoot() && IsValid(p.GetFbxObject()); }
bool FbxCriteria::Impl::IsValid(const FbxConnectionPoint* point) const {
    const FbxPropertyData* d = point ? point->GetData() : nullptr;
    return d && !d->parent && IsValid(d->owner);
}
bool FbxCriteria::IsValidProperty(const FbxProperty& p) const {
    if (!impl_) return p.IsRoot();
    return impl_->IsValidProperty(p);
}

namespace {
struct ObjectTypeCriteria : FbxCriteria::Impl {
    FbxClassId id;
    bool strict;
    ObjectTypeCriteria(FbxClassId i, bool s) : id(i), strict(s) {}
    using FbxCriteria::Impl::IsValid;
    bool IsEqual(const FbxConnectionPointFilter& other) const override {
        if (typeid(other) != typeid(ObjectTypeCriteria)) return false;
        const auto& o = static_cast<const ObjectTypeCriteria&>(other);
        return o.id == id && o.strict == strict;
    }
    bool IsValid(const FbxObject* o) const override {
        if (!o) return false;
        return strict ? o->GetClassId() == id : o->GetClassId().Is(id);
    }
};
struct IsPropertyCriteria : FbxCriteria::Impl {
    using FbxCriteria::Impl::IsValid;
    bool IsEqual(const FbxConnectionPointFilter& other) const override {
        return dynamic_cast<const IsPropertyCriteria*>(&other) != nullptr;
    }
    bool IsValid(const FbxObject*) const override { return false; }
    bool IsValidProperty(const FbxProperty& p) const override { return p.IsValid() && !p.IsRoot(); }
};
}  // namespace

namespace {
// One filter per class and kind, kept by each thread: a query by class is
// asked for every object of a walk, and equal queries then share the filter
// itself (a view is found by its address).
FbxCriteria ObjectTypeFilter(const FbxClassId& id, bool strict) {
    struct Made {
        const FbxClassInfo* info = nullptr;
        std::shared_ptr<const ObjectTypeCriteria> filter;
    };
    thread_local Made made[2][64];
    Made& slot = made[strict ? 1 : 0][(reinterpret_cast<uintptr_t>(id.Info()) >> 4) & 63];
    if (!slot.filter || slot.info != id.Info()) slot = {id.Info(), std::make_shared<ObjectTypeCriteria>(id, strict)};
    return FbxCriteria(slot.filter);
}
}  // namespace

FbxCriteria FbxCriteria::ObjectType(const FbxClassId& id) { return ObjectTypeFilter(id, false); }
FbxCriteria FbxCriteria::ObjectTypeStrict(const FbxClassId& id) { return ObjectTypeFilter(id, true); }
FbxCriteria FbxCriteria::IsProperty() { return FbxCriteria(std::make_shared<IsPropertyCriteria>()); }

// ---------------------------------------------------------------------------
// Properties

namespace {
constexpr uint32_t kAllFlags = ~0u;

const FbxValue& NoValue() {
    static const FbxValue none;
    return none;
}

// Whether a class page's entry was made for this very property.
bool SameProperty(const FbxPropertyInfo& info, const FbxPropertyData& p) {
    // By text: the interned handles end with the last manager, the class
    // page does not.
    return info.type == p.type && info.parent_id == (p.parent ? p.parent->id : -1) && info.name == p.name;
}

// The property's own value in its page, made from the inherited one when
// it has none yet.
FbxValue& OwnValue(FbxPropertyData* p) {
    FbxPropertyValue* v = p->store->page.ChangeValueState(p->id, 0);
    if (!v) {
        FbxValue empty;
        empty.type = p->type.GetType();
        v = FbxPropertyValue::Create(empty);
        p->store->page.Add(p->id, nullptr, v);
    }
    return v->Value();
}

// Drops the items of a property and of its children from the page.
void Detach(FbxPropertyData* p) {
    for (auto& c : p->children) Detach(c.get());
    if (!p->store) return;
    p->store->page.ChangeValueState(p->id, 2);
    p->store->page.ChangeFlagsState(p->id, 2);
}
}  // namespace

void FbxPropertyAttach(FbxPropertyData* p, FbxObjectPropertyStore* store) {
    p->store = store;
    if (!store) return;
    p->id = store->next_id++;
    FbxPropertyPage& page = store->page;
    if (store->constructing)
        if (const FbxPropertyPage* klass = page.GetInstanceOf())
            if (const FbxPropertyPage::Entry* e = klass->GetLocalEntry(p->id))
                if (e->mInfo && SameProperty(*e->mInfo, *p)) return;
    FbxValue v;
    v.type = p->type.GetType();
    if (v.type == eFbxDouble4) v.d[3] = 1.0;
    if (v.type == eFbxDouble4x4)
        for (int i = 0; i < 4; i++) v.d[i * 5] = 1.0;
    FbxPropertyPage::Entry* e = page.Add(p->id, nullptr, FbxPropertyValue::Create(v));
    e->mFlags.mFlags = 0;
    e->mFlags.mMask = kAllFlags;
}

const FbxValue& FbxPropertyValueOf(const FbxPropertyData* p) {
    const FbxPropertyValue* v = p->store ? p->store->page.GetValueItem(p->id) : nullptr;
    return v ? v->Value() : NoValue();
}

uint32_t FbxPropertyFlagsOf(const FbxPropertyData* p) {
    if (!p->store) return 0;
    // Each bit comes from the first page up the chain whose record sets it.
    uint32_t bits = 0, known = 0;
    const FbxPropertyPage* at = &p->store->page;
    while (at && known != kAllFlags) {
        FbxPropertyPage* holder = nullptr;
        const FbxPropertyFlagsRecord* r = at->GetFlagsItem(p->id, &holder);
        if (!r) break;
        bits |= r->mFlags & r->mMask & ~known;
        known |= r->mMask;
        at = holder->GetInstanceOf();
    }
    return bits;
}

void FbxPropertySetAllFlags(FbxPropertyData* p, uint32_t flags) {
    if (!p->store) return;
    FbxPropertyFlagsRecord* r = p->store->page.ChangeFlagsState(p->id, 0);
    if (!r) r = &p->store->page.Add(p->id, nullptr)->mFlags;
    r->mFlags = flags;
    r->mMask = kAllFlags;
}

void FbxPropertyCopyValue(FbxPropertyData* dst, const FbxPropertyData* src) {
    if (!dst->store || !src->store) return;
    const FbxPropertyValue* from = src->store->page.GetValueItem(src->id);
    if (!from) return;
    FbxPropertyPage& page = dst->store->page;
    const FbxPropertyPage* above = page.GetInstanceOf();
    if (above && above->GetValueItem(dst->id) == from) {
        // Both read the same class value: the destination gives its own back.
        page.ChangeValueState(dst->id, 1);
    } else if (page.GetValueItem(dst->id) != from) {
        OwnValue(dst) = from->Value();
    }
    dst->inherit_type = src->inherit_type;
}

namespace {
// `lookup_hash`, when given, is the name's hash in the parent's lookup.
FbxPropertyData* NewChild(FbxPropertyData* parent, const FbxDataType& type, const char* name, const char* label,
                          FbxNameTable::Handle handle = nullptr, const size_t* lookup_hash = nullptr) {
    auto p = std::make_unique<FbxPropertyData>(parent->owner);
    const char* text = name ? name : "";
    // A property of no object (a class tree) keeps its name as a copy.
    p->name.Assign(text, parent->owner ? (handle ? handle : FbxNameTable::Intern(text)) : nullptr);
    if (label && *label) p->extras.Get().label = label;
    p->type = type;
    p->parent = parent;
    FbxPropertyData* raw = p.get();
    raw->place = (int)parent->children.size();
    parent->children.push_back(std::move(p));
    if (FbxChildLookup* lookup = parent->Lookup()) {
        if (lookup_hash)
            lookup->Add(raw, *lookup_hash);
        else
            lookup->Add(raw);
    }
    FbxPropertyAttach(raw, parent->store);
    return raw;
}
// A child about to go leaves its parent's lookup; the next child of its
// name, if any, takes its place there.
void ForgetInLookup(FbxPropertyData& parent, FbxPropertyChildren::iterator child) {
    FbxChildLookup* lookup = parent.Lookup();
    if (lookup->Find((*child)->name) != child->get()) return;
    for (auto later = std::next(child); later != parent.children.end(); ++later)
        if ((*later)->name == (*child)->name) {
            lookup->Replace(child->get(), later->get());
            return;
        }
    lookup->Replace(child->get(), nullptr);
}
FbxPropertyData* FindChild(const FbxPropertyData* parent, const char* name, bool case_sensitive) {
    if (!parent || !name) return nullptr;
    if (FbxChildLookup* lookup = case_sensitive ? parent->Lookup() : nullptr) {
        return lookup->Find(name);
    }
    if (case_sensitive && FbxNameTable::Exists()) {
        // Every name made while the table exists is in it: a text it lacks
        // names no such property, and equal names are equal handles.
        FbxNameTable::Handle h = FbxNameTable::Find(name);
        for (const auto& c : parent->children)
            if (c->name.Handle() ? c->name.Handle() == h : c->name == name) return c.get();
        return nullptr;
    }
    for (const auto& c : parent->children)
        if (case_sensitive ? c->name == name : strcasecmp(c->name.c_str(), name) == 0) return c.get();
    return nullptr;
}
}  // namespace

FbxProperty FbxProperty::Create(FbxObject* object, const FbxDataType& type, const char* name, const char* label,
                                bool check, bool* was_found) {
    if (was_found) *was_found = false;
    if (!object || !object->RootProperty.IsValid()) return FbxProperty();
    return Create(object->RootProperty, type, name, label, check, was_found);
}

FbxProperty FbxProperty::Create(const FbxProperty& parent, const FbxDataType& type, const char* name,
                                const char* label, bool check, bool* was_found) {
    if (was_found) *was_found = false;
    if (!parent.IsValid() || !name) return FbxProperty();
    // The name is interned once, for the search and for the new property.
    FbxNameTable::Handle handle = check && !parent.data_->Lookup() ? FbxNameTable::Intern(name) : nullptr;
    if (handle) {
        for (const auto& c : parent.data_->children)
            if (c->name.Handle() ? c->name.Handle() == handle : c->name == name) {
                if (was_found) *was_found = true;
                return FbxProperty(c.get());
            }
    } else if (FbxChildLookup* lookup = check ? parent.data_->Lookup() : nullptr) {
        // The name is hashed once, for the search and for the lookup's new entry.
        const size_t hash = FbxChildLookup::Hash(name);
        if (FbxPropertyData* existing = lookup->Find(name, hash)) {
            if (was_found) *was_found = true;
            return FbxProperty(existing);
        }
        return FbxProperty(NewChild(parent.data_, type, name, label, nullptr, &hash));
    } else if (check) {
        if (FbxPropertyData* existing = FindChild(parent.data_, name, true)) {
            if (was_found) *was_found = true;
            return FbxProperty(existing);
        }
    }
    return FbxProperty(NewChild(parent.data_, type, name, label, handle));
}

void FbxProperty::Destroy() {
    if (!data_ || !data_->parent) return;
    FbxPropertyData* parent = data_->parent;
    data_->point.DisconnectAllDst();
    data_->point.DisconnectAllSrc();
    Detach(data_);
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it)
        if (it->get() == data_) {
            if (parent->Lookup()) ForgetInLookup(*parent, it);
            it = parent->children.erase(it);
            for (; it != parent->children.end(); ++it) (*it)->place--;
            break;
        }
    data_ = nullptr;
}
void FbxProperty::DestroyChildren() {
    if (!data_) return;
    while (!data_->children.empty()) FbxProperty(data_->children.back().get()).DestroyRecursively();
}
void FbxProperty::DestroyRecursively() {
    DestroyChildren();
    Destroy();
}

bool FbxProperty::IsRoot() const { return data_ && !data_->parent; }
FbxString FbxProperty::GetName() const { return data_ ? FbxString(data_->name.c_str()) : FbxString(); }
FbxString FbxProperty::GetHierarchicalName() const {
    if (!data_) return FbxString();
    std::string s(data_->name.View());
    for (FbxPropertyData* p = data_->parent; p && p->parent; p = p->parent) s = std::string(p->name.View()) + "|" + s;
    return FbxString(s);
}
const char* FbxProperty::GetLabel() const { return data_ ? data_->Extras().label.c_str() : ""; }
void FbxProperty::SetLabel(const char* label) {
    if (data_ && (data_->extras.Find() || (label && *label))) data_->extras.Get().label = label ? label : "";
}
FbxDataType FbxProperty::GetPropertyDataType() const { return data_ ? data_->type : FbxDataType(); }
FbxObject* FbxProperty::GetFbxObject() const { return data_ ? data_->owner : nullptr; }
FbxProperty FbxProperty::GetParent() const { return FbxProperty(data_ ? data_->parent : nullptr); }
FbxProperty FbxProperty::GetChild() const {
    return FbxProperty(data_ && !data_->children.empty() ? data_->children.front().get() : nullptr);
}
FbxProperty FbxProperty::GetSibling() const {
    if (!data_ || !data_->parent) return FbxProperty();
    const auto& c = data_->parent->children;
    const size_t next = (size_t)data_->place + 1;
    return FbxProperty(next < c.size() ? c[next].get() : nullptr);
}
int FbxProperty::GetChildCount() const { return data_ ? (int)data_->children.size() : 0; }
FbxProperty FbxProperty::GetChildAt(int i) const {
    return FbxProperty(data_ && i >= 0 && i < (int)data_->children.size() ? data_->children[i].get() : nullptr);
}
FbxProperty FbxProperty::Find(const char* name, bool case_sensitive) const {
    return FbxProperty(FindChild(data_, name, case_sensitive));
}
FbxProperty FbxProperty::FindWithType(const char* name, const FbxDataType& type, bool case_sensitive) const {
    FbxProperty p = Find(name, case_sensitive);
    return p.IsValid() && p.GetPropertyDataType() == type ? p : FbxProperty();
}
FbxProperty FbxProperty::GetFirstDescendent() const { return GetChild(); }
FbxProperty FbxProperty::GetNextDescendent(const FbxProperty& current) const {
    if (!current.IsValid()) return FbxProperty();
    FbxProperty c = current.GetChild();
    if (c.IsValid()) return c;
    for (FbxProperty p = current; p.IsValid() && p != *this; p = p.GetParent()) {
        FbxProperty s = p.GetSibling();
        if (s.IsValid()) return s;
        if (p.GetParent() == *this) break;
    }
    return FbxProperty();
}
FbxProperty FbxProperty::FindHierarchical(const char* path, const char* separator) const {
    if (!data_ || !path) return FbxProperty();
    const char* sep = separator && *separator ? separator : "|";
    const size_t sep_size = std::strlen(sep);
    // Most paths name a child: no text is made for them.
    std::string part;
    FbxProperty p = *this;
    for (const char* at = path; p.IsValid();) {
        const char* cut = std::strstr(at, sep);
        if (!cut) return p.Find(at);
        part.assign(at, (size_t)(cut - at));
        p = p.Find(part.c_str());
        at = cut + sep_size;
    }
    return FbxProperty();
}

bool FbxProperty::ModifyFlag(int flags, bool on) {
    if (!data_ || !data_->store) return false;
    if ((FbxPropertyFlagsOf(data_) & (uint32_t)flags) == (on ? (uint32_t)flags : 0u)) return true;
    // The bits become this object's own; the others stay inherited.
    FbxPropertyFlagsRecord* r = data_->store->page.ChangeFlagsState(data_->id, 0);
    if (!r) return false;
    r->mFlags = on ? (r->mFlags | (uint32_t)flags) : (r->mFlags & ~(uint32_t)flags);
    r->mMask |= (uint32_t)flags;
    return true;
}
bool FbxProperty::GetFlag(int flag) const { return data_ && (FbxPropertyFlagsOf(data_) & (uint32_t)flag) != 0; }
int FbxProperty::GetFlags() const { return data_ ? (int)FbxPropertyFlagsOf(data_) : 0; }
int FbxProperty::GetFlagInheritType(int flags) const {
    if (!data_ || !data_->store || flags == 0) return FbxPropertyFlags::eInherit;
    // The flags are asked bit by bit, each time of the same property: this
    // thread's last property and its own entry (or none), while its page
    // keeps its entries.
    struct Asked {
        const FbxPropertyPage* page = nullptr;
        uint64_t stamp = 0;
        int id = -1;
        const FbxPropertyPage::Entry* own = nullptr;
    };
    thread_local Asked asked;
    const FbxPropertyPage& page = data_->store->page;
    const FbxPropertyPage::Entry* own = asked.own;
    if (asked.page != &page || asked.stamp != page.GetStamp() || asked.id != data_->id) {
        own = page.GetLocalEntry(data_->id);
        asked = {&page, page.GetStamp(), data_->id, own};
    }
    const uint32_t bits = (uint32_t)flags;
    return own && (own->mFlags.mMask & bits) == bits ? FbxPropertyFlags::eOverride : FbxPropertyFlags::eInherit;
}
int FbxProperty::GetUserTag() const { return data_ ? data_->user_tag : 0; }
void FbxProperty::SetUserTag(int tag) {
    if (data_) data_->user_tag = tag;
}
bool FbxProperty::SetValueInheritType(int type) {
    if (!data_ || !data_->store || type < 0 || type > 1) return false;
    // Overriding makes the value the object's own; inheriting gives it back
    // to the class (a value the class does not know stays).
    if (type == FbxPropertyFlags::eOverride)
        OwnValue(data_);
    else
        data_->store->page.ChangeValueState(data_->id, 1);
    data_->inherit_type = type;
    return true;
}
int FbxProperty::GetValueInheritType() const {
    if (!data_ || !data_->store) return FbxPropertyFlags::eInherit;
    FbxPropertyPage* holder = nullptr;
    const FbxPropertyPage& page = data_->store->page;
    if (!page.GetValueItem(data_->id, &holder) || holder != &page) return FbxPropertyFlags::eInherit;
    const FbxPropertyPage* above = page.GetInstanceOf();
    if (above && above->GetValueItem(data_->id)) return FbxPropertyFlags::eOverride;
    return data_->inherit_type;
}

bool FbxProperty::NotifyGet() const {
    if (!data_ || !data_->owner) return true;
    FbxProperty self = *this;
    return data_->owner->PropertyNotify(FbxObject::ePropertyGet, self);
}
bool FbxProperty::NotifySetRequest() {
    if (!data_ || !data_->owner) return true;
    return data_->owner->PropertyNotify(FbxObject::ePropertySetRequest, *this);
}
bool FbxProperty::NotifySet() {
    if (!data_ || !data_->owner) return true;
    return data_->owner->PropertyNotify(FbxObject::ePropertySet, *this);
}

bool FbxProperty::Get(void* value, EFbxType type) const {
    if (!data_ || !value) return false;
    NotifyGet();
    return FbxValueTo(FbxPropertyValueOf(data_), value, type);
}
bool FbxProperty::HasSameValue(const FbxProperty& first, const FbxProperty& second) {
    const FbxValue* own = first.RawValue();
    if (!own || !second.IsValid()) return false;
    const EFbxType type = first.GetPropertyDataType().GetType();
    void* buffer = FbxTypeAllocate(type);
    if (!buffer) return false;
    FbxValue read;
    const bool same = second.Get(buffer, type) && FbxValueFrom(read, type, buffer, type) && FbxValueEqual(read, *own);
    FbxTypeDeallocate(type, buffer);
    return same;
}

const FbxValue* FbxProperty::RawValue() const { return data_ ? &FbxPropertyValueOf(data_) : nullptr; }

bool FbxProperty::ValueEquals(const FbxProperty& other) const {
    const FbxValue* a = RawValue();
    const FbxValue* b = other.RawValue();
    if (!a || !b) return false;
    if (a->type == b->type) return FbxValueEqual(*a, *b);
    void* buffer = FbxTypeAllocate(a->type);
    if (!buffer) return false;
    FbxValue read;
    const bool equal =
        other.Get(buffer, a->type) && FbxValueFrom(read, a->type, buffer, a->type) && FbxValueEqual(*a, read);
    FbxTypeDeallocate(a->type, buffer);
    return equal;
}

bool FbxProperty::Set(const void* value, EFbxType type, bool check) {
    if (!data_ || !value) return false;
    const EFbxType own = data_->type.GetType();
    if (own == eFbxReference) {
        if (type != eFbxReference) return false;
        FbxObject* object = *static_cast<FbxObject* const*>(value);
        if (check && object && GetSrcObjectCount() == 1 && GetSrcObject(0) == object) return false;
        if (!NotifySetRequest()) return false;
        DisconnectAllSrcObject();
        if (!object || !ConnectSrcObject(object)) return false;
        data_->inherit_type = FbxPropertyFlags::eOverride;
        NotifySet();
        return true;
    }
    FbxValue v;
    if (!FbxValueFrom(v, own, value, type)) return false;
    if (check && FbxValueEqual(v, FbxPropertyValueOf(data_))) return false;
    if (!NotifySetRequest()) return false;
    // A default the object writes while it is made and that its class page
    // already holds stays the class's.
    FbxPropertyPage& page = data_->store->page;
    FbxPropertyPage* holder = nullptr;
    FbxPropertyValue* held = page.GetValueItem(data_->id, &holder);
    if (held && holder == &page) {
        held->Value() = std::move(v);
        data_->inherit_type = FbxPropertyFlags::eOverride;
    } else if (!(data_->store->constructing && held && FbxValueEqual(v, held->Value()))) {
        OwnValue(data_) = std::move(v);
        data_->inherit_type = FbxPropertyFlags::eOverride;
    }
    NotifySet();
    return true;
}

int FbxProperty::AddEnumValue(const char* name) {
    if (!data_ || !name || data_->type.GetType() != eFbxEnum) return -1;
    if (data_->type == FbxEnumDT() || data_->type.GetName() == std::string("Enum"))
        if (FindEnumValue(name) >= 0) return -1;
    std::shared_ptr<std::vector<std::string>>& enums = data_->extras.Get().enums;
    if (!enums)
        enums = std::make_shared<std::vector<std::string>>();
    else if (enums.use_count() > 1)
        enums = std::make_shared<std::vector<std::string>>(*enums);
    enums->push_back(name);
    return (int)enums->size() - 1;
}
int FbxProperty::GetEnumCount() const { return data_ ? (int)data_->Extras().EnumList().size() : 0; }
const char* FbxProperty::GetEnumValue(int i) const {
    if (!data_) return nullptr;
    const std::vector<std::string>& enums = data_->Extras().EnumList();
    return i >= 0 && i < (int)enums.size() ? enums[i].c_str() : nullptr;
}
int FbxProperty::FindEnumValue(const char* name) const {
    if (!data_ || !name) return -1;
    const std::vector<std::string>& enums = data_->Extras().EnumList();
    for (size_t i = 0; i < enums.size(); i++)
        if (enums[i] == name) return (int)i;
    return -1;
}
void FbxProperty::ClearEnumList() {
    if (FbxPropertyExtras* e = data_ ? data_->extras.Find() : nullptr) e->enums.reset();
}

void FbxPropertySetEnumValues(FbxProperty& property, std::initializer_list<const char*> values) {
    FbxPropertyData* data = property.Data();
    if (!data) return;
    // What adding the values one by one keeps depends on the type (none
    // but for an enumeration, no repeats for the plain one).
    const int rule = data->type.GetType() != eFbxEnum                                           ? 0
                     : data->type == FbxEnumDT() || data->type.GetName() == std::string("Enum") ? 1
                                                                                                : 2;
    // The class set-ups give every object of a class the same list from the
    // same texts: each thread keeps the lists it made by the texts' places,
    // and the properties given one of them share it.
    struct Made {
        std::vector<const char*> texts;
        int rule = -1;
        std::shared_ptr<std::vector<std::string>> list;
    };
    thread_local Made made[16];
    Made& slot = made[values.size() == 0 ? 0 : (reinterpret_cast<uintptr_t>(*values.begin()) >> 3) & 15];
    if (values.size() > 0 && slot.rule == rule &&
        std::equal(values.begin(), values.end(), slot.texts.begin(), slot.texts.end())) {
        data->extras.Get().enums = slot.list;
        return;
    }
    property.ClearEnumList();
    for (const char* v : values) property.AddEnumValue(v);
    if (values.size() == 0 || !data->extras.Find() || !data->extras.Find()->enums) return;
    slot.texts.assign(values.begin(), values.end());
    slot.rule = rule;
    slot.list = data->extras.Find()->enums;
}

namespace {
bool TakesLimits(EFbxType t) { return IsScalar(t) || IsVector(t); }
}  // namespace
bool FbxProperty::SetMinLimit(double min) {
    if (!data_ || !TakesLimits(data_->type.GetType())) return false;
    data_->extras.Get().min = min;
    data_->extras.Get().has_min = true;
    return true;
}
bool FbxProperty::SetMaxLimit(double max) {
    if (!data_ || !TakesLimits(data_->type.GetType())) return false;
    data_->extras.Get().max = max;
    data_->extras.Get().has_max = true;
    return true;
}
bool FbxProperty::SetLimits(double min, double max) {
    const bool a = SetMinLimit(min);
    const bool b = SetMaxLimit(max);
    return a && b;
}
bool FbxProperty::HasMinLimit() const { return data_ && data_->Extras().has_min; }
bool FbxProperty::HasMaxLimit() const { return data_ && data_->Extras().has_max; }
double FbxProperty::GetMinLimit() const { return data_ ? data_->Extras().min : 0.0; }
double FbxProperty::GetMaxLimit() const { return data_ ? data_->Extras().max : 0.0; }

FbxConnectionPoint* FbxProperty::GetConnectionPoint() const { return data_ ? &data_->point : nullptr; }

namespace {
FbxConnectionPoint* RootPoint(const FbxObject* o) {
    return o && o->RootProperty.IsValid() ? o->RootProperty.GetConnectionPoint() : nullptr;
}
FbxObject* OwnerOfRoot(FbxConnectionPoint* p) {
    return p && p->GetData() && !p->GetData()->parent ? p->GetData()->owner : nullptr;
}

// A filtered query of a point with this few connections on the side asked
// walks them: a view, made for every object a file's walk asks about, costs
// more than the walk.
constexpr int kWalkedLinks = 2;

// A filtered query's view of the sources (or destinations), or null when
// the query walks the point's own list: few connections, or the point
// holds its full count of views.
FbxConnectionPoint* ViewFor(FbxConnectionPoint& point, bool sources,
                            const std::shared_ptr<const FbxConnectionPointFilter>& filter) {
    if ((sources ? point.GetSrcCount() : point.GetDstCount()) <= kWalkedLinks) return nullptr;
    return point.SubConnectGetOrCreate(filter);
}
// The connections of a point's list the filter takes, as its view lists
// them: how many, and the object of the index-th (null past the last).
int CountAccepted(const FbxConnectionPoint& point, bool sources, const FbxConnectionPointFilter& filter) {
    int n = 0;
    const int count = sources ? point.GetSrcCount() : point.GetDstCount();
    for (int i = 0; i < count; i++)
        if (filter.IsValidConnection(sources ? point.GetSrc(i) : point.GetDst(i),
                                     sources ? point.GetSrcType(i) : point.GetDstType(i)))
            n++;
    return n;
}
FbxObject* AcceptedAt(const FbxConnectionPoint& point, bool sources, const FbxConnectionPointFilter& filter,
                      int index) {
    const int count = sources ? point.GetSrcCount() : point.GetDstCount();
    for (int i = 0; i < count; i++) {
        FbxConnectionPoint* p = sources ? point.GetSrc(i) : point.GetDst(i);
        if (filter.IsValidConnection(p, sources ? point.GetSrcType(i) : point.GetDstType(i)) && index-- == 0)
            return OwnerOfRoot(p);
    }
    return nullptr;
}
}  // namespace

const std::vector<int>& FbxConnectionPoint::GetObjectSrcPlaces() const {
    static const std::vector<int> none;
    State* st = state_.Find();
    if (!st) return none;
    if (!st->object_src_places_valid) {
        st->object_src_places.clear();
        for (int i = 0; i < GetSrcCount(); i++)
            if (OwnerOfRoot(st->srcs[i].point)) st->object_src_places.push_back(i);
        st->object_src_places_valid = true;
    }
    return st->object_src_places;
}

namespace {
// A disconnection asked for through a property: the owners may refuse it
// first.
bool Disconnect(FbxConnectionPoint* s, FbxConnectionPoint* d,
                FbxConnectEvent::EDirection side = FbxConnectEvent::eDestination) {
    return FbxConnectionPoint::RequestDisconnect(s, d, side) && FbxConnectionPoint::DisconnectConnect(s, d, side);
}
}  // namespace

bool FbxProperty::ConnectSrcObject(FbxObject* object, int type) {
    if (!data_ || !object) return false;
    return FbxConnectionPoint::ConnectConnect(RootPoint(object), &data_->point, type);
}
bool FbxProperty::DisconnectSrcObject(FbxObject* object) {
    if (!data_ || !object) return false;
    return Disconnect(RootPoint(object), &data_->point);
}
bool FbxProperty::DisconnectAllSrcObject() {
    if (!data_) return false;
    bool all = true;
    for (int i = data_->point.GetSrcCount() - 1; i >= 0; i = std::min(i - 1, data_->point.GetSrcCount() - 1)) {
        FbxConnectionPoint* s = data_->point.GetSrc(i);
        if (OwnerOfRoot(s) && !Disconnect(s, &data_->point)) all = false;
    }
    return all;
}
bool FbxProperty::DisconnectAllSrcObject(const FbxCriteria& criteria) {
    if (!data_) return false;
    bool all = true;
    for (int i = data_->point.GetSrcCount() - 1; i >= 0; i = std::min(i - 1, data_->point.GetSrcCount() - 1)) {
        FbxConnectionPoint* s = data_->point.GetSrc(i);
        FbxObject* o = OwnerOfRoot(s);
        if (o && criteria.IsValid(o) && !Disconnect(s, &data_->point)) all = false;
    }
    return all;
}
bool FbxProperty::IsConnectedSrcObject(const FbxObject* object) const {
    return data_ && object && data_->point.IsConnectedSrc(RootPoint(object));
}
int FbxProperty::GetSrcObjectCount() const { return data_ ? (int)data_->point.GetObjectSrcPlaces().size() : 0; }
int FbxProperty::GetSrcObjectCount(const FbxCriteria& c) const {
    if (!data_) return 0;
    if (c.Empty()) return (int)data_->point.GetObjectSrcPlaces().size();
    const auto filter = c.Filter();
    if (FbxConnectionPoint* view = ViewFor(data_->point, true, filter)) return view->GetSrcCount();
    return CountAccepted(data_->point, true, *filter);
}
FbxObject* FbxProperty::GetSrcObject(int index) const { return GetSrcObject(FbxCriteria(), index); }
FbxObject* FbxProperty::GetSrcObject(const FbxCriteria& c, int index) const {
    if (!data_ || index < 0) return nullptr;
    if (c.Empty()) {
        const std::vector<int>& places = data_->point.GetObjectSrcPlaces();
        return index < (int)places.size() ? OwnerOfRoot(data_->point.GetSrc(places[index])) : nullptr;
    }
    const auto filter = c.Filter();
    if (FbxConnectionPoint* view = ViewFor(data_->point, true, filter)) return OwnerOfRoot(view->GetSrc(index));
    return AcceptedAt(data_->point, true, *filter, index);
}
FbxObject* FbxProperty::FindSrcObject(const FbxCriteria& c, const char* name, int start) const {
    if (!name) return nullptr;
    const int n = GetSrcObjectCount(c);
    for (int i = start < 0 ? 0 : start; i < n; i++) {
        FbxObject* o = GetSrcObject(c, i);
        if (o && std::strcmp(o->GetName(), name) == 0) return o;
    }
    return nullptr;
}
bool FbxProperty::ConnectDstObject(FbxObject* object, int type) {
    if (!data_ || !object) return false;
    return FbxConnectionPoint::ConnectConnect(&data_->point, RootPoint(object), type, FbxConnectEvent::eSource);
}
bool FbxProperty::DisconnectDstObject(FbxObject* object) {
    if (!data_ || !object) return false;
    return Disconnect(&data_->point, RootPoint(object), FbxConnectEvent::eSource);
}
bool FbxProperty::IsConnectedDstObject(const FbxObject* object) const {
    return data_ && object && data_->point.FindDst(RootPoint(object)) >= 0;
}
int FbxProperty::GetDstObjectCount() const { return GetDstObjectCount(FbxCriteria()); }
int FbxProperty::GetDstObjectCount(const FbxCriteria& c) const {
    if (!data_) return 0;
    if (c.Empty()) {
        int n = 0;
        for (int i = 0; i < data_->point.GetDstCount(); i++)
            if (OwnerOfRoot(data_->point.GetDst(i))) n++;
        return n;
    }
    const auto filter = c.Filter();
    if (FbxConnectionPoint* view = ViewFor(data_->point, false, filter)) return view->GetDstCount();
    return CountAccepted(data_->point, false, *filter);
}
FbxObject* FbxProperty::GetDstObject(int index) const { return GetDstObject(FbxCriteria(), index); }
FbxObject* FbxProperty::GetDstObject(const FbxCriteria& c, int index) const {
    if (!data_ || index < 0) return nullptr;
    if (c.Empty()) {
        for (int i = 0; i < data_->point.GetDstCount(); i++) {
            FbxObject* o = OwnerOfRoot(data_->point.GetDst(i));
            if (o && index-- == 0) return o;
        }
        return nullptr;
    }
    const auto filter = c.Filter();
    if (FbxConnectionPoint* view = ViewFor(data_->point, false, filter)) return OwnerOfRoot(view->GetDst(index));
    return AcceptedAt(data_->point, false, *filter, index);
}
bool FbxProperty::ConnectSrcProperty(const FbxProperty& p) {
    return data_ && p.data_ && FbxConnectionPoint::ConnectConnect(&p.data_->point, &data_->point);
}
bool FbxProperty::DisconnectSrcProperty(const FbxProperty& p) {
    return data_ && p.data_ && Disconnect(&p.data_->point, &data_->point);
}
bool FbxProperty::ConnectDstProperty(const FbxProperty& p) {
    return data_ && p.data_ &&
           FbxConnectionPoint::ConnectConnect(&data_->point, &p.data_->point, 0, FbxConnectEvent::eSource);
}
bool FbxProperty::DisconnectDstProperty(const FbxProperty& p) {
    return data_ && p.data_ && Disconnect(&data_->point, &p.data_->point, FbxConnectEvent::eSource);
}
int FbxProperty::GetSrcPropertyCount() const {
    if (!data_) return 0;
    int n = 0;
    for (int i = 0; i < data_->point.GetSrcCount(); i++)
        if (data_->point.GetSrc(i)->GetData()->parent) n++;
    return n;
}
FbxProperty FbxProperty::GetSrcProperty(int index) const {
    if (!data_ || index < 0) return FbxProperty();
    for (int i = 0; i < data_->point.GetSrcCount(); i++) {
        FbxPropertyData* d = data_->point.GetSrc(i)->GetData();
        if (d->parent && index-- == 0) return FbxProperty(d);
    }
    return FbxProperty();
}
int FbxProperty::GetDstPropertyCount() const {
    if (!data_) return 0;
    int n = 0;
    for (int i = 0; i < data_->point.GetDstCount(); i++)
        if (data_->point.GetDst(i)->GetData()->parent) n++;
    return n;
}
FbxProperty FbxProperty::GetDstProperty(int index) const {
    if (!data_ || index < 0) return FbxProperty();
    for (int i = 0; i < data_->point.GetDstCount(); i++) {
        FbxPropertyData* d = data_->point.GetDst(i)->GetData();
        if (d->parent && index-- == 0) return FbxProperty(d);
    }
    return FbxProperty();
}

namespace {

// A property's value in the common form; false for a type without one.
bool PropertyValue(const FbxProperty& p, FbxValue& v) {
    const EFbxType type = p.GetPropertyDataType().GetType();
    void* buffer = FbxTypeAllocate(type);
    if (!buffer) return false;
    const bool ok = p.Get(buffer, type) && FbxValueFrom(v, type, buffer, type);
    FbxTypeDeallocate(type, buffer);
    return ok;
}

}  // namespace

bool FbxObject::Compare(const FbxObject* other) const {
    if (!other || other->GetClassId() != GetClassId() || std::strcmp(GetName(), other->GetName()) != 0) return false;
    int count = 0, other_count = 0;
    for (FbxProperty p = GetFirstProperty(); p.IsValid(); p = GetNextProperty(p)) {
        count++;
        FbxProperty q = other->FindPropertyHierarchical(p.GetHierarchicalName().Buffer());
        if (!q.IsValid() || !(q.GetPropertyDataType() == p.GetPropertyDataType())) return false;
        FbxValue a, b;
        const bool has_a = PropertyValue(p, a), has_b = PropertyValue(q, b);
        if (has_a != has_b || (has_a && !FbxValueEqual(a, b))) return false;
        if (p.GetSrcObjectCount() != q.GetSrcObjectCount()) return false;
        for (int i = 0; i < p.GetSrcObjectCount(); i++)
            if (p.GetSrcObject(i) != q.GetSrcObject(i)) return false;
    }
    for (FbxProperty q = other->GetFirstProperty(); q.IsValid(); q = other->GetNextProperty(q)) other_count++;
    return count == other_count;
}

}  // namespace fbxsdk
