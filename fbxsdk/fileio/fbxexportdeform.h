#pragma once
// The deformation the DXF and OBJ writers bake into the points they write:
// blend shapes by their channels' percentages, then the first skin by its
// clusters. The DXF writer takes the links' transforms from their local
// properties; the OBJ writer evaluates them (pivots, pre- and post-rotations
// and animation included).
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxNode;
class FbxMesh;
class FbxScene;

// Adds the blend-shape offsets of the mesh's channels to the points (one per
// control point).
void ApplyBlendShapes(FbxNode* node, FbxMesh* mesh, std::vector<FbxVector4>& points);
// Replaces the points by their positions under the mesh's first skin; G is
// the global transform of the mesh's node. The links' (and, for an additive
// skin, the associate models') global transforms come from their local
// properties (DefaultGlobalTransform).
void ApplySkin(const FbxAMatrix& G, FbxMesh* mesh, std::vector<FbxVector4>& points);
// The same with those global transforms evaluated by the nodes
// (EvaluateGlobalTransform at infinite time). The scene is not used.
void ApplySkin(FbxScene* scene, const FbxAMatrix& G, FbxMesh* mesh, std::vector<FbxVector4>& points);
// The node's transform from its translation, rotation and scaling values
// (without pivots), and the product of those up to the root.
FbxAMatrix DefaultLocalTransform(FbxNode* node);
FbxAMatrix DefaultGlobalTransform(FbxNode* node);

// On all 16 elements: a += b, the four diagonal elements plus v, all times v.
void MatrixAddInPlace(FbxAMatrix& a, const FbxAMatrix& b);
void MatrixAddToDiagonal(FbxAMatrix& m, double v);
void MatrixScale(FbxAMatrix& m, double v);

}  // namespace fbxsdk
