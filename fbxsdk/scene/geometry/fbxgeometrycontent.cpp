// The content record of a geometry: its control points and its layers, in
// the machine's byte order, for streams that carry an object's content
// apart from a file.
#include <cstring>
#include <type_traits>

#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"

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

// Items of an array go one by one, so that a count the stream cannot back
// fails at the first short read instead of allocating for it.
template <class T> bool PutItems(FbxStream& s, FbxLayerElementArrayTemplate<T>& a) {
    static_assert(std::is_trivially_copyable_v<T>);
    const int n = a.GetCount();
    if (!PutInt(s, n)) return false;
    for (int i = 0; i < n; i++) {
        const T item = a.GetAt(i);
        if (!Put(s, &item, sizeof item)) return false;
    }
    return true;
}
template <class T> bool GetItems(const FbxStream& s, FbxLayerElementArrayTemplate<T>& a) {
    int32_t n = 0;
    if (!GetInt(s, n) || n < 0) return false;
    a.Clear();
    for (int32_t i = 0; i < n; i++) {
        T item{};
        if (!Get(s, &item, sizeof item)) return false;
        a.Add(item);
    }
    return true;
}

// Object references (materials, textures) belong to the document, not to
// the content: only their index array travels; the direct array of an
// element read into an existing one is kept.
template <class T> bool PutArrays(FbxStream& s, E* e) {
    auto* t = static_cast<FbxLayerElementTemplate<T>*>(e);
    if constexpr (std::is_same_v<T, FbxObject*>) {
        if (!PutInt(s, 0)) return false;
    } else if (!PutItems(s, t->GetDirectArray())) {
        return false;
    }
    return PutItems(s, t->GetIndexArray());
}
template <class T> bool GetArrays(const FbxStream& s, E* e) {
    auto* t = static_cast<FbxLayerElementTemplate<T>*>(e);
    if constexpr (std::is_same_v<T, FbxObject*>) {
        int32_t n = 0;
        if (!GetInt(s, n) || n != 0) return false;
    } else if (!GetItems(s, t->GetDirectArray())) {
        return false;
    }
    return GetItems(s, t->GetIndexArray());
}

// Calls f.template operator()<T>() with the item type of the element kind.
template <class F> bool WithItemType(int type, bool uv_set, F&& f) {
    if (type == E::eUV || (IsChannel(type) && uv_set)) return f.template operator()<FbxVector2>();
    if (IsChannel(type) || type == E::eMaterial) return f.template operator()<FbxObject*>();
    switch (type) {
    case E::eNormal:
    case E::eBiNormal:
    case E::eTangent: return f.template operator()<FbxVector4>();
    case E::ePolygonGroup:
    case E::eSmoothing: return f.template operator()<int>();
    case E::eVertexColor: return f.template operator()<FbxColor>();
    case E::eVertexCrease:
    case E::eEdgeCrease: return f.template operator()<double>();
    case E::eHole:
    case E::eVisibility: return f.template operator()<bool>();
    default: return false;
    }
}

// The element slots a layer record covers, in record order.
template <class F> bool ForEachSlot(F&& f) {
    for (int t = E::eNormal; t <= E::eTextureDisplacementVector; t++) {
        if (t == E::eUV || t == E::eUserData) continue;
        for (int uv = 0; uv < (IsChannel(t) ? 2 : 1); uv++)
            if (!f(t, uv != 0)) return false;
    }
    return true;
}
}  // namespace

bool FbxLayer::ContentWriteTo(FbxStream& stream) const {
    int32_t present = 0;
    ForEachSlot([&](int t, bool uv) {
        present += GetLayerElementOfType((E::EType)t, uv) ? 1 : 0;
        return true;
    });
    if (!PutInt(stream, present)) return false;
    return ForEachSlot([&](int t, bool uv) {
        E* e = GetLayerElementOfType((E::EType)t, uv);
        if (!e) return true;
        const uint8_t flag = uv ? 1 : 0;
        const int32_t name = (int32_t)std::strlen(e->GetName());
        if (!PutInt(stream, t) || !Put(stream, &flag, 1) || !PutInt(stream, e->GetMappingMode()) ||
            !PutInt(stream, e->GetReferenceMode()) || !PutInt(stream, name) || !Put(stream, e->GetName(), (size_t)name))
            return false;
        if (IsChannel(t) && !uv) {
            auto* tex = static_cast<FbxLayerElementTexture*>(e);
            const double alpha = tex->GetAlpha();
            if (!PutInt(stream, tex->GetBlendMode()) || !Put(stream, &alpha, sizeof alpha)) return false;
        }
        return WithItemType(t, uv, [&]<class T>() { return PutArrays<T>(stream, e); });
    });
}

bool FbxLayer::ContentReadFrom(const FbxStream& stream) {
    int32_t present = 0;
    if (!GetInt(stream, present) || present < 0) return false;
    for (int32_t k = 0; k < present; k++) {
        int32_t type = 0, mapping = 0, reference = 0, name_size = 0;
        uint8_t flag = 0;
        if (!GetInt(stream, type) || !Get(stream, &flag, 1) || !GetInt(stream, mapping) || !GetInt(stream, reference) ||
            !GetInt(stream, name_size))
            return false;
        const bool uv = flag != 0;
        if (type < E::eNormal || type > E::eTextureDisplacementVector || type == E::eUV || type == E::eUserData ||
            flag > 1 || (uv && !IsChannel(type)) || mapping < E::eNone || mapping > E::eAllSame ||
            reference < E::eDirect || reference > E::eIndexToDirect || name_size < 0 || name_size > kMaxName)
            return false;
        FbxString name;
        std::string text((size_t)name_size, '\0');
        if (name_size > 0 && !Get(stream, text.data(), (size_t)name_size)) return false;
        int32_t blend = 0;
        double alpha = 1.0;
        if (IsChannel(type) && !uv &&
            (!GetInt(stream, blend) || blend < FbxLayerElementTexture::eTranslucent ||
             blend > FbxLayerElementTexture::eOver || !Get(stream, &alpha, sizeof alpha)))
            return false;
        E* e = GetLayerElementOfType((E::EType)type, uv);
        if (!e) e = CreateLayerElementOfType((E::EType)type, uv);
        if (!e) return false;
        e->SetName(text.c_str());
        e->SetMappingMode((E::EMappingMode)mapping);
        e->SetReferenceMode((E::EReferenceMode)reference);
        if (IsChannel(type) && !uv) {
            auto* tex = static_cast<FbxLayerElementTexture*>(e);
            tex->SetBlendMode((FbxLayerElementTexture::EBlendMode)blend);
            tex->SetAlpha(alpha);
        }
        if (!WithItemType(type, uv, [&]<class T>() { return GetArrays<T>(stream, e); })) return false;
    }
    return true;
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
