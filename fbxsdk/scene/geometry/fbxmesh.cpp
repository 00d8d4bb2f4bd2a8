#include "fbxsdk/scene/geometry/fbxmesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "fbxsdk/scene/fbxlayeruserdata.h"
#include "fbxsdk/scene/geometry/fbxgeometry_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxMesh)

// ---------------------------------------------------------------------------
// Type-blind element access

const FbxLayerSlot* FbxLayerSlots(int& count) {
    using E = FbxLayerElement;
    static const FbxLayerSlot* table = [] {
        static FbxLayerSlot t[11 + 2 * 17];
        int n = 0;
        for (E::EType e : {E::eNormal, E::eBiNormal, E::eTangent, E::eMaterial, E::ePolygonGroup, E::eVertexColor,
                           E::eSmoothing, E::eVertexCrease, E::eEdgeCrease, E::eHole, E::eVisibility})
            t[n++] = {e, false};
        for (int c = E::eTextureDiffuse; c <= E::eTextureDisplacementVector; c++) t[n++] = {(E::EType)c, false};
        for (int c = E::eTextureDiffuse; c <= E::eTextureDisplacementVector; c++) t[n++] = {(E::EType)c, true};
        return t;
    }();
    count = 11 + 2 * 17;
    return table;
}

namespace {
// Calls f with the element cast to its item type.
template <class F> FbxLayerElementArray* WithItemType(FbxLayerElement* e, const FbxLayerSlot& s, F f) {
    using E = FbxLayerElement;
    if (!e) return nullptr;
    if (s.type >= E::eTextureDiffuse)
        return s.uv_set ? f(static_cast<FbxLayerElementTemplate<FbxVector2>*>(e))
                        : f(static_cast<FbxLayerElementTemplate<FbxObject*>*>(e));
    switch (s.type) {
    case E::eNormal:
    case E::eBiNormal:
    case E::eTangent: return f(static_cast<FbxLayerElementTemplate<FbxVector4>*>(e));
    case E::eMaterial: return f(static_cast<FbxLayerElementTemplate<FbxObject*>*>(e));
    case E::ePolygonGroup:
    case E::eSmoothing: return f(static_cast<FbxLayerElementTemplate<int>*>(e));
    case E::eUV: return f(static_cast<FbxLayerElementTemplate<FbxVector2>*>(e));
    case E::eVertexColor: return f(static_cast<FbxLayerElementTemplate<FbxColor>*>(e));
    case E::eVertexCrease:
    case E::eEdgeCrease: return f(static_cast<FbxLayerElementTemplate<double>*>(e));
    case E::eHole:
    case E::eVisibility: return f(static_cast<FbxLayerElementTemplate<bool>*>(e));
    default: return nullptr;
    }
}
}  // namespace

FbxLayerElementArray* FbxElementDirectArray(FbxLayerElement* e, const FbxLayerSlot& s) {
    return WithItemType(e, s, [](auto* t) -> FbxLayerElementArray* { return &t->GetDirectArray(); });
}

FbxLayerElementArrayTemplate<int>* FbxElementIndexArray(FbxLayerElement* e, const FbxLayerSlot& s) {
    return static_cast<FbxLayerElementArrayTemplate<int>*>(
        WithItemType(e, s, [](auto* t) -> FbxLayerElementArray* { return &t->GetIndexArray(); }));
}

// ---------------------------------------------------------------------------
// Life cycle

void FbxMesh::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    if (!from) Reset();
}

void FbxMesh::Reset() {
    ReleaseTopologyCaches();
    edge_set_.Clear();
    source_polygons_.Clear();
    source_vertices_.Clear();
    source_control_points_ = 0;
    polygons_.Clear();
    vertices_.Clear();
    edges_.Clear();
    control_points_.clear();
    ClearLayers();
    smoothness_ = preview_levels_ = render_levels_ = boundary_rule_ = 0;
    display_subdivisions_ = preserve_borders_ = preserve_hard_edges_ = propagate_hardness_ = false;
}

void FbxMesh::Destruct(bool recursive) {
    Reset();
    FbxGeometry::Destruct(recursive);
}

void FbxMesh::ContentClear() {
    source_polygons_.Clear();
    source_vertices_.Clear();
    FbxGeometry::ContentClear();
}

void FbxMesh::Compact() {
    for (FbxArray<int>* a : {&vertices_, &edges_, &polygon_vertex_edges_, &closing_table_}) a->Compact();
    polygons_.Compact();
    FbxGeometry::Compact();
}

FbxObject& FbxMesh::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxGeometry::Copy(object);
    const FbxMesh& s = static_cast<const FbxMesh&>(object);
    ReleaseTopologyCaches();
    polygons_ = s.polygons_;
    vertices_ = s.vertices_;
    edges_ = s.edges_;
    smoothness_ = s.smoothness_;
    preview_levels_ = s.preview_levels_;
    render_levels_ = s.render_levels_;
    display_subdivisions_ = s.display_subdivisions_;
    boundary_rule_ = s.boundary_rule_;
    preserve_borders_ = s.preserve_borders_;
    preserve_hard_edges_ = s.preserve_hard_edges_;
    propagate_hardness_ = s.propagate_hardness_;
    return *this;
}

void FbxMesh::SetSourceTopology(const FbxArray<FbxMeshPolygon>& polygons, const FbxArray<int>& vertices, int n) {
    source_polygons_ = polygons;
    source_vertices_ = vertices;
    source_control_points_ = n;
}

void FbxMesh::ClearPolygons() {
    ReleaseTopologyCaches();
    polygons_.Clear();
    vertices_.Clear();
}

// ---------------------------------------------------------------------------
// Building

