#include "fbxsdk/fileio/fbx/fbxshapecompletion.h"

#include <cmath>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

namespace {

constexpr double kZero = 1e-6;

bool IsZero(const FbxVector4& v, int components) {
    for (int k = 0; k < components; k++)
        if (std::fabs(v[k]) > kZero) return false;
    return true;
}

bool Differs(const FbxVector4& a, const FbxVector4& b) {
    for (int k = 0; k < 4; k++)
        if (std::fabs(a[k] - b[k]) > kZero) return true;
    return false;
}

// Unit length in x, y, z; a zero vector stays zero.
FbxVector4 Normalised(const FbxVector4& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= 0) return FbxVector4(0, 0, 0, v[3]);
    return FbxVector4(v[0] / length, v[1] / length, v[2] / length, v[3]);
}

template <class T> std::vector<T> ItemsOf(FbxLayerElementArrayTemplate<T>& array) {
    std::vector<T> items((size_t)std::max(array.GetCount(), 0));
    for (int i = 0; i < (int)items.size(); i++) items[(size_t)i] = array.GetAt(i);
    return items;
}

template <class T> void SetItems(FbxLayerElementArrayTemplate<T>& array, const std::vector<T>& items) {
    array.Clear();
    for (const T& item : items) array.Add(item);
}

// How a stored item and the base's make the completed item of a relative
// shape, per value type: the offsets' x, y, z are added (the fourth
// component is the stored one, as the writer keeps it), colours and UVs
// add every component.
FbxVector4 Plus(const FbxVector4& stored, const FbxVector4& base) {
    return FbxVector4(stored[0] + base[0], stored[1] + base[1], stored[2] + base[2], stored[3]);
}
FbxColor Plus(const FbxColor& stored, const FbxColor& base) {
    return FbxColor(stored.mRed + base.mRed, stored.mGreen + base.mGreen, stored.mBlue + base.mBlue,
                    stored.mAlpha + base.mAlpha);
}
FbxVector2 Plus(const FbxVector2& stored, const FbxVector2& base) {
    return FbxVector2(stored[0] + base[0], stored[1] + base[1]);
}

template <class T> T Ones() {
    if constexpr (std::is_same_v<T, FbxColor>)
        return FbxColor(1, 1, 1, 1);
    else if constexpr (std::is_same_v<T, FbxVector2>)
        return FbxVector2(1, 1);
    else
        return FbxVector4(1, 1, 1, 1);
}

template <class T>
void ExpandElements(FbxLayerElement::EType type, FbxGeometry& base, FbxShape& shape, bool defaultToOnes) {
    using Element = FbxLayerElementTemplate<T>;
    const bool absolute = shape.GetAbsoluteMode();
    for (int l = 0; l < shape.GetLayerCount(); l++) {
        auto* own = static_cast<Element*>(shape.GetLayer(l)->GetLayerElementOfType(type));
        FbxLayer* base_layer = base.GetLayer(l);
        auto* from = base_layer ? static_cast<Element*>(base_layer->GetLayerElementOfType(type)) : nullptr;
        if (!own || !from || own->GetReferenceMode() != FbxLayerElement::eIndexToDirect) continue;
        const bool base_indexed = from->GetReferenceMode() == FbxLayerElement::eIndexToDirect;
        const std::vector<T> base_values = ItemsOf(from->GetDirectArray());
        const std::vector<int> base_indices = base_indexed ? ItemsOf(from->GetIndexArray()) : std::vector<int>();
        const int items = base_indexed ? (int)base_indices.size() : (int)base_values.size();
        if (own->GetIndexArray().GetCount() != items) continue;
        const std::vector<int> positions = ItemsOf(own->GetIndexArray());
        const std::vector<T> stored = ItemsOf(own->GetDirectArray());
        own->SetMappingMode(from->GetMappingMode());
        own->SetReferenceMode(from->GetReferenceMode());
        own->GetDirectArray().Clear();
        own->GetIndexArray().Clear();
        for (int i = 0; i < items; i++) {
            const int at = base_indexed ? base_indices[(size_t)i] : i;
            const T b = at >= 0 && at < (int)base_values.size() ? base_values[(size_t)at] : T();
            const int p = positions[(size_t)i];
            T value = defaultToOnes ? Ones<T>() : b;
            if (p >= 0 && p < (int)stored.size()) value = absolute ? stored[(size_t)p] : Plus(stored[(size_t)p], b);
            own->GetDirectArray().Add(value);
            // An indexed element names its items one by one.
            if (base_indexed) own->GetIndexArray().Add(i);
        }
    }
}

