#pragma once
// The polygon mesh: polygons over control points, the edge array, the
// subdivision settings, normal generation and the repair of bad polygons.
#include <map>
#include <vector>

#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/geometry/fbxmemorypool.h"

namespace fbxsdk {

struct FbxMeshPolygon {
    int first = 0;
    int count = 0;
    int group = -1;
};

class FbxMesh;

// Orders a polygon-vertex index (the key) against a polygon's range of
// polygon vertices: below, inside (0) or above.
int FbxMeshPolygonRangeCompare(const void* polygon_vertex, const void* polygon);

// One use of a control point: the polygon and the position in it.
// A sum of normals and the number of them.
struct FbxMeshNormalSum {
    FbxVector4 sum{0, 0, 0, 0};
    int count = 0;
};

struct FbxMeshVertexReference {
    int polygon = 0;
    int position = 0;
};

// Per key (a control point, an edge, a polygon) a run of int entries.
class FbxMeshAdjacencyTable {
public:
    // For each control point, the polygon vertices that use it, ascending.
    void BuildPointPolygonVertices(const FbxMesh& mesh);
    // For each of key_count control points, the ends of the edges that
    // leave it; false (and cleared) for an edge with an invalid end.
    bool BuildPointNeighbours(const FbxMesh& mesh, int key_count);
    int GetKeyCount() const { return offsets.GetCount(); }
    int GetCount(int key) const;
    int GetEntry(int key, int i) const;
    bool IsBuilt() const { return offsets.GetCount() > 0; }
    void Clear() {
        offsets.Clear();
        entries.Clear();
    }
    FbxArray<int> offsets, entries;

private:
    // One key per count, its entries (zero) following the previous key's.
    void SetRuns(const std::vector<int>& count);
};

class FbxMesh : public FbxGeometry {
    FBXSDK_OBJECT_DECLARE(FbxMesh, FbxGeometry)
public:
    EType GetAttributeType() const override { return eMesh; }
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxObject& Copy(const FbxObject& object) override;
    void ContentClear() override;
    void Compact() override;
    void Reset();

    // Building.
    void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacy = true);
    void AddPolygon(int index, int texture_uv_index = -1);
    void EndPolygon() {}

    // Queries.
    int GetPolygonCount() const { return polygons_.GetCount(); }
    int GetPolygonSize(int polygon) const;
    int GetPolygonVertex(int polygon, int position) const;
    int GetPolygonVertexCount() const { return vertices_.GetCount(); }
    // Writable access: the topology caches are dropped, as the caller may
    // change what they were built from.
    int* GetPolygonVertices() {
        ReleaseTopologyCaches();
        return vertices_.GetCount() ? vertices_.GetArray() : nullptr;
    }
    const int* GetPolygonVertices() const { return vertices_.GetCount() ? vertices_.GetArray() : nullptr; }
    int GetPolygonVertexIndex(int polygon) const;
    int GetPolygonGroup(int polygon) const;
    bool IsTriangleMesh() const;
    int GetControlPointOfPolygonVertex(int polygon_vertex, int bound) const;

    // Layer elements through the polygon model.
    bool GetPolygonVertexElementIndex(FbxLayerElement* element, int polygon, int position, int& out) const;
    // The vector (or colour) item of an element at a polygon vertex; a
    // missing item (index -1) is accepted on request and leaves value as it
    // was. False for an element whose items are not four doubles.
    bool GetPolygonVertexElementValue(FbxLayerElement* element, int polygon, int position, FbxVector4& value,
                                      bool accept_missing) const;
    bool GetPolygonVertexNormal(int polygon, int position, FbxVector4& normal) const;
    bool GetPolygonVertexUV(int polygon, int position, const char* uv_set, FbxVector2& uv, bool& unmapped) const;
    bool GetMaterialIndices(FbxLayerElementArrayTemplate<int>** indices) const;
    bool GetTextureUV(FbxLayerElementArrayTemplate<FbxVector2>** uvs,
                      FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse) const;
    int GetTextureUVCount(FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse) const;
    int GetTextureUVIndex(int polygon, int position,
                          FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse) const;
    void InitMaterialIndices(FbxLayerElement::EMappingMode mode);
    bool GetTextureIndices(FbxLayerElementArrayTemplate<int>** indices,
                           FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse) const;
    // Index-to-direct textures by polygon (one zero index per polygon) or,
    // for any other mode, one index for all.
    bool InitTextureIndices(FbxLayerElement::EMappingMode mode,
                            FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse);
    bool InitTextureIndicesOfElement(FbxLayerElementTexture* element, FbxLayerElement::EMappingMode mode);
    void InitTextureUV(int count, FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse);
    void InitTextureUVIndices(FbxLayerElement::EMappingMode mode,
                              FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse);

