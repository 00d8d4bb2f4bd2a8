#include "fbxsdk/scene/fbxvideo.h"

#include "fbxsdk/scene/fbxlight.h"
#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/scene/shading/fbxbindingtable.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

#include <cstring>

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxVideo)

void FbxVideo::Construct(const FbxObject* from) {
    FbxMediaClip::Construct(from);
    use_mipmap_ = 0;
    Reset();
}

void FbxVideo::ConstructProperties(bool force) {
    FbxMediaClip::ConstructProperties(force);
    ImageSequence = FbxDeclareProperty(this, "Bool", "ImageSequence", false, force);
    ImageSequenceOffset = FbxDeclareProperty(this, "Integer", "ImageSequenceOffset", 0, force);
    FrameRate = FbxDeclareProperty(this, "Number", "FrameRate", 0.0, force);
    LastFrame = FbxDeclareProperty(this, "Integer", "LastFrame", 0, force);
    Width = FbxDeclareProperty(this, "Integer", "Width", 0, force);
    Height = FbxDeclareProperty(this, "Integer", "Height", 0, force);
    StartFrame = FbxDeclareProperty(this, "Integer", "StartFrame", 0, force);
    StopFrame = FbxDeclareProperty(this, "Integer", "StopFrame", 0, force);
    InterlaceMode = FbxDeclareEnum(this, "InterlaceMode", eNone, force,
                                   {"None", "Fields", "HalfEven", "HalfOdd", "FullEven", "FullOdd"});
    // As the access mode's: appended on every run.
    for (const char* value : {"None", "Fields", "HalfEven", "HalfOdd", "FullEven", "FullOdd"})
        InterlaceMode.AddEnumValue(value);
}

FbxObject& FbxVideo::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxMediaClip::Copy(object);
    use_mipmap_ = static_cast<const FbxVideo&>(object).use_mipmap_;
    return *this;
}

void FbxVideo::Reset() {
    FbxMediaClip::Reset();
    use_mipmap_ = 0;
}

FbxFileTexture* FbxVideo::FirstTexture() const {
    return static_cast<FbxFileTexture*>(RootProperty.GetDstObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId), 0));
}

bool FbxVideo::SetFileName(const char* name) {
    if (FbxMediaClip::SetFileName(name))
        if (FbxFileTexture* texture = FirstTexture()) texture->SetFileName(name);
    return true;
}

bool FbxVideo::SetRelativeFileName(const char* name) {
    if (FbxMediaClip::SetRelativeFileName(name))
        if (FbxFileTexture* texture = FirstTexture()) texture->SetRelativeFileName(RelPath.Get().Buffer());
    return true;
}

bool FbxVideo::ConnectNotify(const FbxConnectEvent& event) {
    if (event.GetType() == FbxConnectEvent::eConnected && event.GetSrc() == RootProperty) {
        const FbxProperty dst = event.GetDst();
        FbxObject* object = event.GetDstObject();
        const bool to_root = object && dst == object->RootProperty;
        if (FbxFileTexture* texture = to_root ? FbxCast<FbxFileTexture>(object) : nullptr) {
            texture->SetFileName(Path.Get().Buffer());
            texture->SetRelativeFileName(RelPath.Get().Buffer());
            texture->SetMediaName(GetName());
        }
        if (FbxLight* light = to_root ? FbxCast<FbxLight>(object) : nullptr) light->FileName.Set(Path.Get());
        FbxBindingTable* table = FbxCast<FbxBindingTable>(object);
        if (table && dst.IsValid() && std::strcmp(dst.GetName().Buffer(), "DescAbsoluteURL") == 0) {
            table->DescAbsoluteURL.Set(Path.Get());
            table->DescRelativeURL.Set(RelPath.Get());
        }
    }
    return FbxMediaClip::ConnectNotify(event);
}

void FbxRegisterVideoClass(FbxManager& m) {
    m.RegisterFbxClass<FbxVideo>("FbxVideo", "Video", "Clip");
    FbxVideo::ClassId.SetObjectTypePrefix("Video::");
}

}  // namespace fbxsdk
