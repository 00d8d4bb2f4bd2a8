#pragma once
// The geometry converter: triangulation of meshes (through the constrained
// triangulator), tessellation of NURBS and patches, the per-polygon-vertex
// split and the transfer of skins onto new vertices.
#include <vector>

#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"
#include "fbxsdk/utils/fbxsurfaceevaluator.h"

namespace fbxsdk {

class FbxGeometryConverter {
public:
    explicit FbxGeometryConverter(FbxManager* manager) : manager_(manager) {}

    // A triangle mesh for a mesh, NURBS, NURBS surface or patch; the
    // attribute itself when there is nothing to do (already triangles, or
    // another kind); null for a null attribute, a mesh with bad polygons or
    // no control points, or a surface that cannot be tessellated. The nodes
    // holding the attribute get the result as their default attribute; with
    // replace the source is removed from them and destroyed.
    FbxNodeAttribute* Triangulate(FbxNodeAttribute* attribute, bool replace, bool legacy = false);
    // A new triangle mesh of a polygon mesh (the source keeps its polygons),
    // its elements following the corners and the edges rebuilt when the
    // source has any.
    FbxMesh* TriangulateMesh(FbxMesh* source);
    // The older way: every polygon is cut by the strip pattern whatever its
    // shape, and the source's edges are carried to their new sides, the
    // diagonals following, instead of being rebuilt.
    FbxMesh* TriangulateMeshLegacy(FbxMesh* source);
    // The first material element by direct reference becomes index-to-direct
    // with one index per item for a triangulation (false when there is
    // none); the restore turns it back.
    bool ConvertMaterialsToIndexToDirect(FbxMesh* mesh);
    void RestoreMaterialsToDirect(FbxMesh* mesh);
    // Elements mapped by polygon vertex get one item per triangle corner,
    // those mapped by polygon one per triangle (emptied first on request).
    static void PrepareElementsForTriangles(FbxMesh* mesh, int corners, int triangles, bool clear);
    // The items of one source polygon carried to its triangles, whose
    // corners (control points) start at first_corner in the new mesh: each
    // corner takes the item of the polygon's first polygon vertex on the
    // same control point. Items come from the layers of `items` (the
    // source's, or a copy of them).
    static void RemapPolygonElements(FbxMesh* target, const FbxMesh* source, const FbxLayerContainer* items,
                                     int polygon, const int* corners, int first_corner, int first_triangle,
                                     int triangles);
    // The same for the strip pattern (local corner numbers): each corner
    // takes the item of its own polygon vertex; the two positions advance
    // past the polygon's triangles.
    static void RemapPolygonElementsLegacy(FbxMesh* target, const FbxMesh* source, const FbxLayerContainer* items,
                                           int polygon, const FbxArray<int>& pattern, int& first_corner,
                                           int& first_triangle);
    // The animation of every blend-shape channel of one geometry, in every
    // layer of the scene, given to the channel of the same blend-shape and
    // channel index of the other (an unanimated channel passes its value).
    void TransferBlendShapeAnimation(FbxScene* scene, FbxGeometry* from, FbxGeometry* to);
    // Destroys the blend shapes of a geometry with their channels and the
    // curve nodes of the channels; their curves too on request, when
    // nothing else uses them.
    void RemoveBlendShapes(FbxGeometry* geometry, bool destroy_curves);

