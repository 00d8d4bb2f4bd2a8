#include "fbxsdk/scene/fbxcamerastereo.h"

#include "fbxsdk/scene/cache/fbxcache.h"
#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxCameraStereo)
FBXSDK_OBJECT_IMPLEMENT(FbxCameraSwitcher)
FBXSDK_OBJECT_IMPLEMENT(FbxCachedEffect)
FBXSDK_OBJECT_IMPLEMENT(FbxGenericNode)

void FbxCameraStereo::ConstructProperties(bool force) {
    FbxCamera::ConstructProperties(force);
    Stereo = FbxDeclareEnum(this, "Stereo", 0, force, {"None", "Converged", "Off-axis", "Parallel"});
    const int animatable = FbxPropertyFlags::eAnimatable;
    InteraxialSeparation = FbxDeclareProperty(this, "Number", "InteraxialSeparation", 0.0, force, animatable);
    ZeroParallax = FbxDeclareProperty(this, "Number", "ZeroParallax", 0.0, force, animatable);
    ToeInAdjust = FbxDeclareProperty(this, "Number", "ToeInAdjust", 0.0, force, animatable);
    FilmOffsetRightCam = FbxDeclareProperty(this, "Number", "FilmOffsetRightCam", 0.0, force, animatable);
    FilmOffsetLeftCam = FbxDeclareProperty(this, "Number", "FilmOffsetLeftCam", 0.0, force, animatable);
    RightCamera = FbxDeclareReference(this, "RightCamera", force);
    LeftCamera = FbxDeclareReference(this, "LeftCamera", force);
    const FbxString empty;
    PrecompFileName = FbxDeclareProperty(this, "KString", "PrecompFileName", empty, force);
    RelativePrecompFileName = FbxDeclareProperty(this, "KString", "RelativePrecompFileName", empty, force);
}

namespace {
FbxCamera* LinkedCamera(const FbxProperty& link) {
    link.NotifyGet();
    return FbxCast<FbxCamera>(link.GetSrcObject(0));
}
bool LinkCamera(FbxProperty& link, FbxCamera* camera) {
    if (!link.NotifySetRequest()) return false;
    link.DisconnectAllSrcObject();
    if (!camera || !link.ConnectSrcObject(camera)) return false;
    link.NotifySet();
    return true;
}
}  // namespace

FbxCamera* FbxCameraStereo::GetLeftCamera() const { return LinkedCamera(LeftCamera); }
FbxCamera* FbxCameraStereo::GetRightCamera() const { return LinkedCamera(RightCamera); }
bool FbxCameraStereo::SetLeftCamera(FbxCamera* camera) { return LinkCamera(LeftCamera, camera); }
bool FbxCameraStereo::SetRightCamera(FbxCamera* camera) { return LinkCamera(RightCamera, camera); }

void FbxCameraSwitcher::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    CameraIndex = FbxDeclareProperty(this, "Integer", "Camera Index", 1, force, FbxPropertyFlags::eAnimatable);
}

void FbxCameraSwitcher::Destruct(bool recursive) {
    ClearCameraNames();
    FbxNodeAttribute::Destruct(recursive);
}

FbxObject& FbxCameraSwitcher::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    ClearCameraNames();
    FbxNodeAttribute::Copy(object);
    names_ = static_cast<const FbxCameraSwitcher&>(object).names_;
    return *this;
}

int FbxCameraSwitcher::AddCameraName(const char* name) {
    names_.emplace_back(name ? name : "");
    return GetCameraNameCount() - 1;
}

void FbxCachedEffect::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    Category = FbxDeclareEnum(this, "Category", eGeneric, force, {});
}

FbxObject& FbxCachedEffect::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxNodeAttribute::Copy(object);
    const auto& source = static_cast<const FbxCachedEffect&>(object);
    SetCache(source.GetCache(), source.GetCategory());
    return *this;
}

const char* FbxCachedEffect::GetTypeName() const {
    return GetObjectFlags(FbxObject::eSavable) ? "CachedEffect" : "Null";
}

FbxStringList FbxCachedEffect::GetTypeFlags() const {
    FbxStringList flags;
    flags.Add(GetObjectFlags(FbxObject::eSavable) ? "Cached_Effect" : "Null");
    return flags;
}

FbxCache* FbxCachedEffect::GetCache() const { return GetSrcObject<FbxCache>(0); }

void FbxCachedEffect::RemoveCaches() {
    while (FbxCache* linked = GetSrcObject<FbxCache>(0))
        if (!DisconnectSrcObject(linked)) break;
}

bool FbxCachedEffect::SetCache(FbxCache* cache, int category) {
    const bool written = Category.Set(category);
    if (!cache) return written;
    if (GetSrcObjectCount<FbxCache>() > 0) RemoveCaches();
    return ConnectSrcObject(cache);
}

void FbxRegisterCameraStereoClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxCameraStereo>("FbxCameraStereo", "NodeAttribute", "CameraStereo");
    m.RegisterFbxClass<FbxCameraSwitcher>("FbxCameraSwitcher", "NodeAttribute", "CameraSwitcher");
    m.RegisterFbxClass<FbxCachedEffect>("FbxCachedEffect", nullptr, nullptr);
    m.RegisterFbxClass<FbxGenericNode>("FbxGenericNode", "GenericNode", "GenericNode");
    FbxGenericNode::ClassId.SetObjectTypePrefix("");
}

}  // namespace fbxsdk
