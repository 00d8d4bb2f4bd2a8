// The content record of a geometry: its control points and its layers, in
// the machine's byte order, for streams that carry an object's content
// apart from a file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"
#include "fbxsdk/scene/fbxlayeruserdata.h"

namespace fbxsdk {

namespace {
using E = FbxLayerElement;

// Names longer than this are not names: the record is refused.
constexpr int32_t kMaxName = 1 << 16;

bool Put(FbxStream& s, const void* data, size_t size) { return s.Write(data, size) == size; }
bool Get(const FbxStream& s, void* data, size_t size) { return s.Read(data, size) == size; }
bool PutInt(FbxStream& s, int32_t v) { return Put(s, &v, sizeof v); }
bool GetInt(const FbxStream& s, int32_t& v) { return Get(s, &v, sizeof v); }

bool IsChannel(int t) { return t >= E::eTextureDiffuse && t <= E::eTextureDisplacementVector; }

// Items are read a bounded chunk at a time: a count the stream cannot back
// fails at the first short read instead of allocating for it.
constexpr size_t kChunk = 1 << 16;
bool GetBytes(const FbxStream& s, std::vector<uint8_t>& out, size_t size) {
    out.clear();
    while (out.size() < size) {
        const size_t n = std::min(kChunk, size - out.size());
        const size_t at = out.size();
        out.resize(at + n);
        if (!Get(s, out.data() + at, n)) return false;
    }
    return true;
}
bool SkipBytes(const FbxStream& s, size_t size) {
    uint8_t scratch[512];
    while (size > 0) {
        const size_t n = std::min(sizeof scratch, size);
        if (!Get(s, scratch, n)) return false;
        size -= n;
    }
    return true;
}

bool PutZeros(FbxStream& s, size_t size) {
    const uint8_t zeros[512] = {};
    while (size > 0) {
        const size_t n = std::min(sizeof zeros, size);
        if (!Put(s, zeros, n)) return false;
        size -= n;
    }
    return true;
}

// An array's count and items, as the item bytes stand; references as zero
// bytes, never as the addresses they hold.
bool PutArray(FbxStream& s, FbxLayerElementArray& a) {
    const int32_t n = std::max(0, a.GetCount());
    if (!PutInt(s, n)) return false;
    const size_t size = (size_t)n * a.GetStride();
    if (a.GetDataType() == eFbxReference || n == 0) return PutZeros(s, size);
    void* items = a.LockItems(FbxLayerElementArray::eReadLock, a.GetDataType());
    if (!items) return false;
    const bool ok = Put(s, items, size);
    a.ReleaseItems(&items, a.GetDataType());
    return ok;
}

bool GetArray(const FbxStream& s, FbxLayerElementArray& a) {
    int32_t n = 0;
    if (!GetInt(s, n) || n < 0) return false;
    const size_t size = (size_t)n * a.GetStride();
    if (a.GetDataType() == eFbxReference) {
        if (!SkipBytes(s, size)) return false;
        return a.GetCount() == n || a.SetCount(n);
    }
    std::vector<uint8_t> bytes;
    if (!GetBytes(s, bytes, size) || !a.SetCount(n)) return false;
    if (n == 0) return true;
    void* items = a.LockItems(FbxLayerElementArray::eReadWriteLock, a.GetDataType());
    if (!items) return false;
    std::memcpy(items, bytes.data(), size);
    a.ReleaseItems(&items, a.GetDataType());
    return true;
}

bool PutModesAndName(FbxStream& s, const E& e) {
    const int32_t name = (int32_t)std::strlen(e.GetName());
    return PutInt(s, e.GetMappingMode()) && PutInt(s, e.GetReferenceMode()) && PutInt(s, name) &&
           Put(s, e.GetName(), (size_t)name);
}

// Modes outside their lists and names past the limit are not an element's.
bool GetModesAndName(const FbxStream& s, E& e) {
    int32_t mapping = 0, reference = 0, name = 0;
    if (!GetInt(s, mapping) || !GetInt(s, reference) || !GetInt(s, name)) return false;
    if (mapping < E::eNone || mapping > E::eAllSame || reference < E::eDirect || reference > E::eIndexToDirect ||
        name > kMaxName)
        return false;
    e.SetMappingMode((E::EMappingMode)mapping);
    e.SetReferenceMode((E::EReferenceMode)reference);
    if (name <= 0) return true;
    std::string text((size_t)name, '\0');
    if (!Get(s, text.data(), (size_t)name)) return false;
    e.SetName(text.c_str());
    return true;
}

// An element's content read past: the user data of a layer that has none.
bool SkipElementContent(const FbxStream& s) {
    int32_t n = 0;
    if (!GetInt(s, n) || n < 0 || !SkipBytes(s, (size_t)n * 8)) return false;
    if (!GetInt(s, n) || n < 0 || !SkipBytes(s, (size_t)n * 4)) return false;
    int32_t modes[2], name = 0;
    return GetInt(s, modes[0]) && GetInt(s, modes[1]) && GetInt(s, name) && name <= kMaxName &&
           SkipBytes(s, (size_t)std::max(0, name));
}

// The records of a layer in order: each type, the texture channels twice
// (the texture slot, then the UV set).
template <class F> bool ForEachRecord(F&& f) {
    for (int t = E::eNormal; t <= E::eTextureDisplacementVector; t++)
        for (int uv = 0; uv < (IsChannel(t) ? 2 : 1); uv++)
            if (!f(t, uv != 0)) return false;
    return true;
}
}  // namespace

bool FbxLayerElement::ContentWriteTo(FbxStream& stream) const {
    return PutInt(stream, 0) && PutInt(stream, 0) && PutModesAndName(stream, *this);
}

bool FbxLayerElement::ContentReadFrom(const FbxStream& stream) {
    int32_t direct = 0, index = 0;
    return GetInt(stream, direct) && direct == 0 && GetInt(stream, index) && index == 0 &&
           GetModesAndName(stream, *this);
}

template <class T> bool FbxLayerElementTemplate<T>::ContentWriteTo(FbxStream& stream) const {
    auto& self = const_cast<FbxLayerElementTemplate&>(*this);
    return PutArray(stream, self.direct_) && PutArray(stream, self.index_) && PutModesAndName(stream, *this);
}

template <class T> bool FbxLayerElementTemplate<T>::ContentReadFrom(const FbxStream& stream) {
    return GetArray(stream, direct_) && GetArray(stream, index_) && GetModesAndName(stream, *this);
}

template class FbxLayerElementTemplate<int>;
template class FbxLayerElementTemplate<bool>;
template class FbxLayerElementTemplate<double>;
template class FbxLayerElementTemplate<FbxVector2>;
template class FbxLayerElementTemplate<FbxVector4>;
template class FbxLayerElementTemplate<FbxColor>;
template class FbxLayerElementTemplate<FbxObject*>;

bool FbxLayerElementUserData::ContentWriteTo(FbxStream& stream) const {
    const int32_t columns = (int32_t)columns_.size();
    return PutInt(stream, columns) && PutZeros(stream, (size_t)columns * 8) &&
           PutArray(stream, const_cast<FbxLayerElementArrayTemplate<int>&>(index_)) && PutModesAndName(stream, *this);
}

bool FbxLayerElementUserData::ContentReadFrom(const FbxStream& stream) {
    int32_t columns = 0;
    return GetInt(stream, columns) && columns >= 0 && SkipBytes(stream, (size_t)columns * 8) &&
           GetArray(stream, index_) && GetModesAndName(stream, *this);
}

bool FbxLayer::ContentWriteTo(FbxStream& stream) const {
    return ForEachRecord([&](int t, bool uv) {
        const E* e = GetLayerElementOfType((E::EType)t, uv);
        const uint8_t flag = e ? 1 : 0;
        return PutInt(stream, t) && Put(stream, &flag, 1) && (!e || e->ContentWriteTo(stream));
    });
}

bool FbxLayer::ContentReadFrom(const FbxStream& stream) {
    return ForEachRecord([&](int t, bool uv) {
        int32_t type = 0;
        uint8_t flag = 0;
        if (!GetInt(stream, type) || !Get(stream, &flag, 1)) return false;
        // A record out of its place would put every later one out of step.
        if (type != t || flag > 1) return false;
        if (flag == 0) return true;
        E* e = GetLayerElementOfType((E::EType)t, uv);
        if (!e) e = CreateLayerElementOfType((E::EType)t, uv);
        // User data needs its columns to be made: a layer without any reads
        // past the record.
        if (!e) return SkipElementContent(stream);
        return e->ContentReadFrom(stream);
    });
}

bool FbxGeometryBase::ContentWriteTo(FbxStream& stream) const {
    const int32_t c = (int32_t)control_points_.size();
    if (!PutInt(stream, c)) return false;
    for (const FbxVector4& p : control_points_)
        if (!Put(stream, p.mData, sizeof p.mData)) return false;
    int32_t m = 0;
    for (int i = 0; i < GetLayerCount(); i++) m += GetLayer(i) ? 1 : 0;
    if (!PutInt(stream, m)) return false;
    for (int i = 0; i < GetLayerCount(); i++)
        if (GetLayer(i) && !GetLayer(i)->ContentWriteTo(stream)) return false;
    return true;
}

bool FbxGeometryBase::ContentReadFrom(const FbxStream& stream) {
    int32_t c = 0;
    if (!GetInt(stream, c) || c < 0) return false;
    // Grown point by point: a count the stream does not hold fails early.
    control_points_.clear();
    for (int32_t i = 0; i < c; i++) {
        FbxVector4 p;
        if (!Get(stream, p.mData, sizeof p.mData)) return false;
        control_points_.push_back(p);
    }
    int32_t m = 0;
    if (!GetInt(stream, m) || m < 0) return false;
    for (int32_t i = 0; i < m; i++) {
        if (i >= GetLayerCount()) CreateLayer();
        if (!GetLayer(i)->ContentReadFrom(stream)) return false;
    }
    return true;
}

bool FbxPatch::ContentWriteTo(FbxStream& stream) const {
    for (int32_t v : {u_type_, v_type_, u_count_, v_count_, u_step_, v_step_})
        if (!PutInt(stream, v)) return false;
    for (bool b : {u_closed_, v_closed_, u_capped_[0], u_capped_[1], v_capped_[0], v_capped_[1]}) {
        const uint8_t byte = b ? 1 : 0;
        if (!Put(stream, &byte, 1)) return false;
    }
    return PutInt(stream, surface_mode_) && FbxGeometryBase::ContentWriteTo(stream);
}

bool FbxPatch::ContentReadFrom(const FbxStream& stream) {
    int32_t f[6];
    for (int32_t& v : f)
        if (!GetInt(stream, v)) return false;
    uint8_t b[6];
    for (uint8_t& v : b)
        if (!Get(stream, &v, 1)) return false;
    int32_t mode = 0;
    if (!GetInt(stream, mode)) return false;
    for (int i : {0, 1})
        if (f[i] < eBezier || f[i] > eLinear) return false;
    if (f[2] < 0 || f[3] < 0) return false;
    // The grid is taken as read; the points come with the base content.
    u_type_ = f[0];
    v_type_ = f[1];
    u_count_ = f[2];
    v_count_ = f[3];
    SetStep(f[4], f[5]);
    SetClosed(b[0] != 0, b[1] != 0);
    SetUCapped(b[2] != 0, b[3] != 0);
    SetVCapped(b[4] != 0, b[5] != 0);
    surface_mode_ = mode;
    if (!FbxGeometryBase::ContentReadFrom(stream)) return false;
    return (int64_t)u_count_ * v_count_ == GetControlPointsCount();
}

}  // namespace fbxsdk
