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
    // Legacy: every polygon is cut by the strip pattern whatever its shape,
    // and the source's edges are carried over instead of rebuilt.
    FbxMesh* TriangulateMesh(FbxMesh* source, bool legacy = false);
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
    // The swap shared by the two surface kinds, on a fresh copy.
    void SwapDirections(FbxGeometry* g, FbxNurbsParameters& p, bool swap_uv, bool swap_clusters);
    void BuildGridPolygons(FbxMesh* mesh, const FbxSurfaceEvaluator& e);
    void RebuildClusters(FbxSkin* skin, int target_count, FbxWeightedMapping& mapping, FbxArray<FbxCluster*>& out);
    FbxMesh* TessellateSurface(FbxGeometry* surface, FbxSurfaceEvaluator& e);
    void TessellateBlendShapes(FbxGeometry* surface, FbxMesh* mesh, FbxSurfaceEvaluator& e);
    FbxManager* manager_;
};

}  // namespace fbxsdk