    // Edges: one entry per undirected control-point pair joined by a polygon
    // side, holding the polygon vertex where the side first appears.
    void BuildMeshEdgeArray();
    int GetMeshEdgeCount() const { return edges_.GetCount(); }
    void SetMeshEdgeCount(int count);
    int* GetMeshEdges() {
        ReleaseTopologyCaches();
        return edges_.GetCount() ? edges_.GetArray() : nullptr;
    }
    const int* GetMeshEdges() const { return edges_.GetCount() ? edges_.GetArray() : nullptr; }
    // The edge builder: for every polygon side joining two control points no
    // earlier side joined, add(polygon vertex where the side starts) is
    // called, and answers the number of edges made so far.
    template <class Add> void BuildEdges(Add add) const;
    void GetMeshEdgeVertices(int edge, int& start, int& end) const;
    int GetMeshEdgeIndex(int a, int b, bool& reversed, int edge_count = -1) const;
    int GetMeshEdgeIndexForPolygon(int polygon, int position) const;
    int GetPolygonOfEdge(int edge) const;
    // Polygons of each edge (edge_polygons) and edges of each polygon
    // (polygon_edges, one slot per polygon vertex).
    void ComputeEdgePolygonAdjacency(FbxMeshAdjacencyTable& edge_polygons, FbxMeshAdjacencyTable& polygon_edges) const;
    void ComputePointPolygonVertexTable(FbxMeshAdjacencyTable& table) const { table.BuildPointPolygonVertices(*this); }

    // The topology cache: the uses of every control point, the set of
    // distinct edges and, on request, the edge of each polygon vertex where
    // an edge is stored, so that edge lookups need not scan every edge.
    // Users build it, query and release it within one operation; editing
    // the polygons or the edges drops it.
    void BuildTopologyCache() const;
    void BuildPolygonVertexEdgeTable() const;
    void ReleaseTopologyCache() const;
    void ReleasePolygonVertexEdgeTable() const;
    bool IsTopologyCacheBuilt() const { return topology_built_; }
    // The control points joined by an edge, as distinct (min, max) pairs.
    int GetTopologyEdgeCount() const { return edge_set_.GetCount(); }
    const FbxMemoryPool& GetTopologyEdgePool() const { return edge_set_.GetPool(); }
    int GetVertexReferenceCount(int control_point) const;
    FbxMeshVertexReference GetVertexReference(int control_point, int i) const;
    // For the last vertex of every polygon, the control point of its first;
    // lets GetMeshEdgeVertices skip the search for closing sides.
    void BuildPolygonClosingTable() const;
    void ReleasePolygonClosingTable() const;
    bool IsPolygonClosingTableBuilt() const { return closing_built_; }

    // Normals and repair.
    bool GenerateNormals(bool overwrite = false, bool by_control_point = false, bool clockwise = false);
    // Layer 0's normals by control point: the average of the corner cross
    // products at each control point, unit length.
    void GenerateControlPointNormals(bool clockwise = false);
    // Per control point, the sum and number of the (unnormalised) corner
    // cross products of the polygon vertices on it; per polygon vertex, its
    // unit corner cross product. Both leave the array empty when a polygon
    // vertex names no control point.
    void SumControlPointNormals(FbxArray<FbxMeshNormalSum>& out, bool clockwise = false) const;
    void ComputeCornerNormals(FbxArray<FbxMeshNormalSum>& out, bool clockwise = false) const;
    // Where the reference mesh (same topology and normal layout) has equal
    // normals at the polygon vertices of a control point, this mesh's
    // normals there are averaged.
    bool ReSmoothNormalsFrom(const FbxMesh* reference);
    bool FindBadPolygons(FbxArray<int>& bad, bool stop_at_first = false) const;
    bool HasBadPolygons() const;
    int RemoveBadPolygons();
    int RemovePolygon(int polygon);

