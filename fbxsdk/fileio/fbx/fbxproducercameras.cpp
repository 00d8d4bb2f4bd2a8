#include "fbxsdk/fileio/fbx/fbxproducercameras.h"

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

void FbxFoldProducerCameras(FbxScene& scene, const std::vector<FbxNode*>& nodes, bool keep_source_objects,
                            const std::function<void(FbxObject*)>& forget) {
    FbxGlobalCameraSettings& settings = scene.GetGlobalCameraSettings();
    FbxNode* root = scene.GetRootNode();
    std::vector<FbxNode*> folded;
    for (FbxNode* node : nodes) {
        if (!node) continue;
        // Only a camera or a switcher at the top of the tree is folded.
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        FbxCamera* camera = attribute && attribute->GetAttributeType() == FbxNodeAttribute::eCamera
                                ? FbxCast<FbxCamera>(attribute)
                                : nullptr;
        auto* switcher = FbxCast<FbxCameraSwitcher>(attribute);
        if (!camera && !switcher) continue;
        FbxNode* parent = node->GetParent();
        if (parent && parent != root) continue;
        if (camera && settings.CopyProducerCamera(node->GetName(), camera, keep_source_objects)) {
            folded.push_back(node);
            continue;
        }
        // The file's switcher goes to the settings and stays in the scene;
        // the settings destroy the node of the one they held.
        if (!switcher || switcher == settings.GetCameraSwitcher()) continue;
        if (FbxCameraSwitcher* held = settings.GetCameraSwitcher())
            for (FbxObject* o : {static_cast<FbxObject*>(held), static_cast<FbxObject*>(held->GetNode())})
                if (o) forget(o);
        settings.SetCameraSwitcher(switcher);
    }
    for (auto it = folded.rbegin(); it != folded.rend(); ++it) {
        FbxNode* node = *it;
        forget(node);
        FbxNodeAttribute* camera = node->GetNodeAttribute();
        node->Destroy();
        // The settings' camera has the file camera's values now.
        if (camera && !camera->GetNode()) {
            forget(camera);
            camera->Destroy();
        }
    }
}

void FbxPlaceProducerCameraNodes(FbxScene& scene) {
    FbxGlobalCameraSettings& settings = scene.GetGlobalCameraSettings();
    for (int i = 0; i < FbxGlobalCameraSettings::eProducerCount; i++) {
        FbxCamera* camera = settings.GetCameraProducer((FbxGlobalCameraSettings::EProducer)i);
        FbxNode* node = camera ? camera->GetNode() : nullptr;
        if (!node || node->LclTranslation.GetSrcObjectCount(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId)) > 0)
            continue;
        FbxDouble3 position;
        FbxProperty p = camera->FindProperty("Position");
        if (p.IsValid() && p.Get(&position, eFbxDouble3)) node->LclTranslation.Set(position);
    }
}

}  // namespace fbxsdk