void FbxMesh::BeginPolygon(int material, int texture, int group, bool legacy) {
    ReleaseTopologyCaches();
    FbxMeshPolygon p;
    p.first = vertices_.GetCount();
    p.group = group;
    polygons_.Add(p);
    const int count = polygons_.GetCount();
    if (GetLayerCount() == 0) CreateLayer();
    FbxLayer* l = GetLayer(0);
    FbxLayerElementMaterial* m = l->GetMaterials();
    if (!m && count == 1 && material != -1) {
        m = FbxLayerElementMaterial::Create(this, "");
        l->SetMaterials(m);
    }
    auto write = [count](FbxLayerElement* e, FbxLayerElementArrayTemplate<int>& ix, int value) {
        if (!e || e->GetMappingMode() != FbxLayerElement::eByPolygon ||
            e->GetReferenceMode() == FbxLayerElement::eDirect)
            return;
        if (ix.GetCount() < count) ix.Resize(count);
        ix.SetAt(count - 1, value);
    };
    if (m) write(m, m->GetIndexArray(), material);
    if (legacy) {
        FbxLayerElementTexture* t = l->GetTextures(FbxLayerElement::eTextureDiffuse);
        if (!t && count == 1 && texture != -1) {
            t = FbxLayerElementTexture::Create(this, "");
            l->SetTextures(FbxLayerElement::eTextureDiffuse, t);
        }
        if (t) write(t, t->GetIndexArray(), texture);
    }
}

void FbxMesh::AddPolygon(int index, int uv_index) {
    if (polygons_.GetCount() == 0) return;  // no open polygon
    ReleaseTopologyCaches();
    vertices_.Add(index);
    if (uv_index != -1) {
        FbxLayer* l = GetLayer(0);
        FbxLayerElementUV* uv = l->GetUVs(FbxLayerElement::eTextureDiffuse);
        if (!uv) {
            uv = FbxLayerElementUV::Create(this, "");
            l->SetUVs(uv, FbxLayerElement::eTextureDiffuse);
        }
        if (uv->GetMappingMode() == FbxLayerElement::eByPolygonVertex &&
            uv->GetReferenceMode() == FbxLayerElement::eIndexToDirect) {
            uv->GetIndexArray().Resize(vertices_.GetCount());
            uv->GetIndexArray().SetAt(vertices_.GetCount() - 1, uv_index);
        }
    }
    polygons_[polygons_.GetCount() - 1].count++;
}

// ---------------------------------------------------------------------------
// Queries

int FbxMesh::GetPolygonSize(int p) const { return p >= 0 && p < GetPolygonCount() ? polygons_[p].count : -1; }

int FbxMesh::GetPolygonVertex(int p, int k) const {
    if (p < 0 || p >= GetPolygonCount() || k < 0 || k >= polygons_[p].count) return -1;
    const int i = polygons_[p].first + k;
    return i < vertices_.GetCount() ? vertices_[i] : -1;
}

int FbxMesh::GetPolygonVertexIndex(int p) const { return p >= 0 && p < GetPolygonCount() ? polygons_[p].first : -1; }
int FbxMesh::GetPolygonGroup(int p) const { return p >= 0 && p < GetPolygonCount() ? polygons_[p].group : -1; }

bool FbxMesh::IsTriangleMesh() const {
    for (const FbxMeshPolygon& p : polygons_)
        if (p.count != 3) return false;
    return true;
}

int FbxMesh::GetControlPointOfPolygonVertex(int v, int bound) const {
    const int c = v >= 0 && v < vertices_.GetCount() ? vertices_[v] : -1;
    return (unsigned)c >= (unsigned)bound ? bound - 1 : c;
}

bool FbxMesh::GetPolygonVertexElementIndex(FbxLayerElement* e, int p, int k, int& out) const {
    out = -1;
    if (!e || p < 0 || p >= GetPolygonCount() || k < 0 || k >= polygons_[p].count) return false;
    int item;
    switch (e->GetMappingMode()) {
    case FbxLayerElement::eByControlPoint: {
        const int v = polygons_[p].first + k;
        if (v >= vertices_.GetCount()) return false;
        item = vertices_[v];
        break;
    }
    case FbxLayerElement::eByPolygonVertex: item = polygons_[p].first + k; break;
    case FbxLayerElement::eByPolygon: item = p; break;
    default: return false;
    }
    if (e->GetReferenceMode() != FbxLayerElement::eDirect) {
        FbxLayerElementArrayTemplate<int>* ix = e->IndexArray();
        if (!ix || item < 0 || item >= ix->GetCount()) return false;
        item = ix->GetAt(item);
    }
    out = item;
    return true;
}

bool FbxMesh::GetPolygonVertexElementValue(FbxLayerElement* e, int p, int k, FbxVector4& value,
                                           bool accept_missing) const {
    if (!e) return false;
    // An index that cannot be formed is left at -1, a missing item too.
    int i;
    GetPolygonVertexElementIndex(e, p, k, i);
    FbxLayerElementArray* direct = nullptr;
    if (auto* v = dynamic_cast<FbxLayerElementTemplate<FbxVector4>*>(e))
        direct = &v->GetDirectArray();
    else if (auto* c = dynamic_cast<FbxLayerElementTemplate<FbxColor>*>(e))
        direct = &c->GetDirectArray();
    if (!direct) return false;
    if (i >= 0 && i < direct->GetCount()) {
        double item[4];
        direct->GetAt(i, (void**)item);
        value = FbxVector4(item[0], item[1], item[2], item[3]);
        return true;
    }
    return accept_missing && i == -1;
}

bool FbxMesh::GetPolygonVertexNormal(int p, int k, FbxVector4& normal) const {
    FbxLayerElementNormal* e = GetElementNormal(0);
    return e && GetPolygonVertexElementValue(e, p, k, normal, false);
}