// The shape's normals as read, one per control point it lists, spread over
// all its points (the others zero).
void SpreadStoredNormals(FbxShape& shape, const std::vector<int>& indices, int count) {
    FbxLayer* layer = shape.GetLayer(0);
    FbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals || normals->GetMappingMode() != FbxLayerElement::eByControlPoint ||
        normals->GetReferenceMode() != FbxLayerElement::eDirect)
        return;
    auto& items = normals->GetDirectArray();
    if (items.GetCount() != (int)indices.size() || items.GetCount() == count) return;
    std::vector<FbxVector4> spread((size_t)count, FbxVector4(0, 0, 0, 0));
    for (size_t k = 0; k < indices.size(); k++)
        if (indices[k] >= 0 && indices[k] < count) spread[(size_t)indices[k]] = items.GetAt((int)k);
    SetItems(items, spread);
}

bool SameTopology(const FbxMesh& a, const FbxMesh& b) {
    if (a.GetControlPointsCount() != b.GetControlPointsCount() || a.GetPolygonCount() != b.GetPolygonCount() ||
        a.GetPolygonVertexCount() != b.GetPolygonVertexCount())
        return false;
    for (int p = 0; p < a.GetPolygonCount(); p++) {
        const int n = a.GetPolygonSize(p);
        if (n != b.GetPolygonSize(p)) return false;
        for (int k = 0; k < n; k++)
            if (a.GetPolygonVertex(p, k) != b.GetPolygonVertex(p, k)) return false;
    }
    return true;
}

}  // namespace

FbxLayerElementNormal* FbxShapeNormalElement(FbxShape& shape) {
    if (shape.GetLayerCount() == 0) shape.CreateLayer();
    FbxLayer* layer = shape.GetLayer(0);
    FbxLayerElementNormal* normals = layer->GetNormals();
    if (!normals) {
        normals = FbxLayerElementNormal::Create(&shape, "");
        layer->SetNormals(normals);
    }
    return normals;
}

void CopyVectorArray(FbxLayerElementArray& target, const FbxLayerElementArray& source) {
    if (&target == &source) return;
    auto& to = static_cast<FbxLayerElementArrayTemplate<FbxVector4>&>(target);
    auto& from = const_cast<FbxLayerElementArrayTemplate<FbxVector4>&>(
        static_cast<const FbxLayerElementArrayTemplate<FbxVector4>&>(source));
    SetItems(to, ItemsOf(from));
}

void ExpandShapeLayerElement(int type, FbxGeometry* base, FbxShape* shape, bool defaultToOnes) {
    if (!base || !shape) return;
    const auto t = (FbxLayerElement::EType)type;
    switch (t) {
    case FbxLayerElement::eNormal:
    case FbxLayerElement::eBiNormal:
    case FbxLayerElement::eTangent: ExpandElements<FbxVector4>(t, *base, *shape, defaultToOnes); break;
    case FbxLayerElement::eVertexColor: ExpandElements<FbxColor>(t, *base, *shape, defaultToOnes); break;
    case FbxLayerElement::eUV: ExpandElements<FbxVector2>(t, *base, *shape, defaultToOnes); break;
    default: break;
    }
}