    FbxMesh* ConvertNurbsToMesh(FbxNurbs* nurbs);
    FbxMesh* ConvertPatchToMesh(FbxPatch* patch);
    // A NURBS of the surface, its U and V exchanged unless its normals are
    // flipped (the two kinds orient their grids the other way round).
    FbxNurbs* ConvertNurbsSurfaceToNurbs(FbxNurbsSurface* surface);
    void CopyNurbsSurfaceToNurbs(FbxNurbs* target, FbxNurbsSurface* source);
    bool ConvertNurbsSurfaceToNurbsInNode(FbxNode* node);
    // The node's geometry becomes the NURBS (the shape animation moves over);
    // false when the node has none.
    bool ReplaceNodeGeometry(FbxNode* node, FbxNurbs* nurbs);
    // The node (and every node sharing its attribute) gets the new one; the
    // old attribute is destroyed.
    void ReplaceNodeAttribute(FbxNode* node, FbxNodeAttribute* attribute);
    // Copies with U and V exchanged (the grid transposed) and, on request,
    // the skin's control-point indices moved with their points.
    FbxNurbs* FlipNurbs(FbxNurbs* nurbs, bool swap_uv, bool swap_clusters);
    FbxNurbsSurface* FlipNurbsSurface(FbxNurbsSurface* surface, bool swap_uv, bool swap_clusters);
    bool FlipNurbsCurve(FbxNurbsCurve* curve);
    static void TransposeShapeControlPoints(FbxShape* shape, int u_count, int v_count);

    // Every polygon vertex gets a control point of its own; normals (and the
    // other elements mapped by control point) follow, and so does the skin.
    bool SplitMeshPerPolygonVertex(FbxMesh* mesh);
    // Rebuilds the source's first skin on the target through the mapping
    // (source control points to target control points).
    void TransferSkin(FbxGeometry* source, FbxGeometry* target, FbxWeightedMapping& mapping);
    // Adds to the new cluster every target vertex that source cluster i
    // reaches through the source control points, with the sum of |cluster
    // weight x vertex weight|, vertices ascending.
    static void AccumulateClusterWeights(int cluster, const FbxWeightedMapping& weights,
                                         const FbxWeightedMapping& vertices, FbxCluster* out);
    // Item k becomes the old item order[k].
    static void ReorderVector4Array(std::vector<FbxVector4>& items, const std::vector<int>& order);

    // The triangles of one polygon as local corner triples: the constrained
    // triangulation of its projection, or the fan-like strip when that
    // fails or drops a corner.
    static void TriangulatePolygon(const FbxVector4* corners, const int* control_points, int n, FbxArray<int>& out);
    static void StripPattern(int n, FbxArray<int>& out);

    // Edge smoothing (0 hard, else smooth, one item per edge) and polygon
    // smoothing groups (a 32-bit mask per polygon; polygons are smooth
    // across an edge when their masks share a bit) turned into each other,
    // on the smoothing element of the layer-th layer that has one.
    bool ComputePolygonSmoothingFromEdgeSmoothing(FbxMesh* mesh, int layer = 0);
    bool ComputeEdgeSmoothingFromPolygonSmoothing(FbxMesh* mesh, int layer = 0);

private:
    static bool TryAddSmoothingBit(int bit, std::vector<unsigned>& masks, int polygon, const void* adjacency,
                                   FbxLayerElementSmoothing* element);
    FbxMesh* CreateMeshFromGeometry(FbxGeometry* source);
    FbxMesh* TriangulateMeshWith(FbxMesh* source, bool legacy);
    // The swap shared by the two surface kinds, on a fresh copy.
    void SwapDirections(FbxGeometry* g, FbxNurbsParameters& p, bool swap_uv, bool swap_clusters);
    void BuildGridPolygons(FbxMesh* mesh, const FbxSurfaceEvaluator& e);
    // w = 1 for every control point; for every normal of layer 0's normal
    // element.
    static void SetUnitW(FbxGeometryBase* geometry);
    static void SetUnitNormalW(FbxGeometryBase* geometry);
    void RebuildClusters(FbxSkin* skin, int target_count, FbxWeightedMapping& mapping, FbxArray<FbxCluster*>& out);
    FbxMesh* TessellateSurface(FbxGeometry* surface, FbxSurfaceEvaluator& e);
    void TessellateBlendShapes(FbxGeometry* surface, FbxMesh* mesh, FbxSurfaceEvaluator& e);
    FbxManager* manager_;
    // The material element ConvertMaterialsToIndexToDirect changed.
    FbxLayerElementMaterial* converted_materials_ = nullptr;
};

}  // namespace fbxsdk
