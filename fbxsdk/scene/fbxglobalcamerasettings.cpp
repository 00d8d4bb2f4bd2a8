#include "fbxsdk/scene/fbxglobalcamerasettings.h"

#include <cstring>

#include "fbxsdk/scene/fbxcamerastereo.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

namespace {
struct Producer {
    const char* name;
    int projection;
    FbxVector4 position, up;
};
const Producer kProducers[FbxGlobalCameraSettings::eProducerCount] = {
    {"Producer Perspective", FbxCamera::ePerspective, FbxVector4(0, 75, 300), FbxVector4(0, 1, 0)},
    {"Producer Front", FbxCamera::eOrthogonal, FbxVector4(0, 0, 10000), FbxVector4(0, 1, 0)},
    {"Producer Back", FbxCamera::eOrthogonal, FbxVector4(0, 0, -10000), FbxVector4(0, 1, 0)},
    {"Producer Left", FbxCamera::eOrthogonal, FbxVector4(-10000, 0, 0), FbxVector4(0, 1, 0)},
    {"Producer Right", FbxCamera::eOrthogonal, FbxVector4(10000, 0, 0), FbxVector4(0, 1, 0)},
    {"Producer Top", FbxCamera::eOrthogonal, FbxVector4(0, 10000, 0), FbxVector4(0, 0, -1)},
    {"Producer Bottom", FbxCamera::eOrthogonal, FbxVector4(0, -10000, 0), FbxVector4(0, 0, -1)},
};
// The order names are matched in.
const FbxGlobalCameraSettings::EProducer kMatchOrder[] = {
    FbxGlobalCameraSettings::ePerspective, FbxGlobalCameraSettings::eTop,   FbxGlobalCameraSettings::eFront,
    FbxGlobalCameraSettings::eBack,        FbxGlobalCameraSettings::eRight, FbxGlobalCameraSettings::eLeft,
    FbxGlobalCameraSettings::eBottom};
// The order cameras are copied and destroyed in.
const FbxGlobalCameraSettings::EProducer kCopyOrder[] = {
    FbxGlobalCameraSettings::ePerspective, FbxGlobalCameraSettings::eTop,  FbxGlobalCameraSettings::eBottom,
    FbxGlobalCameraSettings::eFront,       FbxGlobalCameraSettings::eBack, FbxGlobalCameraSettings::eRight,
    FbxGlobalCameraSettings::eLeft};

FbxDouble3 D(const FbxVector4& v) { return FbxDouble3(v[0], v[1], v[2]); }

// The producer values of a camera and its node, over whatever it holds.
void ApplyProducerValues(FbxCamera* camera, int projection, const FbxVector4& position, const FbxVector4& up) {
    camera->Get("FieldOfView").Set(40.0);
    camera->Get("FocalLength").Set(camera->ComputeFocalLength(40.0));
    camera->SetNearPlane(0.1);
    camera->SetFarPlane(10000.0);
    camera->Get("CameraProjectionType").Set(projection);
    camera->Get("UpVector").Set(D(up));
    camera->Get("Position").Set(D(position));
    if (FbxNode* node = camera->GetNode()) {
        node->SetVisibility(false);
        node->Show.Set(false);
        node->LclTranslation.Set(D(position));
    }
}
}  // namespace

const char* FbxGlobalCameraSettings::ProducerName(EProducer which) {
    return which >= 0 && which < eProducerCount ? kProducers[which].name : nullptr;
}

FbxGlobalCameraSettings::FbxGlobalCameraSettings(FbxScene& scene) : scene_(scene) { CreateProducerCameras(); }

FbxGlobalCameraSettings::~FbxGlobalCameraSettings() { DestroyProducerCameras(); }

FbxGlobalCameraSettings& FbxGlobalCameraSettings::operator=(const FbxGlobalCameraSettings& other) {
    if (this == &other) return *this;
    default_camera_ = other.default_camera_;
    viewing_mode_ = other.viewing_mode_;
    for (EProducer p : kCopyOrder)
        if (cameras_[p] && other.cameras_[p]) cameras_[p]->Copy(*other.cameras_[p]);
    return *this;
}

