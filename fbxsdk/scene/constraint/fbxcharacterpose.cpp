#include "fbxsdk/scene/constraint/fbxcharacterpose.h"

#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxCharacterPose)

void FbxCharacterPose::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    if (FbxManager* m = GetFbxManager()) pose_scene_ = FbxScene::Create(m, "");
    InitPoseScene();
}

void FbxCharacterPose::DropPoseScene() {
    if (!pose_scene_) return;
    // The first object goes until none is left (destroying one may take
    // others with it). The scene's own root node, settings and information
    // go with the scene, which destroys them itself.
    const FbxObject* keep[] = {pose_scene_->GetRootNode(), &pose_scene_->GetGlobalSettings(),
                               pose_scene_->GetDocumentInfo()};
    for (int i = 0; i < pose_scene_->GetSrcObjectCount();) {
        FbxObject* o = pose_scene_->GetSrcObject(i);
        if (!o || o == keep[0] || o == keep[1] || o == keep[2]) {
            i++;
            continue;
        }
        o->Destroy();
    }
    pose_scene_->Destroy();
    pose_scene_ = nullptr;
}

void FbxCharacterPose::Destruct(bool recursive) {
    // While the manager ends, it destroys the pose scene's objects itself.
    if (!FbxManager::IsDestroying()) DropPoseScene();
    pose_scene_ = nullptr;
    FbxObject::Destruct(recursive);
}

FbxCharacter* FbxCharacterPose::GetCharacter() const { return pose_scene_ ? pose_scene_->GetCharacter(0) : nullptr; }

FbxNode* FbxCharacterPose::GetRootNode() const { return pose_scene_ ? pose_scene_->GetRootNode() : nullptr; }

void FbxCharacterPose::InitPoseScene() {
    if (!pose_scene_) return;
    pose_scene_->Clear();
    pose_scene_->CreateCharacter("PoseCharacter");
}

FbxObject& FbxCharacterPose::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    if (FbxCharacter* character = GetCharacter()) character->Destroy();
    DropPoseScene();
    return *this;
}

void FbxCharacterPose::SetPoseSceneFromClone(FbxScene* scene, ECloneType type, FbxObject* container, FbxCloneSet* set) {
    DropPoseScene();
    if (!scene) return;
    FbxObject* clone = scene->Clone(type, container, set);
    pose_scene_ = FbxCast<FbxScene>(clone);
    if (clone && !pose_scene_) clone->Destroy();
}

FbxObject* FbxCharacterPose::Clone(ECloneType type, FbxObject* container, FbxCloneSet* set) const {
    if (type != eDeepClone) return FbxObject::Clone(type, container, set);
    return CloneWith(container, set);
}

FbxCharacterPose* FbxCharacterPose::CloneWith(FbxObject* container, FbxCloneSet* set) const {
    if (set) {
        auto it = set->find(const_cast<FbxCharacterPose*>(this));
        if (it != set->end())
            if (FbxCharacterPose* done = FbxCast<FbxCharacterPose>(it->second.mObjectClone)) return done;
    }
    FbxManager* m = GetFbxManager();
    if (!m) return nullptr;
    FbxCharacterPose* clone =
        FbxCast<FbxCharacterPose>(m->CreateNewObjectFromClassId(GetClassId(), GetName(), container));
    if (!clone) return nullptr;
    clone->Copy(*this);
    if (set) {
        auto it = set->find(const_cast<FbxCharacterPose*>(this));
        if (it != set->end()) it->second.mObjectClone = clone;
    }
    clone->SetPoseSceneFromClone(pose_scene_, eDeepClone, nullptr, nullptr);
    return clone;
}

// ---------------------------------------------------------------------------
// The scene's character poses

int FbxScene::GetCharacterPoseCount() const { return GetSrcObjectCount<FbxCharacterPose>(); }
FbxCharacterPose* FbxScene::GetCharacterPose(int index) const { return GetSrcObject<FbxCharacterPose>(index); }
int FbxScene::CreateCharacterPose(const char* name) {
    FbxCharacterPose::Create(this, name);
    return GetCharacterPoseCount() - 1;
}
void FbxScene::DestroyCharacterPose(int index) {
    if (FbxCharacterPose* pose = GetCharacterPose(index)) pose->Destroy();
}

}  // namespace fbxsdk
