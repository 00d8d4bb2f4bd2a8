#include "fbxsdk/utils/fbxgeometryconverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry_internal.h"
#include "fbxsdk/scene/geometry/fbxpatchtessellator.h"
#include "fbxsdk/utils/fbxtriangulator.h"

namespace fbxsdk {

namespace {

// Room for one item of any element type (a vector or a colour).
struct ItemBuffer {
    alignas(8) unsigned char bytes[64];
};

// For every corner of a polygon's triangles, the first polygon vertex of
// the polygon (from p0, n of them) with the corner's control point.
void SourcesOfCorners(const FbxMesh* source, int p0, int n, const int* corners, int count, int* from) {
    const int* pv = source->GetPolygonVertices();
    for (int k = 0; k < count; k++) {
        from[k] = -1;
        for (int j = 0; j < n && from[k] < 0; j++)
            if (pv[p0 + j] == corners[k]) from[k] = p0 + j;
    }
}

// One source polygon split into triangles: the source polygon, its first
// polygon vertex and size, the control point of each triangle corner (the
// triangulator's triangles) or the local corner numbers (the legacy strip
// pattern), and where its corners and triangles start in the target.
struct PolygonRemap {
    const FbxMesh* source;
    int polygon, p0, n;
    const int* corners;
    const FbxArray<int>* pattern;
    int first_corner, first_triangle, triangles;
};

// The source polygon vertex each triangle corner takes its items from.
std::vector<int> CornerSources(const PolygonRemap& r) {
    std::vector<int> from((size_t)3 * r.triangles, -1);
    SourcesOfCorners(r.source, r.p0, r.n, r.corners, 3 * r.triangles, from.data());
    return from;
}

std::vector<int> PatternSources(const PolygonRemap& r) {
    std::vector<int> from;
    for (int v : *r.pattern) from.push_back(r.p0 + v);
    return from;
}

// The items of one source polygon carried to its triangles in an element of
// one item type: each corner takes the item of the source polygon vertex
// from[k] (an index element the index, 0 when there is none), each triangle
// the polygon's. The target's modes are those of the source (a copy).
template <class Item> void RemapItems(FbxLayerElementTemplate<Item>* T, FbxLayerElementTemplate<Item>* S,
                                      const PolygonRemap& r, const std::vector<int>& from) {
    if (r.n < 3) return;
    const bool direct = T->GetReferenceMode() == FbxLayerElement::eDirect;
    const int t = (int)from.size() / 3;
    if (T->GetMappingMode() == FbxLayerElement::eByPolygonVertex) {
        for (int k = 0; k < 3 * t; k++) {
            const int d = r.first_corner + k, q = from[k];
            if (direct) {
                auto& ta = T->GetDirectArray();
                auto& sa = S->GetDirectArray();
                if (q >= 0 && q < sa.GetCount() && d < ta.GetCount()) ta.SetAt(d, sa.GetAt(q));
            } else {
                auto& ta = T->GetIndexArray();
                auto& sa = S->GetIndexArray();
                if (d < ta.GetCount()) ta.SetAt(d, q >= 0 && q < sa.GetCount() ? sa.GetAt(q) : 0);
            }
        }
    } else if (T->GetMappingMode() == FbxLayerElement::eByPolygon) {
        for (int x = 0; x < t; x++) {
            const int e = r.first_triangle + x;
            if (direct) {
                auto& ta = T->GetDirectArray();
                auto& sa = S->GetDirectArray();
                if (r.polygon < sa.GetCount() && e < ta.GetCount()) ta.SetAt(e, sa.GetAt(r.polygon));
            } else {
                auto& ta = T->GetIndexArray();
                auto& sa = S->GetIndexArray();
                if (r.polygon < sa.GetCount() && e < ta.GetCount()) ta.SetAt(e, sa.GetAt(r.polygon));
            }
        }
    }
}

// The remap family, one pair per item type: corners take the item of the
// polygon's first polygon vertex on their control point; the legacy forms
// take the item of the strip pattern's own polygon vertex.
#define FBX_REMAP_PAIR(Name, LegacyName, Item)                                                                       \
    void Name(FbxLayerElementTemplate<Item>* target, FbxLayerElementTemplate<Item>* source, const PolygonRemap& r) { \
        RemapItems(target, source, r, CornerSources(r));                                                             \
    }                                                                                                                \
    void LegacyName(FbxLayerElementTemplate<Item>* target, FbxLayerElementTemplate<Item>* source,                    \
                    const PolygonRemap& r) {                                                                         \
        RemapItems(target, source, r, PatternSources(r));                                                            \
    }
FBX_REMAP_PAIR(RemapVector4Element, RemapVector4ElementLegacy, FbxVector4)
FBX_REMAP_PAIR(RemapReferenceElement, RemapReferenceElementLegacy, FbxObject*)
FBX_REMAP_PAIR(RemapColorElement, RemapColorElementLegacy, FbxColor)
FBX_REMAP_PAIR(RemapVector2Element, RemapVector2ElementLegacy, FbxVector2)
FBX_REMAP_PAIR(RemapIntElement, RemapIntElementLegacy, int)
#undef FBX_REMAP_PAIR

// Every element of the source polygon's layers (those of `items`, the
// source's once its smoothing is in polygon form) carried to the target's
// element of the same layer and kind, through the remap of its item type.
void RemapPolygonLayers(FbxMesh* target, const FbxLayerContainer* items, const PolygonRemap& r, bool legacy) {
    using E = FbxLayerElement;
    int count;
    const FbxLayerSlot* slots = FbxLayerSlots(count);
    for (int li = 0; li < target->GetLayerCount() && li < items->GetLayerCount(); li++)
        for (int s = 0; s < count; s++) {
            FbxLayerElement* T = target->GetLayer(li)->GetLayerElementOfType(slots[s].type, slots[s].uv_set);
            FbxLayerElement* S = items->GetLayer(li)->GetLayerElementOfType(slots[s].type, slots[s].uv_set);
            if (!T || !S) continue;
            auto as = [](FbxLayerElement* e, auto* typed) { return static_cast<decltype(typed)>(e); };
            const E::EType type = slots[s].type;
            if (type >= E::eTextureDiffuse && slots[s].uv_set) {
                using L = FbxLayerElementTemplate<FbxVector2>;
                (legacy ? RemapVector2ElementLegacy : RemapVector2Element)(as(T, (L*)nullptr), as(S, (L*)nullptr), r);
            } else if (type >= E::eTextureDiffuse || type == E::eMaterial) {
                using L = FbxLayerElementTemplate<FbxObject*>;
                (legacy ? RemapReferenceElementLegacy : RemapReferenceElement)(as(T, (L*)nullptr), as(S, (L*)nullptr),
                                                                               r);
            } else if (type == E::eNormal || type == E::eBiNormal || type == E::eTangent) {
                using L = FbxLayerElementTemplate<FbxVector4>;
                (legacy ? RemapVector4ElementLegacy : RemapVector4Element)(as(T, (L*)nullptr), as(S, (L*)nullptr), r);
            } else if (type == E::eVertexColor) {
                using L = FbxLayerElementTemplate<FbxColor>;
                (legacy ? RemapColorElementLegacy : RemapColorElement)(as(T, (L*)nullptr), as(S, (L*)nullptr), r);
            } else if (type == E::ePolygonGroup || type == E::eSmoothing) {
                using L = FbxLayerElementTemplate<int>;
                (legacy ? RemapIntElementLegacy : RemapIntElement)(as(T, (L*)nullptr), as(S, (L*)nullptr), r);
            } else if (type == E::eVertexCrease || type == E::eEdgeCrease) {
                using L = FbxLayerElementTemplate<double>;
                RemapItems(as(T, (L*)nullptr), as(S, (L*)nullptr), r, legacy ? PatternSources(r) : CornerSources(r));
            } else if (type == E::eHole || type == E::eVisibility) {
                using L = FbxLayerElementTemplate<bool>;
                RemapItems(as(T, (L*)nullptr), as(S, (L*)nullptr), r, legacy ? PatternSources(r) : CornerSources(r));
            }
        }
}

// The edges of each polygon and the polygons of each edge, as the mesh's
// edge/polygon tables give them (edges in edge order, one entry a use).
struct EdgeAdjacency {
    std::vector<std::vector<int>> polygons_of_edge, edges_of_polygon;
    explicit EdgeAdjacency(FbxMesh* mesh) {
        FbxMeshAdjacencyTable edges, polygons;
        mesh->ComputeEdgePolygonAdjacency(edges, polygons);
        auto fill = [](const FbxMeshAdjacencyTable& table, int keys, std::vector<std::vector<int>>& out) {
            out.resize((size_t)keys);
            for (int k = 0; k < keys; k++)
                for (int i = 0; i < table.GetCount(k); i++) out[k].push_back(table.GetEntry(k, i));
        };
        fill(edges, mesh->GetMeshEdgeCount(), polygons_of_edge);
        fill(polygons, mesh->GetPolygonCount(), edges_of_polygon);
    }
};

FbxLayerElementSmoothing* SmoothingOfLayer(FbxMesh* mesh, int layer) {
    FbxLayer* l = mesh->GetLayer(layer, FbxLayerElement::eSmoothing);
    return l ? l->GetSmoothing() : nullptr;
}

// Target shapes carry normals per polygon vertex of their base: after the
// triangulation each corner takes the normal of the source polygon vertex
// it came from.
void RemapShapeNormals(FbxMesh* mesh, const std::vector<int>& from) {
    for (int i = 0; i < mesh->GetShapeCount(); i++) {
        FbxShape* shape = mesh->GetShape(i);
        for (int e = 0; e < shape->GetElementNormalCount(); e++) {
            FbxLayerElementNormal* n = shape->GetElementNormal(e);
            if (n->GetMappingMode() != FbxLayerElement::eByPolygonVertex) continue;
            const FbxLayerSlot slot{FbxLayerElement::eNormal, false};
            FbxLayerElementArray* a = FbxElementMappedArray(n, slot);
            std::vector<ItemBuffer> old((size_t)a->GetCount());
            for (int k = 0; k < a->GetCount(); k++) a->GetAt(k, (void**)old[k].bytes);
            a->Clear();
            a->Resize((int)from.size());
            for (size_t k = 0; k < from.size(); k++)
                if (from[k] >= 0 && from[k] < (int)old.size()) a->SetAt((int)k, (void**)old[from[k]].bytes);
        }
    }
}

// Where each side of a polygon of n corners lies among the sides of its
// triangles (side j runs from corner j to the next), and the sides that
// are diagonals, each pair of corners once, in triangle order.
void StripSides(int n, const FbxArray<int>& pattern, std::vector<int>& side_at, std::vector<int>& diagonals) {
    side_at.assign((size_t)n, -1);
    diagonals.clear();
    std::set<std::pair<int, int>> seen;
    for (int j = 0; j < n; j++) seen.insert({std::min(j, (j + 1) % n), std::max(j, (j + 1) % n)});
    for (int x = 0; x < pattern.GetCount(); x++) {
        const int a = pattern[x], b = pattern[x - x % 3 + (x % 3 + 1) % 3];
        if (b == (a + 1) % n && side_at[a] < 0) side_at[a] = x;
        if (seen.insert({std::min(a, b), std::max(a, b)}).second) diagonals.push_back(x);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// One polygon

void FbxGeometryConverter::StripPattern(int n, FbxArray<int>& out) {
    out.Clear();
    if (n < 3) return;
    const int total = 3 * (n - 2);
    for (int v : {0, 1, 2}) out.Add(v);
    int j = 3, k = n - 1, b = 0;
    while (k >= j && out.GetCount() < total) {
        for (int v : {j - 1, j, b}) out.Add(v);
        if (out.GetCount() >= total) break;
        for (int v : {b, j, k}) out.Add(v);
        b = k;
        j++;
        k--;
    }
}

void FbxGeometryConverter::TriangulatePolygon(const FbxVector4* P, const int* cps, int n, FbxArray<int>& out) {
    out.Clear();
    if (n < 3) return;
    if (n == 3) {
        for (int v : {0, 1, 2}) out.Add(v);
        return;
    }
    // Newell's normal and the dominant axis choose the projection plane.
    double N[3] = {0, 0, 0};
    for (int j = 0; j < n; j++) {
        const FbxVector4 &a = P[j], &b = P[(j + 1) % n];
        N[0] += (a[2] + b[2]) * (a[1] - b[1]);
        N[1] += (a[0] + b[0]) * (a[2] - b[2]);
        N[2] += (a[0] - b[0]) * (b[1] + a[1]);
    }
    // Unit length, so that the tolerance below does not depend on the
    // polygon's size (a zero normal stays zero).
    const double length = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    if (length > 0)
        for (double& c : N) c /= length;
    const double e = std::ldexp(1.0, -52);
    const double ax = std::fabs(N[0]), ay = std::fabs(N[1]), az = std::fabs(N[2]);
    int axis;
    if (az - ay > e && az - ax > e)
        axis = 2;
    else if (ay - ax > e && ay - az > e)
        axis = 1;
    else if (ax - ay > e && ax - az > e)
        axis = 0;
    else if (az - ay > e)
        axis = 2;
    else if (ax - az > e)
        axis = 0;
    else
        axis = 1;
    const bool positive = N[axis] > e;
    const bool zero = ax <= e && ay <= e && az <= e;
    FbxArray<FbxVector2> pts;
    for (int j = 0; j < n; j++) {
        const double x = P[j][0], y = P[j][1], z = P[j][2];
        FbxVector2 q;
        if (zero)
            q = FbxVector2(-x, z);
        else if (axis == 2)
            q = positive ? FbxVector2(x, y) : FbxVector2(x, -y);
        else if (axis == 1)
            q = positive ? FbxVector2(-x, z) : FbxVector2(x, z);
        else
            q = positive ? FbxVector2(y, z) : FbxVector2(-y, z);
        pts.Add(q);
    }
    FbxArray<int> loop, sizes, tris;
    for (int j = 0; j < n; j++) loop.Add(j);
    loop.Add(0);
    sizes.Add(n + 1);
    FbxConstrainedTriangulator cdt;
    bool ok = cdt.Triangulate(pts, n, loop, sizes, true, tris);
    if (ok) {
        std::set<int> used;
        for (int v : tris) used.insert(cps[v]);
        for (int j = 0; j < n && ok; j++) ok = used.count(cps[j]) > 0;
    }
    if (ok)
        out = tris;
    else
        StripPattern(n, out);
}

// ---------------------------------------------------------------------------
// Meshes

bool FbxGeometryConverter::ConvertMaterialsToIndexToDirect(FbxMesh* mesh) {
    converted_materials_ = nullptr;
    if (!mesh) return false;
    for (int i = 0; i < mesh->GetLayerCount(); i++) {
        FbxLayerElementMaterial* m = mesh->GetLayer(i)->GetMaterials();
        if (!m || m->GetReferenceMode() != FbxLayerElement::eDirect) continue;
        int n = 0;
        switch (m->GetMappingMode()) {
        case FbxLayerElement::eByControlPoint: n = mesh->GetControlPointsCount(); break;
        case FbxLayerElement::eByPolygonVertex: n = mesh->GetPolygonVertexCount(); break;
        case FbxLayerElement::eByPolygon: n = mesh->GetPolygonCount(); break;
        case FbxLayerElement::eByEdge: n = mesh->GetMeshEdgeCount(); break;
        case FbxLayerElement::eAllSame: n = 1; break;
        default: break;
        }
        m->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        m->GetIndexArray().Clear();
        m->GetIndexArray().Resize(n);
        for (int k = 0; k < n; k++) m->GetIndexArray().SetAt(k, k);
        converted_materials_ = m;
        return true;
    }
    return false;
}

void FbxGeometryConverter::RestoreMaterialsToDirect(FbxMesh* mesh) {
    if (!mesh || !converted_materials_) return;
    // Only an element the mesh still holds goes back.
    for (int i = 0; i < mesh->GetLayerCount(); i++) {
        FbxLayerElementMaterial* m = mesh->GetLayer(i)->GetMaterials();
        if (m != converted_materials_) continue;
        m->SetReferenceMode(FbxLayerElement::eDirect);
        m->GetIndexArray().Clear();
        break;
    }
    converted_materials_ = nullptr;
}

void FbxGeometryConverter::PrepareElementsForTriangles(FbxMesh* mesh, int corners, int triangles, bool clear) {
    int n;
    const FbxLayerSlot* slots = FbxLayerSlots(n);
    for (int li = 0; li < mesh->GetLayerCount(); li++)
        for (int s = 0; s < n; s++) {
            FbxLayerElement* e = mesh->GetLayer(li)->GetLayerElementOfType(slots[s].type, slots[s].uv_set);
            if (!e) continue;
            FbxLayerElementArray* a = FbxElementMappedArray(e, slots[s]);
            if (!a) continue;
            const FbxLayerElement::EMappingMode m = e->GetMappingMode();
            if (m != FbxLayerElement::eByPolygonVertex && m != FbxLayerElement::eByPolygon) continue;
            if (clear) a->Clear();
            a->Resize(m == FbxLayerElement::eByPolygonVertex ? corners : triangles);
        }
}

void FbxGeometryConverter::RemapPolygonElements(FbxMesh* target, const FbxMesh* source, const FbxLayerContainer* items,
                                                int polygon, const int* corners, int first_corner, int first_triangle,
                                                int triangles) {
    const int n = source->GetPolygonSize(polygon);
    if (n < 3 || triangles < 1) return;
    const PolygonRemap r{
        source,         polygon,  source->GetPolygonVertexIndex(polygon), n, corners, nullptr, first_corner,
        first_triangle, triangles};
    RemapPolygonLayers(target, items, r, false);
}

void FbxGeometryConverter::RemapPolygonElementsLegacy(FbxMesh* target, const FbxMesh* source,
                                                      const FbxLayerContainer* items, int polygon,
                                                      const FbxArray<int>& pattern, int& first_corner,
                                                      int& first_triangle) {
    const int n = source->GetPolygonSize(polygon);
    if (n < 3) return;
    const int triangles = pattern.GetCount() / 3;
    const PolygonRemap r{
        source,         polygon,  source->GetPolygonVertexIndex(polygon), n, nullptr, &pattern, first_corner,
        first_triangle, triangles};
    RemapPolygonLayers(target, items, r, true);
    first_corner += 3 * triangles;
    first_triangle += triangles;
}

FbxMesh* FbxGeometryConverter::TriangulateMesh(FbxMesh* source) { return TriangulateMeshWith(source, false); }

FbxMesh* FbxGeometryConverter::TriangulateMeshLegacy(FbxMesh* source) { return TriangulateMeshWith(source, true); }

FbxMesh* FbxGeometryConverter::TriangulateMeshWith(FbxMesh* source, bool legacy) {
    if (!source) return nullptr;
    FbxMesh* mesh = FbxMesh::Create(manager_, "");
    const bool converted = ConvertMaterialsToIndexToDirect(source);
    mesh->Copy(*source);
    for (int i = 0; i < mesh->GetElementSmoothingCount(); i++) ComputePolygonSmoothingFromEdgeSmoothing(mesh, i);
    // The items per polygon and polygon vertex before the polygons are split.
    FbxMesh* items = FbxMesh::Create(manager_, "");
    items->CopyLayers(*mesh);

    const int np = source->GetPolygonCount();
    std::vector<int> material((size_t)np, -1);
    FbxLayerElementMaterial* sm = source->GetLayer(0) ? source->GetLayer(0)->GetMaterials() : nullptr;
    if (sm && sm->GetMappingMode() == FbxLayerElement::eByPolygon && sm->GetReferenceMode() != FbxLayerElement::eDirect)
        for (int p = 0; p < np; p++)
            material[p] = p < sm->GetIndexArray().GetCount() ? sm->GetIndexArray().GetAt(p) : -1;

    const int ncp = source->GetControlPointsCount();
    const FbxVector4* points = source->GetControlPoints();
    const int* pv = source->GetPolygonVertices();
    const int source_edges = source->GetMeshEdgeCount();
    // The legacy method carries the source's edges: where each polygon
    // vertex's side lies among the new corners, and the diagonals it adds.
    std::vector<int> side_map(legacy && source_edges > 0 ? (size_t)source->GetPolygonVertexCount() : 0, 0);
    std::vector<int> diagonals;
    std::vector<int> corners, from;
    std::vector<FbxArray<int>> local((size_t)np);
    for (int p = 0; p < np; p++) {
        const int n = source->GetPolygonSize(p), p0 = source->GetPolygonVertexIndex(p);
        if (n < 3) continue;
        FbxArray<int>& tri = local[p];
        std::vector<int> cps((size_t)n);
        for (int j = 0; j < n; j++) cps[j] = pv[p0 + j] < ncp ? pv[p0 + j] : -1;
        if (legacy) {
            StripPattern(n, tri);
        } else {
            std::vector<FbxVector4> pos((size_t)n);
            for (int j = 0; j < n; j++) pos[j] = cps[j] >= 0 ? points[cps[j]] : FbxVector4(0, 0, 0, 0);
            TriangulatePolygon(pos.data(), cps.data(), n, tri);
        }
        const int m = (int)corners.size();
        // A triangle (and every legacy polygon) keeps its corners as stored.
        for (int v : tri) corners.push_back(legacy || n == 3 ? pv[p0 + v] : cps[v]);
        from.resize(corners.size());
        if (legacy)
            for (int k = 0; k < tri.GetCount(); k++) from[m + k] = p0 + tri[k];
        else
            SourcesOfCorners(source, p0, n, corners.data() + m, tri.GetCount(), from.data() + m);
        if (!side_map.empty()) {
            std::vector<int> side_at, diagonal;
            StripSides(n, tri, side_at, diagonal);
            for (int j = 0; j < n; j++) side_map[p0 + j] = m + std::max(side_at[j], 0);
            for (int x : diagonal) diagonals.push_back(m + x);
        }
    }

    mesh->ClearPolygons();
    PrepareElementsForTriangles(mesh, (int)corners.size(), (int)corners.size() / 3, true);
    int at = 0, tri = 0;
    for (int p = 0; p < np; p++) {
        const int count = local[p].GetCount() / 3;
        for (int t = 0; t < count; t++) {
            mesh->BeginPolygon(material[p], -1, -1, false);
            for (int k = 0; k < 3; k++) mesh->AddPolygon(corners[at + 3 * t + k]);
            mesh->EndPolygon();
        }
        if (legacy) {
            RemapPolygonElementsLegacy(mesh, source, items, p, local[p], at, tri);
        } else {
            RemapPolygonElements(mesh, source, items, p, corners.data() + at, at, tri, count);
            at += 3 * count;
            tri += count;
        }
    }
    items->Destroy();
    RemapShapeNormals(mesh, from);
    if (source_edges > 0) {
        if (!legacy) {
            mesh->BuildMeshEdgeArray();
        } else {
            // The source's edges in their order at their new sides, then the
            // diagonals that join control points no edge joins yet.
            std::vector<int> edges;
            std::set<std::pair<int, int>> joined;
            auto ends = [&](int v) {
                const int a = mesh->GetPolygonVertices()[v];
                const int b = mesh->GetPolygonVertices()[v - v % 3 + (v % 3 + 1) % 3];
                return std::make_pair(std::min(a, b), std::max(a, b));
            };
            for (int e = 0; e < source_edges; e++) {
                const int v = source->GetMeshEdges()[e];
                const int moved = v >= 0 && v < (int)side_map.size() ? side_map[v] : v;
                edges.push_back(moved);
                if (moved >= 0 && moved < (int)corners.size()) joined.insert(ends(moved));
            }
            for (int x : diagonals)
                if (joined.insert(ends(x)).second) edges.push_back(x);
            mesh->SetMeshEdgeCount((int)edges.size());
            for (size_t i = 0; i < edges.size(); i++) mesh->GetMeshEdges()[i] = edges[i];
        }
    }
    if (converted) RestoreMaterialsToDirect(source);
    FbxArray<FbxMeshPolygon> polygons;
    FbxArray<int> vertices;
    for (int p = 0; p < np; p++) {
        FbxMeshPolygon r;
        r.first = source->GetPolygonVertexIndex(p);
        r.count = source->GetPolygonSize(p);
        r.group = source->GetPolygonGroup(p);
        polygons.Add(r);
    }
    for (int i = 0; i < source->GetPolygonVertexCount(); i++) vertices.Add(pv[i]);
    mesh->SetSourceTopology(polygons, vertices, ncp);
    return mesh;
}

FbxNodeAttribute* FbxGeometryConverter::Triangulate(FbxNodeAttribute* attribute, bool replace, bool legacy) {
    if (!attribute) return nullptr;
    FbxNodeAttribute* result = nullptr;
    switch (attribute->GetAttributeType()) {
    case FbxNodeAttribute::eMesh: {
        FbxMesh* mesh = static_cast<FbxMesh*>(attribute);
        if (mesh->IsTriangleMesh()) return attribute;
        if (mesh->HasBadPolygons() || mesh->GetControlPointsCount() < 1) return nullptr;
        result = legacy ? TriangulateMeshLegacy(mesh) : TriangulateMesh(mesh);
        break;
    }
    case FbxNodeAttribute::eNurbs: result = ConvertNurbsToMesh(static_cast<FbxNurbs*>(attribute)); break;
    case FbxNodeAttribute::ePatch: result = ConvertPatchToMesh(static_cast<FbxPatch*>(attribute)); break;
    case FbxNodeAttribute::eNurbsSurface: {
        // The intermediate NURBS stays with the manager, unattached.
        FbxNurbs* nurbs = ConvertNurbsSurfaceToNurbs(static_cast<FbxNurbsSurface*>(attribute));
        result = ConvertNurbsToMesh(nurbs);
        break;
    }
    default: return attribute;
    }
    if (!result) return nullptr;
    // The new geometry stands in the documents the old one stands in, so
    // that they still hold the nodes' geometry once the old one is gone.
    for (int i = 0; i < attribute->GetDstObjectCount<FbxDocument>(); i++) {
        FbxDocument* document = attribute->GetDstObject<FbxDocument>(i);
        bool held = false;
        for (int k = 0; k < result->GetDstObjectCount<FbxDocument>() && !held; k++)
            held = result->GetDstObject<FbxDocument>(k) == document;
        if (!held) document->ConnectSrcObject(result);
    }
    if (FbxScene* scene = attribute->GetScene())
        TransferBlendShapeAnimation(scene, static_cast<FbxGeometry*>(attribute), FbxCast<FbxGeometry>(result));
    std::vector<FbxNode*> nodes;
    for (int i = 0; i < attribute->GetNodeCount(); i++) nodes.push_back(attribute->GetNode(i));
    for (FbxNode* node : nodes) {
        if (replace) node->RemoveNodeAttribute(attribute);
        node->AddNodeAttribute(result);
        node->DefaultAttributeIndex.Set(node->GetNodeAttributeCount() - 1);
    }
    if (replace) {
        RemoveBlendShapes(static_cast<FbxGeometry*>(attribute), true);
        attribute->Destroy();
    }
    return result;
}

void FbxGeometryConverter::TransferBlendShapeAnimation(FbxScene* scene, FbxGeometry* from, FbxGeometry* to) {
    if (!scene || !from || !to) return;
    for (int s = 0; s < scene->GetSrcObjectCount<FbxAnimStack>(); s++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(s);
        for (int l = 0; l < stack->GetSrcObjectCount<FbxAnimLayer>(); l++) {
            FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
            for (int j = 0; j < from->GetDeformerCount(FbxDeformer::eBlendShape); j++) {
                auto* source = static_cast<FbxBlendShape*>(from->GetDeformer(j, FbxDeformer::eBlendShape));
                auto* target = static_cast<FbxBlendShape*>(to->GetDeformer(j, FbxDeformer::eBlendShape));
                if (!target) target = FbxBlendShape::Create(manager_, source->GetName());
                for (int k = 0; k < source->GetBlendShapeChannelCount(); k++) {
                    FbxBlendShapeChannel* source_channel = source->GetBlendShapeChannel(k);
                    FbxBlendShapeChannel* target_channel = target->GetBlendShapeChannel(k);
                    if (!target_channel)
                        target_channel = FbxBlendShapeChannel::Create(manager_, source_channel->GetName());
                    if (const FbxAnimCurve* curve = from->GetShapeChannel(j, k, layer, false)) {
                        if (FbxAnimCurve* copy = to->GetShapeChannel(j, k, layer, true)) copy->CopyFrom(*curve, true);
                    } else {
                        target_channel->DeformPercent.Set(source_channel->DeformPercent.Get());
                    }
                }
            }
        }
    }
}

void FbxGeometryConverter::RemoveBlendShapes(FbxGeometry* geometry, bool destroy_curves) {
    if (!geometry) return;
    while (FbxBlendShape* shape = static_cast<FbxBlendShape*>(geometry->GetDeformer(0, FbxDeformer::eBlendShape))) {
        while (FbxBlendShapeChannel* channel = shape->GetBlendShapeChannel(0)) {
            FbxProperty percent = channel->DeformPercent;
            while (FbxAnimCurveNode* node = FbxCast<FbxAnimCurveNode>(
                       percent.GetSrcObject(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId), 0))) {
                for (unsigned i = 0; i < node->GetChannelsCount(); i++) {
                    std::vector<FbxAnimCurve*> curves;
                    for (int c = 0; c < node->GetCurveCount(i); c++) curves.push_back(node->GetCurve(i, (unsigned)c));
                    for (FbxAnimCurve* curve : curves) {
                        node->DisconnectFromChannel(curve, i);
                        if (destroy_curves && curve->GetSrcObjectCount() == 0 && curve->GetDstObjectCount() <= 1)
                            curve->Destroy();
                    }
                }
                node->Destroy();
            }
            channel->Destroy();
        }
        shape->Destroy();
    }
}

// ---------------------------------------------------------------------------
// Surfaces

FbxMesh* FbxGeometryConverter::CreateMeshFromGeometry(FbxGeometry* source) {
    FbxMesh* mesh = FbxMesh::Create(manager_, "");
    mesh->CopyLayers(*source);
    mesh->CopyPivot(*source);
    return mesh;
}

void FbxGeometryConverter::TransposeShapeControlPoints(FbxShape* shape, int u, int v) {
    if (!shape || shape->GetControlPointsCount() < u * v) return;
    std::vector<FbxVector4> old(shape->GetControlPoints(), shape->GetControlPoints() + u * v);
    for (int i = 0; i < v; i++)
        for (int j = 0; j < u; j++) shape->SetControlPointAt(old[i + j * v], i * u + j);
}

void FbxGeometryConverter::SwapDirections(FbxGeometry* g, FbxNurbsParameters& p, bool swap_uv, bool swap_clusters) {
    const int U = p.GetUCount(), V = p.GetVCount();
    if (swap_uv) {
        p.SwapDirections();
        std::vector<FbxVector4> old(g->GetControlPoints(), g->GetControlPoints() + g->GetControlPointsCount());
        for (int v = 0; v < V; v++)
            for (int u = 0; u < U; u++)
                if (v * U + u < (int)old.size()) g->SetControlPointAt(old[v * U + u], u * V + v);
    }
    if (swap_clusters && U > 0)
        if (FbxSkin* skin = static_cast<FbxSkin*>(g->GetDeformer(0, FbxDeformer::eSkin)))
            for (int i = 0; i < skin->GetClusterCount(); i++) {
                FbxCluster* c = skin->GetCluster(i);
                for (int k = 0; k < c->GetControlPointIndicesCount(); k++) {
                    int& x = c->GetControlPointIndices()[k];
                    x = x / U + V * (x % U);
                }
            }
    for (int i = 0; i < g->GetShapeCount(); i++)
        TransposeShapeControlPoints(g->GetShape(i), p.GetUCount(), p.GetVCount());
}

FbxNurbs* FbxGeometryConverter::FlipNurbs(FbxNurbs* nurbs, bool swap_uv, bool swap_clusters) {
    if (!nurbs) return nullptr;
    FbxNurbs* n = FbxNurbs::Create(manager_, "");
    n->Copy(*nurbs);
    if (swap_uv || swap_clusters) SwapDirections(n, *n, swap_uv, swap_clusters);
    return n;
}

FbxNurbsSurface* FbxGeometryConverter::FlipNurbsSurface(FbxNurbsSurface* surface, bool swap_uv, bool swap_clusters) {
    if (!surface || !surface->IsValid()) return nullptr;
    FbxNurbsSurface* n = FbxNurbsSurface::Create(manager_, surface->GetName());
    n->Copy(*surface);
    if (swap_uv || swap_clusters) {
        SwapDirections(n, *n, swap_uv, swap_clusters);
        for (int i = 0; i < n->GetSrcObjectCount<FbxNode>(); i++)
            if (FbxNurbsCurve* c = n->GetSrcObject<FbxNode>(i)->GetNurbsCurve()) FlipNurbsCurve(c);
    }
    if (FbxNode* node = surface->GetNode(0)) n->ConnectDstObject(node);
    return n;
}

bool FbxGeometryConverter::FlipNurbsCurve(FbxNurbsCurve* curve) {
    if (curve && curve->GetDimension() == FbxNurbsCurve::e2D)
        for (int i = 0; i < curve->GetControlPointsCount(); i++) {
            FbxVector4 p = curve->GetControlPointAt(i);
            std::swap(p[0], p[1]);
            curve->SetControlPointAt(p, i);
        }
    return false;
}

void FbxGeometryConverter::CopyNurbsSurfaceToNurbs(FbxNurbs* target, FbxNurbsSurface* s) {
    auto type = [](int t) { return t == 0 || t == 1 ? (FbxNurbs::EType)t : FbxNurbs::eOpen; };
    target->SetOrder(s->GetUOrder(), s->GetVOrder());
    target->InitControlPoints(s->GetUCount(), type(s->GetNurbsUType()), s->GetVCount(), type(s->GetNurbsVType()));
    for (int i = 0; i < s->GetControlPointsCount(); i++) target->SetControlPointAt(s->GetControlPointAt(i), i);
    const int nu = std::min(s->GetUKnotCount(), target->GetUKnotCount() + 2);
    const int nv = std::min(s->GetVKnotCount(), target->GetVKnotCount() + 2);
    if (s->GetUKnotVector()) std::copy(s->GetUKnotVector(), s->GetUKnotVector() + nu, target->GetUKnotVector());
    if (s->GetVKnotVector()) std::copy(s->GetVKnotVector(), s->GetVKnotVector() + nv, target->GetVKnotVector());
    target->SetStep(s->GetUStep(), s->GetVStep());
    target->SetApplyFlipLinks(s->GetApplyFlipLinks());
    target->SetApplyFlipUV(s->GetApplyFlipUV());
    target->CopyDeformers(*s);
    target->CopyLayers(*s);
    target->CopyPivot(*s);
}

FbxNurbs* FbxGeometryConverter::ConvertNurbsSurfaceToNurbs(FbxNurbsSurface* s) {
    if (!s) return nullptr;
    FbxNurbs* n = FbxNurbs::Create(manager_, s->GetName());
    if (s->GetFlipNormals()) {
        CopyNurbsSurfaceToNurbs(n, s);
    } else if (FbxNurbsSurface* swapped = FlipNurbsSurface(s, true, true)) {
        CopyNurbsSurfaceToNurbs(n, swapped);
        swapped->Destroy();
    }
    // The rational weights stay: without them a surface such as a sphere
    // would no longer be the one the file describes.
    return n;
}

bool FbxGeometryConverter::ConvertNurbsSurfaceToNurbsInNode(FbxNode* node) {
    FbxNodeAttribute* geometry = node ? node->GetNodeAttribute() : nullptr;
    if (!geometry || geometry->GetAttributeType() != FbxNodeAttribute::eNurbsSurface) return false;
    FbxNurbsSurface* s = node->GetNurbsSurface();
    if (!s) return false;
    FbxNurbs* n = ConvertNurbsSurfaceToNurbs(s);
    if (!n) return false;
    return ReplaceNodeGeometry(node, n);
}

bool FbxGeometryConverter::ReplaceNodeGeometry(FbxNode* node, FbxNurbs* nurbs) {
    FbxGeometry* old = node ? FbxCast<FbxGeometry>(node->GetNodeAttribute()) : nullptr;
    if (!old || !nurbs) return false;
    // The shape animation moves over before the old geometry goes.
    if (FbxScene* scene = node->GetScene()) TransferBlendShapeAnimation(scene, old, nurbs);
    ReplaceNodeAttribute(node, nurbs);
    return true;
}

void FbxGeometryConverter::ReplaceNodeAttribute(FbxNode* node, FbxNodeAttribute* attribute) {
    FbxNodeAttribute* old = node ? node->GetNodeAttribute() : nullptr;
    if (!old) return;
    std::vector<FbxNode*> nodes;
    for (int i = 0; i < old->GetNodeCount(); i++) nodes.push_back(old->GetNode(i));
    if (nodes.size() < 2) nodes = {node};
    for (FbxNode* n : nodes) n->SetNodeAttribute(attribute);
    old->Destroy();
}

void FbxGeometryConverter::SetUnitW(FbxGeometryBase* g) {
    for (int i = 0; i < g->GetControlPointsCount(); i++) {
        FbxVector4 p = g->GetControlPointAt(i);
        p[3] = 1;
        g->SetControlPointAt(p, i);
    }
}

void FbxGeometryConverter::SetUnitNormalW(FbxGeometryBase* g) {
    FbxLayer* layer = g->GetLayerCount() > 0 ? g->GetLayer(0) : nullptr;
    FbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals) return;
    auto& d = normals->GetDirectArray();
    for (int i = 0; i < d.GetCount(); i++) {
        FbxVector4 n = d.GetAt(i);
        n[3] = 1;
        d.SetAt(i, n);
    }
}

namespace {
// Evaluates into the geometry's control points and the direct array of its
// layer-0 normal element (both sized for the samples).
void EvaluateInto(FbxGeometryBase* g, FbxSurfaceEvaluator& e, FbxWeightedMapping* mapping) {
    const int n = g->GetControlPointsCount();
    std::vector<FbxVector4> normals((size_t)n);
    e.SetOutputPoints(g->GetControlPoints());
    e.SetOutputNormals(normals.data());
    e.Evaluate(mapping);
    auto& d = g->GetLayer(0)->GetNormals()->GetDirectArray();
    for (int i = 0; i < n; i++) {
        FbxVector4 v = normals[i];
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (len > 0) v = FbxVector4(v[0] / len, v[1] / len, v[2] / len, v[3]);
        d.SetAt(i, v);
    }
}
}  // namespace

namespace {
// A surface to tessellate has samples, a window no wider than the order a
// file can sensibly hold, and no more samples than a mesh of a few million
// vertices.
bool WithinSampleLimits(const FbxSurfaceEvaluator& e) {
    const int64_t nu = e.GetUSampleCount(), nv = e.GetVSampleCount();
    return nu >= 1 && nv >= 1 && nu * nv <= (int64_t)1 << 22 && e.GetUOrder() <= 32 && e.GetVOrder() <= 32;
}
}  // namespace

FbxMesh* FbxGeometryConverter::TessellateSurface(FbxGeometry* surface, FbxSurfaceEvaluator& e) {
    FbxMesh* mesh = CreateMeshFromGeometry(surface);
    const int n = e.GetUSampleCount() * e.GetVSampleCount();
    mesh->InitControlPoints(n);
    mesh->InitNormals();
    FbxWeightedMapping mapping(surface->GetControlPointsCount(), n);
    EvaluateInto(mesh, e, &mapping);
    SetUnitW(mesh);
    SetUnitNormalW(mesh);
    // The mesh lists its blend shapes before its skin.
    TessellateBlendShapes(surface, mesh, e);
    TransferSkin(surface, mesh, mapping);
    BuildGridPolygons(mesh, e);
    return mesh;
}

void FbxGeometryConverter::TessellateBlendShapes(FbxGeometry* surface, FbxMesh* mesh, FbxSurfaceEvaluator& e) {
    const int n = e.GetUSampleCount() * e.GetVSampleCount();
    for (int i = 0; i < surface->GetDeformerCount(FbxDeformer::eBlendShape); i++) {
        auto* from = static_cast<FbxBlendShape*>(surface->GetDeformer(i, FbxDeformer::eBlendShape));
        auto* to = static_cast<FbxBlendShape*>(mesh->GetDeformer(i, FbxDeformer::eBlendShape));
        if (!to) {
            to = FbxBlendShape::Create(manager_, from->GetName());
            mesh->AddDeformer(to);
        }
        for (int j = 0; j < from->GetBlendShapeChannelCount(); j++) {
            FbxBlendShapeChannel* channel = from->GetBlendShapeChannel(j);
            if (!to->GetBlendShapeChannel(j))
                to->AddBlendShapeChannel(FbxBlendShapeChannel::Create(manager_, channel->GetName()));
            for (int k = 0; k < channel->GetTargetShapeCount(); k++) {
                FbxShape* shape = channel->GetTargetShape(k);
                // A target holds every control point of the surface.
                if (shape->GetControlPointsCount() != surface->GetControlPointsCount()) continue;
                FbxShape* clone = FbxCast<FbxShape>(shape->Clone());
                if (!clone) continue;
                e.SetControlPoints(shape->GetControlPoints(), e.GetUCount(), e.GetVCount());
                clone->InitControlPoints(n);
                clone->InitNormals();
                EvaluateInto(clone, e, nullptr);
                SetUnitW(clone);
                SetUnitNormalW(clone);
                mesh->AddShape(i, j, clone, channel->GetTargetShapeFullWeights()[k]);
            }
        }
    }
    e.SetControlPoints(surface->GetControlPoints(), e.GetUCount(), e.GetVCount());
}

FbxMesh* FbxGeometryConverter::ConvertNurbsToMesh(FbxNurbs* nurbs) {
    // The evaluator reads the whole grid and every knot of each direction.
    if (!nurbs || !nurbs->IsValid() || !nurbs->IsValidParameters(nurbs->GetControlPointsCount())) return nullptr;
    std::unique_ptr<FbxNurbsSurfaceEvaluator> e(FbxCreateNurbsEvaluator(nurbs->GetUOrder(), nurbs->GetVOrder()));
    e->SetUClosed(nurbs->GetNurbsUType() != FbxNurbsParameters::eOpen);
    e->SetVClosed(nurbs->GetNurbsVType() != FbxNurbsParameters::eOpen);
    e->SetUSteps(nurbs->GetUStep());
    e->SetVSteps(nurbs->GetVStep());
    e->SetControlPoints(nurbs->GetControlPoints(), nurbs->GetUCount(), nurbs->GetVCount());
    e->SetData(1, nurbs->GetUKnotVector());
    e->SetData(2, nurbs->GetVKnotVector());
    const int count = nurbs->GetControlPointsCount();
    std::vector<double> w((size_t)count), work((size_t)count * 3);
    for (int i = 0; i < count; i++) w[i] = nurbs->GetControlPointAt(i)[3];
    e->SetData(0, w.data());
    e->SetData(5, work.data());
    // The evaluator reads the knots it needs for the form it was told.
    const int need_u = e->GetUClosed() ? nurbs->GetUCount() + 2 * nurbs->GetUOrder() - 1 : nurbs->GetUKnotCount();
    const int need_v = e->GetVClosed() ? nurbs->GetVCount() + 2 * nurbs->GetVOrder() - 1 : nurbs->GetVKnotCount();
    if (need_u > nurbs->GetUKnotCount() + 2 || need_v > nurbs->GetVKnotCount() + 2) return nullptr;
    if (!WithinSampleLimits(*e)) return nullptr;
    return TessellateSurface(nurbs, *e);
}

FbxMesh* FbxGeometryConverter::ConvertPatchToMesh(FbxPatch* patch) {
    if (!patch) return nullptr;
    std::unique_ptr<FbxPatchTessellator> e(FbxPatchTessellator::Create(patch->GetPatchUType(), patch->GetPatchVType()));
    if (!e) return nullptr;
    e->SetUClosed(patch->GetUClosed());
    e->SetVClosed(patch->GetVClosed());
    e->SetUSteps(patch->GetUStep());
    e->SetVSteps(patch->GetVStep());
    e->SetControlPoints(patch->GetControlPoints(), patch->GetUCount(), patch->GetVCount());
    if (patch->GetControlPointsCount() != patch->GetUCount() * patch->GetVCount()) return nullptr;
    if (!WithinSampleLimits(*e)) return nullptr;
    return TessellateSurface(patch, *e);
}

void FbxGeometryConverter::BuildGridPolygons(FbxMesh* mesh, const FbxSurfaceEvaluator& e) {
    const int A = e.GetUSampleCount(), B = e.GetVSampleCount();
    const bool uc = e.GetUClosed(), vc = e.GetVClosed();
    const double hu = uc ? A : std::max(A - 1, 1), hv = vc ? B : std::max(B - 1, 1);
    FbxLayerElementUV* uv = nullptr;
    for (int i = 0; i < mesh->GetLayerCount() && !uv; i++)
        uv = mesh->GetLayer(i)->GetUVs(FbxLayerElement::eTextureDiffuse);
    if (!uv) {
        if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
        uv = FbxLayerElementUV::Create(mesh, "");
        mesh->GetLayer(0)->SetUVs(uv, FbxLayerElement::eTextureDiffuse);
    }
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    auto& d = uv->GetDirectArray();
    auto P = [A](int u, int v) { return v * A + u; };
    // A cell: four UVs appended, two triangles over them.
    auto cell = [&](const FbxVector2 uvs[4], const int tri[6], const int uvi[6]) {
        const int base = d.GetCount();
        for (int k = 0; k < 4; k++) d.Add(uvs[k]);
        for (int t = 0; t < 2; t++) {
            mesh->BeginPolygon(-1, -1, -1, true);
            for (int k = 0; k < 3; k++) mesh->AddPolygon(tri[3 * t + k], base + uvi[3 * t + k]);
            mesh->EndPolygon();
        }
    };
    for (int v = 0; v + 1 < B; v++) {
        for (int u = 0; u + 1 < A; u++) {
            const FbxVector2 uvs[4] = {
                {u / hu, v / hv}, {(u + 1) / hu, v / hv}, {u / hu, (v + 1) / hv}, {(u + 1) / hu, (v + 1) / hv}};
            const int tri[6] = {P(u, v), P(u, v + 1), P(u + 1, v), P(u + 1, v), P(u, v + 1), P(u + 1, v + 1)};
            const int uvi[6] = {0, 2, 1, 1, 2, 3};
            cell(uvs, tri, uvi);
        }
        if (uc) {
            const FbxVector2 uvs[4] = {
                {(A - 1.0) / A, v / hv}, {1.0, (v + 1) / hv}, {(A - 1.0) / A, (v + 1) / hv}, {1.0, v / hv}};
            const int tri[6] = {P(A - 1, v), P(A - 1, v + 1), P(0, v), P(0, v), P(A - 1, v + 1), P(0, v + 1)};
            const int uvi[6] = {0, 2, 3, 3, 2, 1};
            cell(uvs, tri, uvi);
        }
    }
    if (vc) {
        for (int u = 0; u + 1 < A; u++) {
            const FbxVector2 uvs[4] = {
                {u / hu, (B - 1.0) / B}, {(u + 1) / hu, (B - 1.0) / B}, {u / hu, 1.0}, {(u + 1) / hu, 1.0}};
            const int tri[6] = {P(u, B - 1), P(u, 0), P(u + 1, B - 1), P(u + 1, B - 1), P(u, 0), P(u + 1, 0)};
            const int uvi[6] = {0, 2, 1, 1, 2, 3};
            cell(uvs, tri, uvi);
        }
        if (uc) {
            const FbxVector2 uvs[4] = {
                {(A - 1.0) / A, (B - 1.0) / B}, {1.0, 1.0}, {(A - 1.0) / A, 1.0}, {1.0, (B - 1.0) / B}};
            const int tri[6] = {P(A - 1, B - 1), P(A - 1, 0), P(0, B - 1), P(0, B - 1), P(A - 1, 0), P(0, 0)};
            const int uvi[6] = {0, 2, 3, 3, 2, 1};
            cell(uvs, tri, uvi);
        }
    }
}

// ---------------------------------------------------------------------------
// Skins and the per-polygon-vertex split

void FbxGeometryConverter::RebuildClusters(FbxSkin* skin, int /*target_count*/, FbxWeightedMapping& mapping,
                                           FbxArray<FbxCluster*>& out) {
    const int nc = skin->GetClusterCount();
    if (nc == 0) return;
    const int mode = skin->GetCluster(0)->GetLinkMode();
    mapping.Normalize(FbxWeightedMapping::eDestination, true);
    const int ns = mapping.GetElementCount(FbxWeightedMapping::eSource);
    FbxWeightedMapping weights(nc, ns);
    for (int i = 0; i < nc; i++) {
        const FbxCluster* c = skin->GetCluster(i);
        for (int k = 0; k < c->GetControlPointIndicesCount(); k++)
            weights.Add(i, c->GetControlPointIndices()[k], c->GetControlPointWeights()[k]);
    }
    if (mode == FbxCluster::eNormalize) weights.Normalize(FbxWeightedMapping::eDestination, true);
    for (int i = 0; i < nc; i++) {
        FbxCluster* src = skin->GetCluster(i);
        FbxCluster* c = FbxCluster::Create(manager_, "");
        if (FbxNode* link = src->GetLink()) c->SetLink(link);
        c->SetAssociateModel(src->GetAssociateModel());
        c->SetUserData(src->GetUserDataID(), src->GetUserData());
        c->SetLinkMode(mode == FbxCluster::eNormalize ? FbxCluster::eTotalOne : mode);
        FbxAMatrix m;
        c->SetTransformMatrix(src->GetTransformMatrix(m));
        c->SetTransformLinkMatrix(src->GetTransformLinkMatrix(m));
        c->SetTransformAssociateModelMatrix(src->GetTransformAssociateModelMatrix(m));
        AccumulateClusterWeights(i, weights, mapping, c);
        out.Add(c);
    }
}

void FbxGeometryConverter::AccumulateClusterWeights(int cluster, const FbxWeightedMapping& weights,
                                                    const FbxWeightedMapping& vertices, FbxCluster* out) {
    const int target_count = vertices.GetElementCount(FbxWeightedMapping::eDestination);
    std::vector<double> acc((size_t)target_count, 0.0);
    for (int r = 0; r < weights.GetRelationCount(FbxWeightedMapping::eSource, cluster); r++) {
        const auto& pr = weights.GetRelation(FbxWeightedMapping::eSource, cluster, r);
        for (int q = 0; q < vertices.GetRelationCount(FbxWeightedMapping::eSource, pr.index); q++) {
            const auto& vr = vertices.GetRelation(FbxWeightedMapping::eSource, pr.index, q);
            if (vr.index < target_count) acc[vr.index] += std::fabs(pr.weight * vr.weight);
        }
    }
    for (int v = 0; v < target_count; v++)
        if (acc[v] != 0) out->AddControlPointIndex(v, acc[v]);
}

void FbxGeometryConverter::ReorderVector4Array(std::vector<FbxVector4>& items, const std::vector<int>& order) {
    std::vector<FbxVector4> old;
    old.swap(items);
    items.reserve(order.size());
    for (int i : order) items.push_back(i >= 0 && i < (int)old.size() ? old[i] : FbxVector4(0, 0, 0, 1));
}

void FbxGeometryConverter::TransferSkin(FbxGeometry* source, FbxGeometry* target, FbxWeightedMapping& mapping) {
    FbxSkin* skin = static_cast<FbxSkin*>(source->GetDeformer(0, FbxDeformer::eSkin));
    while (FbxDeformer* d = target->GetDeformer(0, FbxDeformer::eSkin)) {
        target->DisconnectSrcObject(d);
        d->Destroy();
    }
    if (!skin) return;
    FbxArray<FbxCluster*> clusters;
    RebuildClusters(skin, target->GetControlPointsCount(), mapping, clusters);
    FbxSkin* clone = FbxCast<FbxSkin>(skin->Clone());
    if (!clone) return;
    // The clone's own clusters leave it (they stay with the manager); the
    // rebuilt ones take their place.
    while (clone->GetClusterCount() > 0) clone->DisconnectSrcObject(clone->GetCluster(0));
    for (FbxCluster* c : clusters) clone->ConnectSrcObject(c);
    target->AddDeformer(clone);
}

bool FbxGeometryConverter::SplitMeshPerPolygonVertex(FbxMesh* mesh) {
    if (!mesh) return false;
    const int npv = mesh->GetPolygonVertexCount();
    FbxLayerElementNormal* normals = mesh->GetElementNormal(0);
    if (!normals || normals->GetDirectArray().GetCount() != npv) return false;
    const int ncp = mesh->GetControlPointsCount();
    for (int i = 0; i < mesh->GetShapeCount(); i++) {
        FbxShape* s = mesh->GetShape(i);
        if (s->GetControlPointsCount() != ncp || !s->GetElementNormal(0) ||
            s->GetElementNormal(0)->GetDirectArray().GetCount() != npv)
            return false;
    }
    std::vector<int> pv(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + npv);
    for (int c : pv)
        if (c < 0 || c >= ncp) return false;
    auto reorder = [&](FbxGeometryBase* g) {
        std::vector<FbxVector4> points(g->GetControlPoints(), g->GetControlPoints() + g->GetControlPointsCount());
        ReorderVector4Array(points, pv);
        g->SetControlPointCount(npv);
        for (int i = 0; i < npv; i++) g->SetControlPointAt(points[i], i);
    };
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    // Other elements mapped by control point would otherwise address the
    // old points: they become one item (or index) per new point.
    int nslots;
    const FbxLayerSlot* slots = FbxLayerSlots(nslots);
    for (int li = 0; li < mesh->GetLayerCount(); li++)
        for (int s = 0; s < nslots; s++) {
            FbxLayerElement* e = mesh->GetLayer(li)->GetLayerElementOfType(slots[s].type, slots[s].uv_set);
            if (!e || e == normals || e->GetMappingMode() != FbxLayerElement::eByControlPoint) continue;
            FbxLayerElementArray* a = FbxElementMappedArray(e, slots[s]);
            if (!a || a->GetCount() < ncp) continue;
            std::vector<ItemBuffer> items((size_t)ncp);
            for (int i = 0; i < ncp; i++) a->GetAt(i, (void**)items[i].bytes);
            a->Resize(npv);
            for (int i = 0; i < npv; i++) a->SetAt(i, (void**)items[pv[i]].bytes);
        }
    reorder(mesh);
    for (int i = 0; i < mesh->GetShapeCount(); i++) {
        FbxShape* s = mesh->GetShape(i);
        s->GetElementNormal(0)->SetMappingMode(FbxLayerElement::eByControlPoint);
        reorder(s);
    }
    std::vector<FbxCluster*> old_clusters;
    if (FbxSkin* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin))) {
        FbxWeightedMapping mapping(ncp, npv);
        for (int i = 0; i < npv; i++) mapping.Add(pv[i], i, 1.0);
        FbxArray<FbxCluster*> clusters;
        RebuildClusters(skin, npv, mapping, clusters);
        while (skin->GetClusterCount() > 0) {
            old_clusters.push_back(skin->GetCluster(0));
            skin->DisconnectSrcObject(skin->GetCluster(0));
        }
        for (FbxCluster* c : clusters) skin->ConnectSrcObject(c);
    }
    int* v = mesh->GetPolygonVertices();
    for (int i = 0; i < npv; i++) v[i] = i;
    for (FbxCluster* c : old_clusters) c->Destroy();
    return true;
}

