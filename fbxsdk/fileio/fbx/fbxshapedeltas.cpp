// A blend-shape target's normals, binormals, tangents, vertex colours and
// UVs made sparse against its base mesh before they are written: each item
// that equals the base's points to no value (-1); the others to the item's
// value (absolute shapes) or its difference from the base's.
#include <cmath>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx7.h"

namespace fbxsdk {

namespace {

constexpr double kSame = 1e-6;

bool Near(double a, double b) { return std::fabs(a - b) <= kSame; }

template <class T> int MappedCount(FbxLayerElementTemplate<T>& e) {
    return e.GetReferenceMode() != FbxLayerElement::eDirect ? e.GetIndexArray().GetCount()
                                                            : e.GetDirectArray().GetCount();
}

// The walk of one element type over the layers of base and shape; `equal`,
// `zero` and `difference` say how the kind's values compare and subtract.
template <class T, class Equal, class Zero, class Difference>
void MakeDeltas(int type, bool stop, FbxGeometry* base, FbxShape* shape, const Equal& equal, const Zero& zero,
                const Difference& difference) {
    FbxMesh* mesh = FbxCast<FbxMesh>(base);
    if (!mesh || !shape) return;
    const auto t = (FbxLayerElement::EType)type;
    const bool absolute = shape->GetAbsoluteMode();
    for (int n = 0; n < shape->GetLayerCount() && n < shape->GetLayerCountOfType(t); n++) {
        FbxLayer* base_layer = n < mesh->GetLayerCountOfType(t) ? mesh->GetLayerOfType(n, t) : nullptr;
        FbxLayer* shape_layer = shape->GetLayerOfType(n, t);
        auto* eb = base_layer ? (FbxLayerElementTemplate<T>*)base_layer->GetLayerElementOfType(t) : nullptr;
        auto* es = shape_layer ? (FbxLayerElementTemplate<T>*)shape_layer->GetLayerElementOfType(t) : nullptr;
        // The shape has the element at this position (the loop's bound);
        // the walk ends where the base has none, with or without `stop`.
        (void)stop;
        if (!eb || !es) return;
        const int count = MappedCount(*eb);
        const int mapping = eb->GetMappingMode();
        if (count != MappedCount(*es) || mapping != es->GetMappingMode() ||
            (mapping != FbxLayerElement::eByControlPoint && mapping != FbxLayerElement::eByPolygonVertex))
            return;
        const bool base_indexed = eb->GetReferenceMode() == FbxLayerElement::eIndexToDirect;
        std::vector<int> saved_index;
        const bool shape_indexed = es->GetReferenceMode() == FbxLayerElement::eIndexToDirect;
        if (shape_indexed) {
            for (int i = 0; i < es->GetIndexArray().GetCount(); i++)
                saved_index.push_back(es->GetIndexArray().GetAt(i));
        } else {
            es->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        }
        es->GetIndexArray().Clear();
        std::vector<T> saved;
        for (int i = 0; i < es->GetDirectArray().GetCount(); i++) saved.push_back(es->GetDirectArray().GetAt(i));
        es->GetDirectArray().Clear();
        const int base_values = eb->GetDirectArray().GetCount();
        for (int i = 0; i < count; i++) {
            int entry = -1;
            const int at = shape_indexed ? saved_index[(size_t)i] : i;
            const int base_at = base_indexed ? eb->GetIndexArray().GetAt(i) : i;
            // An item whose index points at no value is taken as unchanged.
            if (at >= 0 && at < (int)saved.size() && base_at >= 0 && base_at < base_values) {
                const T s = saved[(size_t)at];
                const T b = eb->GetDirectArray().GetAt(base_at);
                if (equal(s, b))
                    entry = -1;
                else if (absolute)
                    entry = es->GetDirectArray().Add(s);
                else if (zero(s))
                    entry = -1;
                else
                    entry = es->GetDirectArray().Add(difference(s, b));
            }
            es->GetIndexArray().Add(entry);
        }
    }
}

}  // namespace

void FbxWriterFbx7::MakeShapeVectorDeltas(FbxWriterFbx7*, int type, bool stop, FbxGeometry* base, FbxShape* shape,
                                          bool pivot, bool zero_test) {
    FbxAMatrix p;
    if (base) base->GetPivot(p);
    auto equal = [](const FbxVector4& a, const FbxVector4& b) {
        return Near(a[0], b[0]) && Near(a[1], b[1]) && Near(a[2], b[2]) && Near(a[3], b[3]);
    };
    auto zero = [&](const FbxVector4& v) {
        return zero_test && Near(v[0], 0) && Near(v[1], 0) && Near(v[2], 0) && Near(v[3], 0);
    };
    auto difference = [&](const FbxVector4& s, const FbxVector4& b) {
        if (!pivot) return FbxVector4(s[0] - b[0], s[1] - b[1], s[2] - b[2], s[3] - b[3]);
        const FbxVector4 ps = p.MultT(s), pb = p.MultT(b);
        return FbxVector4(ps[0] - pb[0], ps[1] - pb[1], ps[2] - pb[2], s[3]);
    };
    MakeDeltas<FbxVector4>(type, stop, base, shape, equal, zero, difference);
}

void FbxWriterFbx7::MakeShapeColorDeltas(FbxWriterFbx7*, int type, bool stop, FbxGeometry* base, FbxShape* shape, bool,
                                         bool zero_test) {
    auto equal = [](const FbxColor& a, const FbxColor& b) {
        return Near(a.mRed, b.mRed) && Near(a.mGreen, b.mGreen) && Near(a.mBlue, b.mBlue) && Near(a.mAlpha, b.mAlpha);
    };
    auto zero = [&](const FbxColor& c) {
        return zero_test && Near(c.mRed, 0) && Near(c.mGreen, 0) && Near(c.mBlue, 0) && Near(c.mAlpha, 0);
    };
    // Set member by member: a difference may be negative, which the
    // colour's constructor would clamp.
    auto difference = [](const FbxColor& s, const FbxColor& b) {
        FbxColor d;
        d.mRed = s.mRed - b.mRed;
        d.mGreen = s.mGreen - b.mGreen;
        d.mBlue = s.mBlue - b.mBlue;
        d.mAlpha = s.mAlpha - b.mAlpha;
        return d;
    };
    MakeDeltas<FbxColor>(type, stop, base, shape, equal, zero, difference);
}

FbxVector2 FbxWriterFbx7::SubtractUV(const FbxVector2& a, const FbxVector2& b) {
    return FbxVector2(a[0] - b[0], a[1] - b[1]);
}

void FbxWriterFbx7::MakeShapeUVDeltas(FbxWriterFbx7*, int type, bool stop, FbxGeometry* base, FbxShape* shape, bool,
                                      bool) {
    // UVs compare exactly.
    auto equal = [](const FbxVector2& a, const FbxVector2& b) { return a[0] == b[0] && a[1] == b[1]; };
    auto zero = [](const FbxVector2&) { return false; };
    MakeDeltas<FbxVector2>(type, stop, base, shape, equal, zero, &FbxWriterFbx7::SubtractUV);
}

}  // namespace fbxsdk