void FbxReaderFbx7::CompleteShapeLayerElements(FbxGeometry* base, FbxShape* shape) {
    if (!base || !shape || base->GetAttributeType() != FbxNodeAttribute::eMesh) return;
    for (int type : {FbxLayerElement::eNormal, FbxLayerElement::eBiNormal, FbxLayerElement::eTangent})
        ExpandShapeLayerElement(type, base, shape, false);
    ExpandShapeLayerElement(FbxLayerElement::eVertexColor, base, shape, true);
    ExpandShapeLayerElement(FbxLayerElement::eUV, base, shape, false);
}

FbxShapeCompletion::FbxShapeCompletion(FbxDocument& document, bool normals, bool legacy_normals, FbxStatus* status)
    : document_(document), normals_(normals), legacy_normals_(legacy_normals), status_(status) {}

FbxShapeCompletion::~FbxShapeCompletion() {
    if (work_) work_->Destroy();
}

void FbxShapeCompletion::Complete(FbxShape& shape, const std::vector<int>& stored_indices,
                                  const std::vector<FbxVector4>& vectors) {
    FbxBlendShapeChannel* channel = shape.GetBlendShapeChannel();
    FbxBlendShape* deformer = channel ? channel->GetBlendShapeDeformer() : nullptr;
    FbxGeometry* base = deformer ? deformer->GetGeometry() : nullptr;
    if (!base) return;
    std::vector<int> indices = stored_indices;
    positions_.clear();
    for (size_t j = 0; j < indices.size(); j++) positions_.emplace(indices[j], (int)j);
    const int count = base->GetControlPointsCount();
    if (count != previous_count_) {
        rebuild_ = true;
        previous_count_ = count;
    }
    shape.InitControlPoints(count);
    for (int i = 0; i < count; i++) shape.SetControlPointAt(base->GetControlPointAt(i), i);
    const bool absolute = shape.GetAbsoluteMode();
    // A shape that changes nothing stores the one index 0 (-1 when absolute)
    // with a zero vector.
    const bool unchanged =
        indices.size() == 1 && indices[0] == (absolute ? -1 : 0) && !vectors.empty() && IsZero(vectors[0], 3);
    if (!unchanged)
        for (size_t j = 0; j < indices.size() && j < vectors.size(); j++) {
            const int i = indices[j];
            if (i < 0 || i >= count) continue;
            FbxVector4 p = shape.GetControlPointAt(i);
            for (int k = 0; k < 3; k++) p[k] = (absolute ? 0.0 : p[k]) + vectors[j][k];
            shape.SetControlPointAt(p, i);
        }
    FbxMesh* mesh = base->GetAttributeType() == FbxNodeAttribute::eMesh ? FbxCast<FbxMesh>(base) : nullptr;
    if (!shape.GetLegacyStyle())
        FbxReaderFbx7::CompleteShapeLayerElements(base, &shape);
    else if (mesh && normals_ && legacy_normals_)
        ComputeLegacyNormals(*mesh, shape, indices);
    else
        SpreadStoredNormals(shape, indices, count);
    FbxMoveLegacyShapeWeight(document_, *base, shape, *channel, curve_node_going);
    positions_.clear();
}