// ---------------------------------------------------------------------------
// Smoothing

bool FbxGeometryConverter::TryAddSmoothingBit(int bit, std::vector<unsigned>& masks, int p, const void* adjacency,
                                              FbxLayerElementSmoothing* e) {
    const EdgeAdjacency& adj = *static_cast<const EdgeAdjacency*>(adjacency);
    const unsigned b = 1u << bit;
    if (masks[p] & b) return true;
    for (int edge : adj.edges_of_polygon[p]) {
        if (edge >= e->GetDirectArray().GetCount() || e->GetDirectArray().GetAt(edge) != 0) continue;
        for (int q : adj.polygons_of_edge[edge])
            if (q != p && (masks[q] & b)) return false;
    }
    masks[p] |= b;
    return true;
}

bool FbxGeometryConverter::ComputePolygonSmoothingFromEdgeSmoothing(FbxMesh* mesh, int layer) {
    FbxLayerElementSmoothing* e = SmoothingOfLayer(mesh, layer);
    if (!e || e->GetMappingMode() != FbxLayerElement::eByEdge || e->GetReferenceMode() != FbxLayerElement::eDirect)
        return false;
    if (mesh->GetMeshEdgeCount() == 0) mesh->BuildMeshEdgeArray();
    const int np = mesh->GetPolygonCount();
    if (mesh->GetMeshEdgeCount() == 0 || np == 0) return false;
    EdgeAdjacency adj(mesh);
    auto& d = e->GetDirectArray();
    auto smooth = [&](int edge) { return edge < d.GetCount() && d.GetAt(edge) != 0; };
    std::vector<unsigned> masks((size_t)np, 0);
    std::vector<char> assigned((size_t)np, 0), queued((size_t)np, 0);
    for (int seed = 0; seed < np; seed++) {
        if (assigned[seed]) continue;
        bool no_smooth_edge = true;
        unsigned forbidden = 0;
        std::vector<int> group, stack{seed}, was_queued{seed};
        std::vector<std::pair<int, int>> pairs;
        queued[seed] = 1;
        while (!stack.empty()) {
            const int I = stack.back();
            stack.pop_back();
            group.push_back(I);
            assigned[I] = 1;
            unsigned neighbours = 0;
            bool conflict = false;
            std::vector<int> smooth_edges;
            for (int edge : adj.edges_of_polygon[I]) {
                if (smooth(edge)) {
                    no_smooth_edge = false;
                    smooth_edges.push_back(edge);
                    continue;
                }
                for (int P : adj.polygons_of_edge[edge]) {
                    if (P == I || !assigned[P]) continue;
                    neighbours |= masks[P];
                    if (std::find(group.begin(), group.end(), P) != group.end()) conflict = true;
                }
            }
            if (conflict) {
                group.pop_back();
                assigned[I] = 0;
                continue;
            }
            forbidden |= neighbours;
            for (int edge : smooth_edges)
                for (int P : adj.polygons_of_edge[edge]) {
                    if (P == I || queued[P]) continue;
                    if (assigned[P]) {
                        pairs.push_back({P, I});
                    } else {
                        stack.push_back(P);
                        queued[P] = 1;
                        was_queued.push_back(P);
                    }
                }
        }
        for (int q : was_queued) queued[q] = 0;
        if (no_smooth_edge) continue;
        int g = 0;
        while (g < 32 && (forbidden & (1u << g))) g++;
        if (g == 32) return false;
        for (int q : group) masks[q] = 1u << g;
        for (const auto& [P, I] : pairs) {
            int j = 0;
            while (j < 32 && ((forbidden & (1u << j)) || !TryAddSmoothingBit(j, masks, P, &adj, e))) j++;
            if (j == 32) return false;
            masks[I] |= 1u << j;
        }
    }
    e->SetMappingMode(FbxLayerElement::eByPolygon);
    d.Clear();
    for (unsigned m : masks) d.Add((int)m);
    return true;
}

bool FbxGeometryConverter::ComputeEdgeSmoothingFromPolygonSmoothing(FbxMesh* mesh, int layer) {
    FbxLayerElementSmoothing* e = SmoothingOfLayer(mesh, layer);
    if (!e || e->GetMappingMode() != FbxLayerElement::eByPolygon || e->GetReferenceMode() != FbxLayerElement::eDirect)
        return false;
    if (mesh->GetMeshEdgeCount() == 0) mesh->BuildMeshEdgeArray();
    if (mesh->GetMeshEdgeCount() == 0) return false;
    EdgeAdjacency adj(mesh);
    auto& d = e->GetDirectArray();
    std::vector<int> edges;
    for (const auto& polygons : adj.polygons_of_edge) {
        unsigned m = ~0u;
        for (int p : polygons) m &= p < d.GetCount() ? (unsigned)d.GetAt(p) : 0u;
        edges.push_back(!polygons.empty() && m != 0 ? 1 : 0);
    }
    e->SetMappingMode(FbxLayerElement::eByEdge);
    d.Clear();
    for (int v : edges) d.Add(v);
    return true;
}

}  // namespace fbxsdk