bool FbxMesh::GetPolygonVertexUV(int p, int k, const char* uv_set, FbxVector2& uv, bool& unmapped) const {
    unmapped = false;
    FbxLayerElementUV* e = uv_set ? GetElementUVByName(uv_set) : GetElementUV(0);
    int i;
    if (!e || !GetPolygonVertexElementIndex(e, p, k, i)) return false;
    if (i == -1) {
        unmapped = true;
        return true;
    }
    if (i < 0 || i >= e->GetDirectArray().GetCount()) return false;
    uv = e->GetDirectArray().GetAt(i);
    return true;
}

bool FbxMesh::GetMaterialIndices(FbxLayerElementArrayTemplate<int>** out) const {
    if (!out) return false;
    *out = nullptr;
    FbxLayer* l = GetLayer(0);
    FbxLayerElementMaterial* m = l ? l->GetMaterials() : nullptr;
    if (!m || m->GetReferenceMode() == FbxLayerElement::eDirect) return false;
    *out = &m->GetIndexArray();
    return true;
}

bool FbxMesh::GetTextureUV(FbxLayerElementArrayTemplate<FbxVector2>** out, FbxLayerElement::EType type) const {
    if (!out) return false;
    *out = nullptr;
    FbxLayer* l = GetLayer(0);
    FbxLayerElementUV* uv = l ? l->GetUVs(type) : nullptr;
    if (!uv) return false;
    *out = &uv->GetDirectArray();
    return true;
}

int FbxMesh::GetTextureUVCount(FbxLayerElement::EType type) const {
    FbxLayer* l = GetLayer(0);
    FbxLayerElementUV* uv = l ? l->GetUVs(type) : nullptr;
    return uv ? uv->GetDirectArray().GetCount() : 0;
}

int FbxMesh::GetTextureUVIndex(int p, int k, FbxLayerElement::EType type) const {
    FbxLayer* l = GetLayer(0);
    FbxLayerElementUV* uv = l ? l->GetUVs(type) : nullptr;
    if (!uv || uv->GetMappingMode() != FbxLayerElement::eByPolygonVertex ||
        uv->GetReferenceMode() != FbxLayerElement::eIndexToDirect)
        return -1;
    if (p < 0 || p >= GetPolygonCount() || k < 0 || k >= polygons_[p].count) return -1;
    const int i = polygons_[p].first + k;
    return i < uv->GetIndexArray().GetCount() ? uv->GetIndexArray().GetAt(i) : -1;
}

void FbxMesh::InitMaterialIndices(FbxLayerElement::EMappingMode mode) {
    if (GetLayerCount() == 0) CreateLayer();
    FbxLayer* l = GetLayer(0);
    FbxLayerElementMaterial* m = l->GetMaterials();
    if (!m) {
        m = FbxLayerElementMaterial::Create(this, "");
        l->SetMaterials(m);
    }
    m->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    m->GetIndexArray().Clear();
    int n;
    if (mode == FbxLayerElement::eByControlPoint) {
        if (GetControlPointsCount() == 0) return;
        m->SetMappingMode(FbxLayerElement::eByControlPoint);
        n = GetControlPointsCount();
    } else if (mode == FbxLayerElement::eByPolygon) {
        m->SetMappingMode(FbxLayerElement::eByPolygon);
        n = GetPolygonCount();
    } else {
        m->SetMappingMode(FbxLayerElement::eAllSame);
        n = 1;
    }
    m->GetIndexArray().Resize(n);
}

bool FbxMesh::GetTextureIndices(FbxLayerElementArrayTemplate<int>** out, FbxLayerElement::EType type) const {
    if (!out) return false;
    *out = nullptr;
    FbxLayer* l = GetLayer(0);
    FbxLayerElementTexture* t = l ? l->GetTextures(type) : nullptr;
    if (!t || t->GetReferenceMode() == FbxLayerElement::eDirect) return false;
    *out = &t->GetIndexArray();
    return true;
}

bool FbxMesh::InitTextureIndices(FbxLayerElement::EMappingMode mode, FbxLayerElement::EType type) {
    if (GetLayerCount() == 0) CreateLayer();
    FbxLayer* l = GetLayer(0);
    FbxLayerElementTexture* t = l->GetTextures(type);
    if (!t) {
        t = FbxLayerElementTexture::Create(this, "");
        l->SetTextures(type, t);
    }
    return InitTextureIndicesOfElement(t, mode);
}

bool FbxMesh::InitTextureIndicesOfElement(FbxLayerElementTexture* t, FbxLayerElement::EMappingMode mode) {
    if (!t) return false;
    t->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    t->GetIndexArray().Clear();
    const bool by_polygon = mode == FbxLayerElement::eByPolygon;
    t->SetMappingMode(by_polygon ? FbxLayerElement::eByPolygon : FbxLayerElement::eAllSame);
    return t->GetIndexArray().Resize(by_polygon ? GetPolygonCount() : 1);
}

namespace {
FbxLayerElementUV* TakeUV(FbxMesh* mesh, FbxLayerElement::EType type) {
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    FbxLayer* l = mesh->GetLayer(0);
    FbxLayerElementUV* uv = l->GetUVs(type);
    if (!uv) {
        uv = FbxLayerElementUV::Create(mesh, "");
        l->SetUVs(uv, type);
    }
    return uv;
}
}  // namespace

void FbxMesh::InitTextureUV(int count, FbxLayerElement::EType type) {
    FbxLayerElementUV* uv = TakeUV(this, type);
    uv->GetDirectArray().Clear();
    uv->GetDirectArray().Resize(count);
}

void FbxMesh::InitTextureUVIndices(FbxLayerElement::EMappingMode mode, FbxLayerElement::EType type) {
    FbxLayerElementUV* uv = TakeUV(this, type);
    uv->Clear();
    switch (mode) {
    case FbxLayerElement::eByControlPoint:
        uv->SetMappingMode(mode);
        uv->SetReferenceMode(FbxLayerElement::eDirect);
        break;
    case FbxLayerElement::eByPolygonVertex:
        uv->SetMappingMode(mode);
        uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        break;
    case FbxLayerElement::eAllSame:
        uv->SetMappingMode(mode);
        uv->SetReferenceMode(FbxLayerElement::eDirect);
        break;
    default: uv->SetMappingMode(FbxLayerElement::eNone); uv->SetReferenceMode(FbxLayerElement::eDirect);
    }
}

