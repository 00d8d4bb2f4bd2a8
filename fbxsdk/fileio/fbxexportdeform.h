#pragma once
// The deformation the DXF and OBJ writers bake into the points they write:
// blend shapes by their channels' percentages, then the first skin by its
// clusters, with the links' transforms taken from their local properties.
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxNode;
class FbxMesh;

// Adds the blend-shape offsets of the mesh's channels to the points (one per
// control point).
void ApplyBlendShapes(FbxNode* node, FbxMesh* mesh, std::vector<FbxVector4>& points);
// Replaces the points by their positions under the mesh's first skin; G is
// the global transform of the mesh's node.
void ApplySkin(const FbxAMatrix& G, FbxMesh* mesh, std::vector<FbxVector4>& points);
// The node's transform from its translation, rotation and scaling values
// (without pivots), and the product of those up to the root.
FbxAMatrix DefaultLocalTransform(FbxNode* node);
FbxAMatrix DefaultGlobalTransform(FbxNode* node);

}  // namespace fbxsdk
