#pragma once
// A character pose: a posed copy of a character rig kept in a private scene
// (the pose scene) that holds one character, "PoseCharacter", and the nodes
// the readers put there. The pose owns its scene.
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/utils/fbxclonemanager.h"

namespace fbxsdk {

class FbxScene;
class FbxNode;
class FbxCharacter;

class FbxCharacterPose : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxCharacterPose, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    // Name, flags and property values; the target is left without a pose
    // scene.
    FbxObject& Copy(const FbxObject& object) override;
    FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneSet* clone_set = nullptr) const override;
    FbxCharacterPose* CloneWith(FbxObject* container, FbxCloneSet* set) const;

    FbxScene* GetPoseScene() const { return pose_scene_; }
    FbxCharacter* GetCharacter() const;
    FbxNode* GetRootNode() const;
    // Empties the pose scene and gives it a new "PoseCharacter".
    void InitPoseScene();
    // The pose scene becomes a clone of the scene (none for null).
    void SetPoseSceneFromClone(FbxScene* scene, ECloneType type, FbxObject* container, FbxCloneSet* set);

private:
    void DropPoseScene();
    FbxScene* pose_scene_ = nullptr;
};

}  // namespace fbxsdk
