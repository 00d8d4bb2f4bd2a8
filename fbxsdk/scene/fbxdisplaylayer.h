#pragma once
// Display layers (FbxDisplayLayer, in fbxcontainer.h), the look-at target of a node (the node it aims at) and
// the default shading implementation of a material.
#include "fbxsdk/scene/fbxcontainer.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

// Registers FbxDisplayLayer with a manager (once; later calls do nothing).
void FbxRegisterDisplayLayerClass(FbxManager& manager);

// The node a node aims at (its "LookAtProperty" connection), or null;
// setting null removes it.
void FbxNodeSetTarget(FbxNode* node, FbxNode* target);
FbxNode* FbxNodeGetTarget(const FbxNode* node);
// The rotation added after a node is turned towards its target (its
// "PostTargetRotation").
void FbxNodeSetPostTargetRotation(FbxNode* node, const FbxVector4& rotation);
FbxVector4 FbxNodeGetPostTargetRotation(const FbxNode* node);

class FbxImplementation;
// The shading implementation a material is drawn with by default (a CGFX
// effect, say): connected to the material; null when it has none.
void FbxSetDefaultImplementation(FbxObject* material, FbxImplementation* implementation);
FbxImplementation* FbxGetDefaultImplementation(const FbxObject* material);

}  // namespace fbxsdk