void FbxGlobalCameraSettings::CreateProducerCameras() {
    FbxManager* manager = scene_.GetFbxManager();
    if (!manager) return;
    for (int i = 0; i < eProducerCount; i++) {
        FbxCamera* camera = FbxCamera::Create(manager, "");
        FbxNode* node = FbxNode::Create(manager, kProducers[i].name);
        if (!camera || !node) continue;
        // The scene holds them; the manager does not list them.
        manager->UnregisterObject(camera);
        manager->UnregisterObject(node);
        node->SetNodeAttribute(camera);
        cameras_[i] = camera;
    }
    // A camera just made holds its class defaults already: resetting it
    // again, as restoring the defaults does, would only remake every
    // property of seven cameras.
    default_camera_ = kProducers[ePerspective].name;
    viewing_mode_ = 0;
    for (int i = 0; i < eProducerCount; i++)
        if (cameras_[i])
            ApplyProducerValues(cameras_[i], kProducers[i].projection, kProducers[i].position, kProducers[i].up);
}

void FbxGlobalCameraSettings::DestroyProducerCameras() {
    for (EProducer p : kCopyOrder) {
        if (FbxCamera* camera = cameras_[p]) {
            FbxNode* node = camera->GetNode();
            camera->Destroy();
            if (node) node->Destroy();
        }
        cameras_[p] = nullptr;
    }
    SetCameraSwitcher(nullptr);
}

void FbxGlobalCameraSettings::RestoreDefaultSettings() {
    default_camera_ = kProducers[ePerspective].name;
    viewing_mode_ = 0;
    for (int i = 0; i < eProducerCount; i++)
        SetProducerDefaults(cameras_[i], kProducers[i].projection, kProducers[i].position, kProducers[i].up);
}

void FbxGlobalCameraSettings::SetProducerDefaults(FbxCamera* camera, int projection, const FbxVector4& position,
                                                  const FbxVector4& up) {
    if (!camera) return;
    camera->ResetProperties();
    ApplyProducerValues(camera, projection, position, up);
}

bool FbxGlobalCameraSettings::CopyProducerCamera(const char* name, const FbxCamera* source, bool keep_source_objects) {
    if (!name || !*name || !source) return false;
    FbxCamera* target = nullptr;
    for (EProducer p : kMatchOrder)
        if (!std::strcmp(name, kProducers[p].name)) {
            target = cameras_[p];
            if (!target) return false;
            break;
        }
    if (!target) return false;
    target->Copy(*source);
    if (!keep_source_objects) return true;
    FbxNode* from = source->GetNode();
    FbxNode* to = target->GetNode();
    if (!from || !to) return true;
    const int count = from->GetSrcObjectCount();
    for (int i = 0; i < count; i++) {
        FbxObject* o = from->GetSrcObject(i);
        if (o && o != source) to->ConnectSrcObject(o);
    }
    return true;
}

bool FbxGlobalCameraSettings::SetDefaultCamera(const char* name, FbxStatus* status) {
    if (status) status->Clear();
    if (!name || !*name) {
        if (status) status->SetCode(FbxStatus::eInvalidParameter);
        return false;
    }
    bool accepted = !std::strcmp(name, "Camera Switcher");
    for (const Producer& p : kProducers) accepted = accepted || !std::strcmp(name, p.name);
    if (!accepted)
        accepted = scene_.RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxNode::ClassId), name, 0) != nullptr;
    if (!accepted) {
        if (status) status->SetCode(FbxStatus::eFailure, "Unable to find specified camera");
        return false;
    }
    default_camera_ = name;
    return true;
}

void FbxGlobalCameraSettings::SetCameraSwitcher(FbxCameraSwitcher* switcher) {
    if (switcher == switcher_) return;
    if (FbxCameraSwitcher* previous = switcher_) {
        switcher_ = nullptr;
        if (FbxNode* node = previous->GetNode()) node->Destroy();
        previous->Destroy();
    }
    switcher_ = switcher;
    // From here on the settings own the switcher and its node: the scene
    // still lists them, but the manager must not destroy them on its own
    // (it would do so before the scene and leave the settings a dangling
    // switcher).
    if (FbxManager* manager = switcher ? switcher->GetFbxManager() : nullptr) {
        manager->UnregisterObject(switcher);
        if (FbxNode* node = switcher->GetNode()) manager->UnregisterObject(node);
    }
}

}  // namespace fbxsdk