// ---------------------------------------------------------------------------
// Edges

int FbxMesh::AppendEdge(int polygon_vertex) {
    edges_.Add(polygon_vertex);
    return edges_.GetCount();
}

void FbxMesh::BuildMeshEdgeArray() {
    ReleaseTopologyCaches();
    edges_.Clear();
    BuildEdges([this](int v) { return AppendEdge(v); });
}

void FbxMesh::SetMeshEdgeCount(int count) {
    if (count < 0) return;
    ReleaseTopologyCaches();
    edges_.Resize(count);
}

int FbxMeshPolygonRangeCompare(const void* polygon_vertex, const void* polygon) {
    const int v = *static_cast<const int*>(polygon_vertex);
    const FbxMeshPolygon& p = *static_cast<const FbxMeshPolygon*>(polygon);
    if (v < p.first) return -1;
    return v >= p.first + p.count ? 1 : 0;
}

int FbxMesh::GetPolygonOfEdge(int edge) const {
    if (edge < 0 || edge >= edges_.GetCount()) return -1;
    const int v = edges_[edge];
    int lo = 0, hi = GetPolygonCount() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int order = FbxMeshPolygonRangeCompare(&v, &polygons_[mid]);
        if (order == 0) return mid;
        if (order < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

void FbxMesh::GetMeshEdgeVertices(int edge, int& start, int& end) const {
    start = end = -1;
    if (edge < 0 || edge >= edges_.GetCount()) return;
    const int v = edges_[edge];
    if (v < 0 || v >= vertices_.GetCount()) return;
    start = vertices_[v];
    if (closing_built_ && v < closing_table_.GetCount()) {
        const int closing = closing_table_[v];
        end = closing != -1 ? closing : (v + 1 < vertices_.GetCount() ? vertices_[v + 1] : -1);
        return;
    }
    const int p = GetPolygonOfEdge(edge);
    if (p >= 0 && v == polygons_[p].first + polygons_[p].count - 1)
        end = vertices_[polygons_[p].first];
    else
        end = v + 1 < vertices_.GetCount() ? vertices_[v + 1] : -1;
}

int FbxMesh::GetMeshEdgeIndex(int a, int b, bool& reversed, int edge_count) const {
    reversed = false;
    const int n = GetControlPointsCount();
    if (a < 0 || b < 0 || a >= n || b >= n) return -1;
    if (edge_count == -1) edge_count = edges_.GetCount();
    if (edge_count < 0 || edge_count > edges_.GetCount()) return -1;
    // The cache knows every pair of control points an edge joins.
    if (topology_built_ && !edge_set_.Contains({std::min(a, b), std::max(a, b)})) return -1;
    for (int i = 0; i < edge_count; i++) {
        int g, o;
        GetMeshEdgeVertices(i, g, o);
        if (g == a && o == b) return i;
        if (g == b && o == a) {
            reversed = true;
            return i;
        }
    }
    return -1;
}

int FbxMesh::CachedEdgeOfSide(int s, int t) const {
    // Every side joining s and t starts at a use of s (running to t) or
    // ends at one (coming from t); the lowest edge stored at one of those
    // sides is the one a scan of the edge array would meet first.
    int best = -1;
    const int count = GetVertexReferenceCount(s);
    for (int i = 0; i < count; i++) {
        const FbxMeshVertexReference r = GetVertexReference(s, i);
        if (r.polygon < 0 || r.polygon >= polygons_.GetCount()) continue;
        const FbxMeshPolygon& q = polygons_[r.polygon];
        if (r.position < 0 || r.position >= q.count) continue;
        const int here = q.first + r.position;
        const int before = q.first + (r.position + q.count - 1) % q.count;
        const int after = q.first + (r.position + 1) % q.count;
        for (int side : {vertices_[before] == t ? before : -1, vertices_[after] == t ? here : -1}) {
            if (side < 0 || side >= polygon_vertex_edges_.GetCount()) continue;
            const int e = polygon_vertex_edges_[side];
            if (e >= 0 && (best < 0 || e < best)) best = e;
        }
    }
    return best;
}

int FbxMesh::GetMeshEdgeIndexForPolygon(int p, int k) const {
    const int s = GetPolygonVertex(p, k);
    if (s < 0) return -1;
    const int t = GetPolygonVertex(p, (k + 1) % polygons_[p].count);
    const int n = GetControlPointsCount();
    if (t < 0 || s >= n || t >= n) return -1;
    if (topology_built_ && polygon_vertex_edges_.GetCount() > 0 && s < reference_counts_.GetCount())
        return CachedEdgeOfSide(s, t);
    bool reversed;
    return GetMeshEdgeIndex(s, t, reversed);
}

// ---------------------------------------------------------------------------
// Topology cache

void FbxMesh::BuildTopologyCache() const {
    if (topology_built_) return;
    ReleaseTopologyCache();
    const int n = GetControlPointsCount();
    reference_counts_.Resize(n);
    for (int c : vertices_)
        if (c >= 0 && c < n) reference_counts_[c]++;
    reference_offsets_.Resize(n + 1);
    for (int i = 0; i < n; i++) reference_offsets_[i + 1] = reference_offsets_[i] + reference_counts_[i];
    vertex_references_.Resize(reference_offsets_[n]);
    std::vector<int> fill((size_t)n, 0);
    for (int p = 0; p < polygons_.GetCount(); p++)
        for (int k = 0; k < polygons_[p].count; k++) {
            const int c = vertices_[polygons_[p].first + k];
            if (c < 0 || c >= n) continue;
            FbxMeshVertexReference& r = vertex_references_[reference_offsets_[c] + fill[c]++];
            r.polygon = p;
            r.position = k;
        }
    const bool had_closing = closing_built_;
    BuildPolygonClosingTable();
    edge_set_.Reserve(edges_.GetCount());
    for (int e = 0; e < edges_.GetCount(); e++) {
        int a, b;
        GetMeshEdgeVertices(e, a, b);
        if (a >= 0 && b >= 0 && a < n) edge_set_.Insert({std::min(a, b), std::max(a, b)});
    }
    if (!had_closing) ReleasePolygonClosingTable();
    topology_built_ = true;
}

void FbxMesh::BuildPolygonVertexEdgeTable() const {
    BuildTopologyCache();
    if (!topology_built_) return;
    // Each polygon vertex where an edge is stored gets the first such edge;
    // the others -1, so that no lookup mistakes them for edge 0.
    polygon_vertex_edges_.Clear();
    polygon_vertex_edges_.Resize(vertices_.GetCount());
    for (int& e : polygon_vertex_edges_) e = -1;
    for (int e = 0; e < edges_.GetCount(); e++) RecordPolygonVertexEdge(e);
}

void FbxMesh::RecordPolygonVertexEdge(int edge) const {
    const int v = edges_[edge];
    if (v >= 0 && v < polygon_vertex_edges_.GetCount() && polygon_vertex_edges_[v] == -1)
        polygon_vertex_edges_[v] = edge;
}

void FbxMesh::ReleaseTopologyCache() const {
    vertex_references_.Clear();
    reference_offsets_.Clear();
    reference_counts_.Clear();
    polygon_vertex_edges_.Clear();
    edge_set_.Empty();
    topology_built_ = false;
}

void FbxMesh::ReleasePolygonVertexEdgeTable() const {
    polygon_vertex_edges_.Clear();
    ReleaseTopologyCache();
}

int FbxMesh::GetVertexReferenceCount(int c) const {
    return topology_built_ && c >= 0 && c < reference_counts_.GetCount() ? reference_counts_[c] : 0;
}

FbxMeshVertexReference FbxMesh::GetVertexReference(int c, int i) const {
    if (i < 0 || i >= GetVertexReferenceCount(c)) return FbxMeshVertexReference{-1, -1};
    return vertex_references_[reference_offsets_[c] + i];
}

void FbxMesh::BuildPolygonClosingTable() const {
    if (closing_built_) return;
    closing_table_.Clear();
    closing_table_.Resize(vertices_.GetCount());
    for (int& c : closing_table_) c = -1;
    for (const FbxMeshPolygon& p : polygons_)
        if (p.count > 0 && p.first + p.count <= vertices_.GetCount())
            closing_table_[p.first + p.count - 1] = vertices_[p.first];
    closing_built_ = true;
}

void FbxMesh::ReleasePolygonClosingTable() const {
    closing_table_.Clear();
    closing_built_ = false;
}

FbxMeshTopologyScope::FbxMeshTopologyScope(const FbxMesh& mesh, bool edge_table)
    : mesh_(mesh), had_cache_(mesh.IsTopologyCacheBuilt()), had_closing_(mesh.IsPolygonClosingTableBuilt()) {
    mesh.BuildPolygonClosingTable();
    if (edge_table) mesh.BuildPolygonVertexEdgeTable();
}

FbxMeshTopologyScope::~FbxMeshTopologyScope() {
    if (!had_cache_) mesh_.ReleasePolygonVertexEdgeTable();
    if (!had_closing_) mesh_.ReleasePolygonClosingTable();
}

// ---------------------------------------------------------------------------
// Normals

FbxVector4 FbxMesh::CornerCross(int p, int k, bool clockwise) const {
    const int n = polygons_[p].count;
    const FbxVector4 c = control_points_[GetPolygonVertex(p, k)];
    const FbxVector4 prev = control_points_[GetPolygonVertex(p, (k + n - 1) % n)];
    const FbxVector4 next = control_points_[GetPolygonVertex(p, (k + 1) % n)];
    const FbxVector4 a = prev - c, b = next - c;
    FbxVector4 r = clockwise ? a.CrossProduct(b) : b.CrossProduct(a);
    r[3] = 1;
    return r;
}

namespace {
FbxVector4 Unit(const FbxVector4& v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0 ? FbxVector4(v[0] / l, v[1] / l, v[2] / l, 1) : FbxVector4(0, 0, 0, 1);
}
}  // namespace

bool FbxMesh::CornersAreValid() const {
    const int ncp = GetControlPointsCount();
    for (int v : vertices_)
        if (v < 0 || v >= ncp) return false;
    return true;
}

void FbxMesh::SumControlPointNormals(FbxArray<FbxMeshNormalSum>& out, bool clockwise) const {
    out.Clear();
    if (!CornersAreValid()) return;
    out.Resize(GetControlPointsCount());
    for (int p = 0; p < GetPolygonCount(); p++)
        for (int k = 0; k < polygons_[p].count; k++) {
            FbxMeshNormalSum& s = out[GetPolygonVertex(p, k)];
            s.sum += CornerCross(p, k, clockwise);
            s.count++;
        }
}

void FbxMesh::ComputeCornerNormals(FbxArray<FbxMeshNormalSum>& out, bool clockwise) const {
    out.Clear();
    if (!CornersAreValid()) return;
    out.Resize(vertices_.GetCount());
    for (int p = 0; p < GetPolygonCount(); p++)
        for (int k = 0; k < polygons_[p].count; k++) {
            FbxMeshNormalSum& s = out[polygons_[p].first + k];
            s.sum = Unit(CornerCross(p, k, clockwise));
            s.count = 1;
        }
}

namespace {
// The sums made unit averages, count 1 ((0, 0, 0, 1) where there is none).
void AverageNormals(FbxArray<FbxMeshNormalSum>& sums) {
    for (FbxMeshNormalSum& s : sums) {
        s.sum = s.count > 0 ? Unit(s.sum / s.count) : FbxVector4(0, 0, 0, 1);
        s.count = 1;
    }
}
}  // namespace

void FbxMesh::GenerateControlPointNormals(bool clockwise) {
    FbxArray<FbxMeshNormalSum> sums;
    SumControlPointNormals(sums, clockwise);
    if (sums.GetCount() != GetControlPointsCount()) return;  // no normals can be formed from a bad corner
    AverageNormals(sums);
    InitNormals(0, true);
    auto& d = GetLayer(0)->GetNormals()->GetDirectArray();
    for (int i = 0; i < sums.GetCount(); i++) d.SetAt(i, sums[i].sum);
}

bool FbxMesh::GenerateNormals(bool overwrite, bool by_control_point, bool clockwise) {
    FbxLayer* l0 = GetLayer(0);
    if (!l0) return false;
    if (FbxLayerElementNormal* e = l0->GetNormals()) {
        if (!overwrite) return true;
        e->Clear();
    }
    if (!CornersAreValid()) return true;  // no normals can be formed from a bad corner
    if (by_control_point) {
        GenerateControlPointNormals(clockwise);
        return true;
    }
    FbxArray<FbxMeshNormalSum> corner, smooth;
    ComputeCornerNormals(corner, clockwise);
    if (GetElementSmoothingCount() > 0) {
        SumControlPointNormals(smooth, clockwise);
        AverageNormals(smooth);
    }
    // Edge smoothing asks for the edge of every polygon side.
    bool by_edge = false;
    for (int s = 0; s < GetElementSmoothingCount(); s++)
        by_edge = by_edge || GetElementSmoothing(s)->GetMappingMode() == FbxLayerElement::eByEdge;
    FbxMeshTopologyScope topology(*this, by_edge);
    for (int s = 0; s < GetElementSmoothingCount(); s++) {
        FbxLayerElementSmoothing* e = GetElementSmoothing(s);
        auto& d = e->GetDirectArray();
        if (e->GetMappingMode() == FbxLayerElement::eByPolygon) {
            for (int p = 0; p < GetPolygonCount(); p++) {
                int item = p;
                if (e->GetReferenceMode() != FbxLayerElement::eDirect) {
                    if (p >= e->GetIndexArray().GetCount()) continue;
                    item = e->GetIndexArray().GetAt(p);
                }
                if (item < 0 || item >= d.GetCount() || d.GetAt(item) <= 0) continue;
                for (int k = 0; k < polygons_[p].count; k++)
                    corner[polygons_[p].first + k] = smooth[GetPolygonVertex(p, k)];
            }
        } else if (e->GetMappingMode() == FbxLayerElement::eByEdge) {
            for (int p = 0; p < GetPolygonCount(); p++)
                for (int k = 0; k < polygons_[p].count; k++) {
                    const int edge = GetMeshEdgeIndexForPolygon(p, k);
                    if (edge < 0 || edge >= d.GetCount() || d.GetAt(edge) < 1) continue;
                    int a, b;
                    GetMeshEdgeVertices(edge, a, b);
                    for (int j = 0; j < polygons_[p].count; j++) {
                        const int c = GetPolygonVertex(p, j);
                        if (c == a || c == b) corner[polygons_[p].first + j] = smooth[c];
                    }
                }
        }
    }
    InitNormals(vertices_.GetCount(), true);
    auto& d = l0->GetNormals()->GetDirectArray();
    for (int i = 0; i < vertices_.GetCount(); i++) d.SetAt(i, corner[i].sum);
    return true;
}

// ---------------------------------------------------------------------------
// Bad polygons

bool FbxMesh::FindBadPolygons(FbxArray<int>& bad, bool stop_at_first) const {
    for (int p = 0; p < GetPolygonCount(); p++) {
        const FbxMeshPolygon& r = polygons_[p];
        if (r.count < 3) {
            bad.Add(p);
            continue;
        }
        bool broken = false;
        for (int j = 0; j < r.count - 1 && !broken; j++) {
            const int c = vertices_[r.first + j];
            if (c == -1) broken = true;
            for (int k = j + 1; k < r.count && !broken; k++)
                if (vertices_[r.first + k] == c) broken = true;
        }
        // A corner outside the control points is as unusable as -1.
        for (int j = 0; j < r.count && !broken; j++) {
            const int c = vertices_[r.first + j];
            if (c < 0 || c >= GetControlPointsCount()) broken = true;
        }
        if (broken) {
            if (stop_at_first) return true;
            bad.Add(p);
        }
    }
    return bad.GetCount() > 0;
}

bool FbxMesh::HasBadPolygons() const {
    FbxArray<int> bad;
    return FindBadPolygons(bad, true);
}

int FbxMesh::RemoveBadPolygons() {
    FbxArray<int> bad;
    FindBadPolygons(bad, false);
    for (int i = bad.GetCount() - 1; i >= 0; i--) RemovePolygon(bad[i]);
    return bad.GetCount();
}

namespace {
// The user data of a removed polygon go as the other elements' items do: in
// the index modes from the index array (by edge only in index-to-direct
// mode), else from every column of values.
void RemoveUserDataItems(FbxLayerElementUserData& user, int polygon, int first, int count, const FbxArray<int>& gone) {
    using E = FbxLayerElement;
    const E::EMappingMode mode = user.GetMappingMode();
    const E::EReferenceMode reference = user.GetReferenceMode();
    const bool indexed = mode == E::eByEdge ? reference == E::eIndexToDirect : reference != E::eDirect;
    auto remove = [&](int i) {
        if (indexed) {
            if (i < user.GetIndexArray().GetCount()) user.GetIndexArray().RemoveAt(i, nullptr);
            return;
        }
        for (int c = 0; c < user.GetDirectArrayCount(); c++)
            if (std::vector<double>* values = user.GetDirectArray(c); values && i < (int)values->size())
                values->erase(values->begin() + i);
    };
    if (mode == E::eByPolygon) {
        remove(polygon);
    } else if (mode == E::eByPolygonVertex) {
        for (int j = 0; j < count; j++) remove(first);
    } else if (mode == E::eByEdge) {
        for (int g = gone.GetCount() - 1; g >= 0; g--) remove(gone[g]);
    }
}
}  // namespace

int FbxMesh::RemovePolygon(int a) {
    if (a < 0 || a >= GetPolygonCount()) return -1;
    ReleaseTopologyCaches();
    const int s = polygons_[a].first, k = polygons_[a].count;
    for (int i = 0; i < GetLayerCount(); i++) ConvertDirectToIndexToDirect(i);
    // Edges starting in the polygon move to another polygon's side joining
    // the same control points, or go.
    FbxArray<int> gone;
    for (int e = 0; e < edges_.GetCount(); e++) {
        const int v = edges_[e];
        if (v < s || v >= s + k) continue;
        int ea, eb;
        GetMeshEdgeVertices(e, ea, eb);
        int moved = -1;
        for (int p = 0; p < GetPolygonCount() && moved < 0; p++) {
            if (p == a) continue;
            for (int j = 0; j < polygons_[p].count && moved < 0; j++) {
                const int x = GetPolygonVertex(p, j), y = GetPolygonVertex(p, (j + 1) % polygons_[p].count);
                if ((x == ea && y == eb) || (x == eb && y == ea)) moved = polygons_[p].first + j;
            }
        }
        if (moved >= 0)
            edges_[e] = moved;
        else
            gone.Add(e);
    }
    using E = FbxLayerElement;
    int nslots;
    const FbxLayerSlot* slots = FbxLayerSlots(nslots);
    for (int li = 0; li < GetLayerCount(); li++) {
        FbxLayer* l = GetLayer(li);
        for (int si = 0; si < nslots; si++) {
            const FbxLayerSlot& slot = slots[si];
            if (slot.type == E::eVertexCrease || slot.type == E::eHole) continue;
            FbxLayerElement* e = l->GetLayerElementOfType(slot.type, slot.uv_set);
            if (!e) continue;
            const E::EMappingMode m = e->GetMappingMode();
            if (slot.type == E::eMaterial && e->GetReferenceMode() == E::eDirect) continue;
            if (slot.type == E::eSmoothing && m != E::eByPolygon && m != E::eByEdge) continue;
            if (slot.type == E::eEdgeCrease && m != E::eByEdge) continue;
            // Only smoothing, visibility and edge crease follow the edges,
            // through the index array in index-to-direct mode alone.
            const bool by_edge = m == E::eByEdge;
            if (by_edge && slot.type != E::eSmoothing && slot.type != E::eVisibility && slot.type != E::eEdgeCrease)
                continue;
            FbxLayerElementArray* arr = by_edge && e->GetReferenceMode() != E::eIndexToDirect
                                            ? FbxElementDirectArray(e, slot)
                                            : FbxElementMappedArray(e, slot);
            if (!arr) continue;
            if (m == E::eByPolygon) {
                arr->RemoveAt(a, nullptr);
            } else if (m == E::eByPolygonVertex) {
                for (int j = 0; j < k; j++) arr->RemoveAt(s, nullptr);
            } else if (m == E::eByEdge) {
                for (int g = gone.GetCount() - 1; g >= 0; g--) arr->RemoveAt(gone[g], nullptr);
            }
        }
        if (FbxLayerElementUserData* user = l->GetUserData()) RemoveUserDataItems(*user, a, s, k, gone);
    }
    for (int j = 0; j < k; j++) vertices_.RemoveAt(s);
    polygons_.RemoveAt(a);
    for (int p = a; p < GetPolygonCount(); p++) polygons_[p].first -= k;
    for (int e = 0; e < edges_.GetCount(); e++)
        if (edges_[e] >= s) edges_[e] -= k;
    for (int g = gone.GetCount() - 1; g >= 0; g--) edges_.RemoveAt(gone[g]);
    return a;
}

// ---------------------------------------------------------------------------
// Adjacency

void FbxMeshAdjacencyTable::SetRuns(const std::vector<int>& count) {
    int run = 0;
    for (int c : count) {
        offsets.Add(run);
        run += c;
    }
    entries.Resize(run);
}

int FbxMeshAdjacencyTable::GetCount(int key) const {
    if (key < 0 || key >= offsets.GetCount()) return 0;
    const int end = key + 1 < offsets.GetCount() ? offsets[key + 1] : entries.GetCount();
    return end - offsets[key];
}

int FbxMeshAdjacencyTable::GetEntry(int key, int i) const {
    if (key < 0 || key >= offsets.GetCount() || i < 0 || i >= GetCount(key)) return -1;
    return entries[offsets[key] + i];
}

void FbxMeshAdjacencyTable::BuildPointPolygonVertices(const FbxMesh& mesh) {
    Clear();
    const int n = mesh.GetControlPointsCount();
    if (n <= 0) return;
    std::vector<int> count((size_t)n, 0);
    const int npv = mesh.GetPolygonVertexCount();
    for (int v = 0; v < npv; v++) count[mesh.GetControlPointOfPolygonVertex(v, n)]++;
    SetRuns(count);
    std::vector<int> fill((size_t)n, 0);
    for (int v = 0; v < npv; v++) {
        const int c = mesh.GetControlPointOfPolygonVertex(v, n);
        entries[offsets[c] + fill[c]++] = v;
    }
}

bool FbxMeshAdjacencyTable::BuildPointNeighbours(const FbxMesh& mesh, int key_count) {
    Clear();
    if (key_count <= 0) return false;
    FbxMeshTopologyScope closing(mesh, false);
    std::vector<std::pair<int, int>> ends;
    for (int e = 0; e < mesh.GetMeshEdgeCount(); e++) {
        int a, b;
        mesh.GetMeshEdgeVertices(e, a, b);
        if (a < 0 || b < 0 || a >= key_count || b >= key_count) return false;
        ends.push_back({a, b});
    }
    std::vector<int> count((size_t)key_count, 0);
    for (const auto& [a, b] : ends) {
        count[a]++;
        count[b]++;
    }
    SetRuns(count);
    std::vector<int> fill((size_t)key_count, 0);
    for (const auto& [a, b] : ends) {
        entries[offsets[a] + fill[a]++] = b;
        entries[offsets[b] + fill[b]++] = a;
    }
    return true;
}

void FbxMesh::ComputeEdgePolygonAdjacency(FbxMeshAdjacencyTable& E, FbxMeshAdjacencyTable& P) const {
    E.Clear();
    P.Clear();
    if (!IsTopologyCacheBuilt()) BuildTopologyCache();
    // Both tables close with an offset past their last key.
    int run = 0;
    P.offsets.Add(0);
    for (int p = 0; p < GetPolygonCount(); p++) {
        run += std::max(polygons_[p].count, 0);
        P.offsets.Add(run);
    }
    P.entries.Resize(run);
    E.offsets.Add(0);
    std::vector<int> fill((size_t)GetPolygonCount(), 0);
    {
        FbxMeshTopologyScope closing(*this, false);
        FbxPooledSet<std::pair<int, int>> handled;
        for (int m = 0; m < GetMeshEdgeCount(); m++) {
            int s, t;
            GetMeshEdgeVertices(m, s, t);
            if (s >= 0 && s < GetControlPointsCount() && handled.Insert({s, t})) {
                // Every use of s with t before or after it: a polygon that
                // passes s twice beside t is listed for each pass.
                for (int i = 0; i < GetVertexReferenceCount(s); i++) {
                    const FbxMeshVertexReference r = GetVertexReference(s, i);
                    const FbxMeshPolygon& q = polygons_[r.polygon];
                    const int before = vertices_[q.first + (r.position + q.count - 1) % q.count];
                    const int after = vertices_[q.first + (r.position + 1) % q.count];
                    if (before != t && after != t) continue;
                    E.entries.Add(r.polygon);
                    if (fill[r.polygon] < q.count) P.entries[P.offsets[r.polygon] + fill[r.polygon]++] = m;
                }
            }
            E.offsets.Add(E.entries.GetCount());
        }
        handled.Clear();
    }
    ReleaseTopologyCache();
}

bool FbxMesh::ReSmoothNormalsFrom(const FbxMesh* ref) {
    if (!ref || ref->GetControlPointsCount() != GetControlPointsCount() ||
        ref->GetPolygonCount() != GetPolygonCount() || ref->GetPolygonVertexCount() != GetPolygonVertexCount() ||
        ref->GetElementNormalCount() != GetElementNormalCount())
        return false;
    for (int p = 0; p < GetPolygonCount(); p++)
        if (ref->GetPolygonSize(p) != GetPolygonSize(p)) return false;
    for (int v = 0; v < GetPolygonVertexCount(); v++)
        if (ref->vertices_[v] != vertices_[v]) return false;
    for (int j = 0; j < GetElementNormalCount(); j++) {
        FbxLayerElementNormal *a = GetElementNormal(j), *b = ref->GetElementNormal(j);
        if (a->GetMappingMode() != b->GetMappingMode() || a->GetReferenceMode() != b->GetReferenceMode() ||
            a->GetDirectArray().GetCount() != b->GetDirectArray().GetCount() ||
            (a->GetReferenceMode() != FbxLayerElement::eDirect &&
             a->GetIndexArray().GetCount() != b->GetIndexArray().GetCount()))
            return false;
    }
    FbxMeshAdjacencyTable table;
    ComputePointPolygonVertexTable(table);
    if (!table.IsBuilt()) return false;
    for (int j = 0; j < GetElementNormalCount(); j++) {
        FbxLayerElementNormal *mine = GetElementNormal(j), *theirs = ref->GetElementNormal(j);
        // Normals by control point have one item per point: nothing to average.
        if (mine->GetMappingMode() != FbxLayerElement::eByPolygonVertex) continue;
        const bool direct = mine->GetReferenceMode() == FbxLayerElement::eDirect;
        auto item = [&](int v) { return direct ? v : mine->GetIndexArray().GetAt(v); };
        auto& md = mine->GetDirectArray();
        auto& rd = theirs->GetDirectArray();
        for (int c = 0; c < table.GetKeyCount(); c++) {
            const int n = table.GetCount(c);
            if (n <= 2) continue;
            std::set<int> together;
            for (int x = 0; x < n; x++)
                for (int y = x + 1; y < n; y++) {
                    const int i = item(table.GetEntry(c, x)), k = item(table.GetEntry(c, y));
                    if (i < 0 || k < 0 || i >= rd.GetCount() || k >= rd.GetCount()) continue;
                    const FbxVector4 p = rd.GetAt(i), q = rd.GetAt(k);
                    bool equal = true;
                    for (int d = 0; d < 4; d++) equal = equal && std::fabs(p[d] - q[d]) <= 1e-6;
                    if (equal) {
                        together.insert(i);
                        together.insert(k);
                    }
                }
            if (together.empty()) continue;
            FbxVector4 sum(0, 0, 0, 0);
            for (int i : together) sum += md.GetAt(i);
            const FbxVector4 mean = Unit(sum / (double)together.size());
            for (int i : together) md.SetAt(i, mean);
        }
    }
    return true;
}

}  // namespace fbxsdk
