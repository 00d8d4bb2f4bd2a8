#pragma once
// The motion writers' plain transform model: a node's frames as translation
// and rotation over a base position (a rotation offset and a pre-rotation,
// or nothing). Pivots that model has no room for are converted into the
// frame values through the node's evaluated local transform.
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

class FbxAnimStack;
class FbxWriteSceneCopy;

// The copy of a node in a writer's copy of the scene; null, with "Document
// not supported" in the status, when the scene could not be copied.
FbxNode* FbxMotionCopiedNode(const FbxWriteSceneCopy& copy, FbxNode* original, FbxStatus& status);

// True when the node's local transform uses more than its translation,
// rotation and scaling: rotation or scaling pivots, a scaling offset, a post-
// rotation or another rotation order under an active rotation space, and,
// unless `keep_base`, a rotation offset or a pre-rotation.
bool FbxMotionHasOtherPivots(FbxNode* node, bool keep_base);

// The node's frame values at a time: its animated translation and rotation
// (XYZ Euler degrees) or, when it has other pivots, those that give its local
// transform over the base position (the node's rotation offset and pre-
// rotation with `keep_base`, none without), the rotation the Euler angles
// nearest the animated ones.
void FbxMotionSampleLocal(FbxScene* scene, FbxNode* node, FbxAnimStack* stack, FbxTime time, bool keep_base,
                          FbxVector4& translation, FbxVector4& rotation);

}  // namespace fbxsdk
