#pragma once
// The polygon mesh: polygons over control points, the edge array, the
// subdivision settings, normal generation and the repair of bad polygons.
#include <vector>

#include "fbxsdk/scene/geometry/fbxgeometry.h"

namespace fbxsdk {

struct FbxMeshPolygon {
    int first = 0;
    int count = 0;
    int group = -1;
};

class FbxMesh;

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
    int* GetPolygonVertices() { return vertices_.GetCount() ? vertices_.GetArray() : nullptr; }
    const int* GetPolygonVertices() const { return vertices_.GetCount() ? vertices_.GetArray() : nullptr; }
    int GetPolygonVertexIndex(int polygon) const;
    int GetPolygonGroup(int polygon) const;
    bool IsTriangleMesh() const;
    int GetControlPointOfPolygonVertex(int polygon_vertex, int bound) const;

    // Layer elements through the polygon model.
    bool GetPolygonVertexElementIndex(FbxLayerElement* element, int polygon, int position, int& out) const;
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
    int* GetMeshEdges() { return edges_.GetCount() ? edges_.GetArray() : nullptr; }
    void GetMeshEdgeVertices(int edge, int& start, int& end) const;
    int GetMeshEdgeIndex(int a, int b, bool& reversed, int edge_count = -1) const;
    int GetMeshEdgeIndexForPolygon(int polygon, int position) const;
    int GetPolygonOfEdge(int edge) const;
    // Polygons of each edge (edge_polygons) and edges of each polygon
    // (polygon_edges, one slot per polygon vertex).
    void ComputeEdgePolygonAdjacency(FbxMeshAdjacencyTable& edge_polygons, FbxMeshAdjacencyTable& polygon_edges) const;
    void ComputePointPolygonVertexTable(FbxMeshAdjacencyTable& table) const { table.BuildPointPolygonVertices(*this); }

    // Normals and repair.
    bool GenerateNormals(bool overwrite = false, bool by_control_point = false, bool clockwise = false);
    // Where the reference mesh (same topology and normal layout) has equal
    // normals at the polygon vertices of a control point, this mesh's
    // normals there are averaged.
    bool ReSmoothNormalsFrom(const FbxMesh* reference);
    bool FindBadPolygons(FbxArray<int>& bad, bool stop_at_first = false) const;
    bool HasBadPolygons() const;
    int RemoveBadPolygons();
    int RemovePolygon(int polygon);

    // Subdivision display settings.
    int GetSmoothness() const { return smoothness_; }
    void SetSmoothness(int v) { smoothness_ = v; }
    int GetPreviewDivisionLevels() const { return preview_levels_; }
    void SetPreviewDivisionLevels(int v) { preview_levels_ = v < 0 ? 0 : v; }
    int GetRenderDivisionLevels() const { return render_levels_; }
    void SetRenderDivisionLevels(int v) { render_levels_ = v < 0 ? 0 : v; }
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
    FbxArray<FbxMeshPolygon> polygons_;
    FbxArray<int> vertices_;
    FbxArray<int> edges_;
    FbxArray<FbxMeshPolygon> source_polygons_;
    FbxArray<int> source_vertices_;
    int source_control_points_ = 0;
    int smoothness_ = 0, preview_levels_ = 0, render_levels_ = 0, boundary_rule_ = 0;
    bool display_subdivisions_ = false, preserve_borders_ = false, preserve_hard_edges_ = false,
         propagate_hardness_ = false;
};

}  // namespace fbxsdk