void FbxShapeCompletion::ComputeLegacyNormals(FbxMesh& base, FbxShape& shape, std::vector<int>& indices) {
    const int count = base.GetControlPointsCount();
    FbxLayerElementNormal* normals = FbxShapeNormalElement(shape);
    FbxLayer* base_layer = base.GetLayer(0);
    FbxLayerElementNormal* base_normals = base_layer ? base_layer->GetNormals() : nullptr;
    const FbxLayerElement::EMappingMode mapping =
        base_normals ? base_normals->GetMappingMode() : FbxLayerElement::eByControlPoint;
    const bool by_control_point = mapping == FbxLayerElement::eByControlPoint;
    normals->SetMappingMode(mapping);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    const std::vector<FbxVector4> deltas = ItemsOf(normals->GetDirectArray());
    bool no_deltas = true;
    for (const FbxVector4& d : deltas) no_deltas = no_deltas && IsZero(d, 4);

    if (rebuild_) {
        if (!work_) work_ = FbxMesh::Create(document_.GetFbxManager(), "tempWork");
        if (!work_) return;
        work_->Copy(base);
        rebuild_ = false;
        // The tables follow the scratch mesh they were built from.
        tables_count_ = -1;
        if (work_->GetLayerCount() == 0) work_->CreateLayer();
    }
    work_->InitControlPoints(shape.GetControlPointsCount());
    for (int i = 0; i < shape.GetControlPointsCount(); i++) work_->SetControlPointAt(shape.GetControlPointAt(i), i);
    work_->GenerateNormals(true, by_control_point, false);
    FbxLayerElementNormal* generated_element = work_->GetLayer(0) ? work_->GetLayer(0)->GetNormals() : nullptr;
    const std::vector<FbxVector4> generated =
        generated_element ? ItemsOf(generated_element->GetDirectArray()) : std::vector<FbxVector4>();
    const std::vector<FbxVector4> from_base = base_normals ? ItemsOf(base_normals->GetDirectArray()) : generated;

    if (tables_count_ != count) {
        polygon_vertices_.Clear();
        neighbours_.Clear();
        polygon_vertices_.BuildPointPolygonVertices(*work_);
        if (!neighbours_.BuildPointNeighbours(*work_, count) && work_->GetMeshEdgeCount() > 0) {
            neighbours_.Clear();
            if (status_)
                status_->SetCode(FbxStatus::eIndexOutOfRange,
                                 "Bad value in array (EdgeVertices) would cause an out of bounds access");
            work_->SetMeshEdgeCount(0);
        }
        tables_count_ = count;
    }
    auto base_at = [&](int i) { return i >= 0 && i < (int)from_base.size() ? from_base[(size_t)i] : FbxVector4(); };
    auto delta_at = [&](int j) { return j >= 0 && j < (int)deltas.size() ? deltas[(size_t)j] : FbxVector4(); };

    std::vector<FbxVector4> result;
    if (by_control_point) {
        result = generated;
        if (!no_deltas)
            for (size_t j = 0; j < indices.size(); j++) {
                const int i = indices[j];
                if (i >= 0 && i < (int)result.size()) result[(size_t)i] = Normalised(base_at(i) + delta_at((int)j));
            }
    } else {
        const bool same = SameTopology(*work_, base);
        const size_t listed = indices.size();
        for (size_t j = 0; j < listed; j++)
            for (int k = 0; k < neighbours_.GetCount(indices[j]); k++) {
                const int neighbour = neighbours_.GetEntry(indices[j], k);
                if (!positions_.count(neighbour)) indices.push_back(neighbour);
            }
        std::vector<int> affected;
        for (int i : indices)
            for (int k = 0; k < polygon_vertices_.GetCount(i); k++)
                affected.push_back(polygon_vertices_.GetEntry(i, k));
        result = from_base;
        const int* corners = base.GetPolygonVertices();
        const int corner_count = base.GetPolygonVertexCount();
        auto point_of = [&](int p) { return corners && p >= 0 && p < corner_count ? corners[p] : -1; };
        if (same) {
            for (int p : affected) {
                if (p < 0 || p >= (int)result.size() || p >= (int)generated.size()) continue;
                if (!Differs(generated[(size_t)p], base_at(p))) continue;
                result[(size_t)p] = generated[(size_t)p];
                const int point = point_of(p);
                const auto found = positions_.find(point);
                if (found == positions_.end()) {
                    if (point >= 0) {
                        shape.AddControlPointIndex(point);
                        positions_.emplace(point, -1);
                    }
                } else if (found->second != -1 && !no_deltas && !IsZero(delta_at(found->second), 4)) {
                    result[(size_t)p] = Normalised(base_at(p) + delta_at(found->second));
                }
            }
        } else {
            result = generated;
            if (!no_deltas)
                for (int p : affected) {
                    const auto found = positions_.find(point_of(p));
                    if (found == positions_.end() || p < 0 || p >= (int)result.size()) continue;
                    result[(size_t)p] = Normalised(base_at(p) + delta_at(found->second));
                }
        }
    }
    SetItems(normals->GetDirectArray(), result);
}

