#pragma once
namespace fbxsdk {
class FbxManager;
// Registers the scene-graph classes with a manager, parents first.
void FbxRegisterSceneClasses(FbxManager& manager);
}  // namespace fbxsdk
