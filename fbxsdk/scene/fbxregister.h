#pragma once
namespace fbxsdk {
class FbxManager;
// Registers the scene-graph classes with a manager, parents first.
void FbxRegisterSceneClasses(FbxManager& manager);
// The geometry, deformer and surface classes; the materials and textures.
void FbxRegisterGeometryClasses(FbxManager& manager);
void FbxRegisterShadingClasses(FbxManager& manager);
// Registers the animation classes (curves, curve nodes, stacks, layers,
// evaluators).
void FbxRegisterAnimationClasses(FbxManager& manager);
}  // namespace fbxsdk
