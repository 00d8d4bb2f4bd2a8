#include "fbxsdk/scene/fbxvideo.h"

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxVideo)

void FbxVideo::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    Width = FbxDeclareProperty(this, "Integer", "Width", 0, force);
    Height = FbxDeclareProperty(this, "Integer", "Height", 0, force);
    Path = FbxDeclareProperty(this, "KString", "Path", FbxString(""), force);
    PlaySpeed = FbxDeclareProperty(this, "Number", "PlaySpeed", 0.0, force);
    FreeRunning = FbxDeclareProperty(this, "Bool", "FreeRunning", false, force);
    Loop = FbxDeclareProperty(this, "Bool", "Loop", false, force);
    ImageSequence = FbxDeclareProperty(this, "Bool", "ImageSequence", false, force);
}

FbxObject& FbxVideo::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const FbxVideo& v = static_cast<const FbxVideo&>(object);
    file_ = v.file_;
    relative_ = v.relative_;
    use_mipmap_ = v.use_mipmap_;
    content_ = v.content_;
    return *this;
}

void FbxVideo::Reset() {
    file_ = "";
    relative_ = "";
    use_mipmap_ = false;
    content_.clear();
}

bool FbxVideo::SetFileName(const char* name) {
    if (!name || !*name) return false;
    file_ = name;
    Path.Set(FbxString(name));
    return true;
}

bool FbxVideo::SetRelativeFileName(const char* name) {
    if (!name || !*name) return false;
    relative_ = name;
    return true;
}

void FbxRegisterVideoClass(FbxManager& m) {
    m.RegisterFbxClass<FbxVideo>("FbxVideo", "Video", "Clip");
    FbxVideo::ClassId.SetObjectTypePrefix("Video::");
}

}  // namespace fbxsdk