    // Subdivision display settings (negative division levels are 0).
    int GetSmoothness() const { return smoothness_; }
    void SetMeshSmoothness(int v) { smoothness_ = v; }
    int GetPreviewDivisionLevels() const { return preview_levels_; }
    void SetMeshPreviewDivisionLevels(int v) { preview_levels_ = v < 0 ? 0 : v; }
    int GetRenderDivisionLevels() const { return render_levels_; }
    void SetMeshRenderDivisionLevels(int v) { render_levels_ = v < 0 ? 0 : v; }
    // The same by their shorter names.
    void SetSmoothness(int v) { SetMeshSmoothness(v); }
    void SetPreviewDivisionLevels(int v) { SetMeshPreviewDivisionLevels(v); }
    void SetRenderDivisionLevels(int v) { SetMeshRenderDivisionLevels(v); }
    bool GetDisplaySubdivisions() const { return display_subdivisions_; }
    void SetDisplaySubdivisions(int v) { display_subdivisions_ = v != 0; }
    int GetBoundaryRule() const { return boundary_rule_; }
    void SetBoundaryRule(int v) { boundary_rule_ = v; }
    bool GetPreserveBorders() const { return preserve_borders_; }
    void SetPreserveBorders(int v) { preserve_borders_ = v != 0; }
    bool GetPreserveHardEdges() const { return preserve_hard_edges_; }
    void SetPreserveHardEdges(int v) { preserve_hard_edges_ = v != 0; }
    bool GetPropagateEdgeHardness() const { return propagate_hardness_; }
    void SetPropagateEdgeHardness(int v) { propagate_hardness_ = v != 0; }

    // The topology of the mesh this one was triangulated from.
    void SetSourceTopology(const FbxArray<FbxMeshPolygon>& polygons, const FbxArray<int>& vertices, int control_points);
    const FbxArray<FbxMeshPolygon>& GetSourcePolygons() const { return source_polygons_; }
    const FbxArray<int>& GetSourcePolygonVertices() const { return source_vertices_; }
    int GetSourceControlPointCount() const { return source_control_points_; }

    // Replaces the polygons (used by the converters, which rebuild them).
    void ClearPolygons();

private:
    FbxVector4 CornerCross(int polygon, int position, bool clockwise) const;
    // The edge's polygon vertex takes the edge unless an earlier one is
    // stored there.
    void RecordPolygonVertexEdge(int edge) const;
    // Whether every polygon vertex names one of the control points.
    bool CornersAreValid() const;
    int AppendEdge(int polygon_vertex);
    void ReleaseTopologyCaches() {
        ReleasePolygonVertexEdgeTable();
        ReleasePolygonClosingTable();
    }
    // Through the cache: the edge joining control points s and t, or -1.
    int CachedEdgeOfSide(int s, int t) const;
    struct EdgeKeyLess {
        bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        }
    };
    FbxArray<FbxMeshPolygon> polygons_;
    FbxArray<int> vertices_;
    FbxArray<int> edges_;
    FbxArray<FbxMeshPolygon> source_polygons_;
    FbxArray<int> source_vertices_;
    int source_control_points_ = 0;
    int smoothness_ = 0, preview_levels_ = 0, render_levels_ = 0, boundary_rule_ = 0;
    bool display_subdivisions_ = false, preserve_borders_ = false, preserve_hard_edges_ = false,
         propagate_hardness_ = false;
    // The topology cache (never copied).
    mutable FbxArray<FbxMeshVertexReference> vertex_references_;
    mutable FbxArray<int> reference_offsets_, reference_counts_;
    mutable FbxPooledSet<std::pair<int, int>, EdgeKeyLess> edge_set_;
    mutable bool topology_built_ = false;
    mutable FbxArray<int> polygon_vertex_edges_;
    mutable FbxArray<int> closing_table_;
    mutable bool closing_built_ = false;
};

// Builds the closing table and, on request, the topology cache with the
// edge of each polygon vertex for one operation; what it built goes when
// it does.
class FbxMeshTopologyScope {
public:
    explicit FbxMeshTopologyScope(const FbxMesh& mesh, bool edge_table = true);
    ~FbxMeshTopologyScope();
    FbxMeshTopologyScope(const FbxMeshTopologyScope&) = delete;
    FbxMeshTopologyScope& operator=(const FbxMeshTopologyScope&) = delete;

private:
    const FbxMesh& mesh_;
    bool had_cache_, had_closing_;
};

template <class Add> void FbxMesh::BuildEdges(Add add) const {
    // Edges made so far by their start control point, with the control
    // point they end at.
    std::multimap<int, int> made;
    auto known = [&](int a, int b) {
        auto range = made.equal_range(a);
        for (auto i = range.first; i != range.second; ++i)
            if (i->second == b) return true;
        return false;
    };
    for (const FbxMeshPolygon& p : polygons_) {
        for (int j = 0; j < p.count; j++) {
            const int a = vertices_[p.first + j];
            const int b = vertices_[p.first + (j + 1) % p.count];
            if (known(a, b) || known(b, a)) continue;
            add(p.first + j);
            made.emplace(a, b);
        }
    }
}

}  // namespace fbxsdk