namespace {

// The legacy weight property of a shape: on the base geometry, else on its
// node, of the channel's weight type; invalid without one.
FbxProperty LegacyShapeWeight(FbxGeometry& base, FbxShape& shape, FbxBlendShapeChannel& channel) {
    FbxProperty found = base.FindProperty(shape.GetName());
    if (!found.IsValid())
        if (FbxNode* node = base.GetNode(0)) found = node->FindProperty(shape.GetName());
    // Only a weight moves: a property of another kind named like the shape
    // is the user's own.
    if (!found.IsValid() || found.GetPropertyDataType() != channel.DeformPercent.GetPropertyDataType())
        return FbxProperty();
    return found;
}

// The curves of the property in the layer move onto the channel's weight;
// the property's curve node goes.
void MoveLayerCurves(FbxProperty& found, FbxBlendShapeChannel& channel, FbxAnimLayer* layer,
                     const std::function<void(FbxObject&)>& going = {}) {
    FbxAnimCurveNode* old = found.GetCurveNode(layer);
    if (!old) return;
    FbxAnimCurveNode* moved = channel.DeformPercent.GetCurveNode(layer, true);
    if (moved)
        for (unsigned c = 0; c < old->GetChannelsCount() && c < moved->GetChannelsCount(); c++) {
            moved->SetChannelValue(c, old->GetChannelValue<float>(c, 0.0f));
            std::vector<FbxAnimCurve*> curves;
            for (int k = 0; k < old->GetCurveCount(c); k++) curves.push_back(old->GetCurve(c, (unsigned)k));
            for (FbxAnimCurve* curve : curves) {
                old->DisconnectFromChannel(curve, c);
                moved->ConnectToChannel(curve, c);
            }
        }
    if (going) going(*old);
    old->Destroy();
}

}  // namespace

void FbxMoveLegacyShapeWeight(FbxDocument& document, FbxGeometry& base, FbxShape& shape, FbxBlendShapeChannel& channel,
                              const std::function<void(FbxObject&)>& going) {
    FbxProperty found = LegacyShapeWeight(base, shape, channel);
    if (!found.IsValid()) return;
    double value = 0;
    if (found.Get(&value, eFbxDouble)) channel.DeformPercent.Set(value);
    for (int s = 0; s < document.GetSrcObjectCount<FbxAnimStack>(); s++) {
        FbxAnimStack* stack = document.GetSrcObject<FbxAnimStack>(s);
        for (int l = 0; l < stack->GetSrcObjectCount<FbxAnimLayer>(); l++)
            MoveLayerCurves(found, channel, stack->GetSrcObject<FbxAnimLayer>(l), going);
    }
    found.Destroy();
}

// The shape animation a take gives a NURBS or patch by the older names:
// curves of the geometry's property named after a shape move, in the
// layer, onto the weight of the shape's channel. A mesh's channels take
// theirs as they are read.
void FbxGeometry::ConvertLegacyShapeAnimation(FbxAnimLayer* layer) {
    if (!layer || !GetNode(0) || GetAttributeType() == FbxNodeAttribute::eMesh) return;
    for (int d = 0; d < GetDeformerCount(FbxDeformer::eBlendShape); d++) {
        auto* blend = FbxCast<FbxBlendShape>(GetDeformer(d, FbxDeformer::eBlendShape));
        for (int c = 0; blend && c < blend->GetBlendShapeChannelCount(); c++) {
            FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(c);
            for (int t = 0; channel && t < channel->GetTargetShapeCount(); t++) {
                FbxShape* shape = channel->GetTargetShape(t);
                FbxProperty found = shape ? LegacyShapeWeight(*this, *shape, *channel) : FbxProperty();
                if (found.IsValid()) MoveLayerCurves(found, *channel, layer);
            }
        }
    }
}

}  // namespace fbxsdk
