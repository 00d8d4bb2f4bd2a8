#pragma once
// Smaller node attributes and objects: the stereo camera rig, the camera
// switcher, the node driven by a cache file, and the generic node that
// carries only user properties.
#include <string>
#include <vector>

#include "fbxsdk/scene/fbxcamera.h"

namespace fbxsdk {

class FbxCache;

class FbxCameraStereo : public FbxCamera {
    FBXSDK_OBJECT_DECLARE(FbxCameraStereo, FbxCamera)
public:
    enum EStereoType { eNone, eConverged, eOffAxis, eParallel };
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eCameraStereo; }
    void ConstructProperties(bool force_set) override;
    FbxStringList GetTypeFlags() const override {
        FbxStringList flags;
        flags.Add("CameraStereo");
        return flags;
    }
    // The rig's cameras (null for none or an object that is no camera).
    FbxCamera* GetLeftCamera() const;
    FbxCamera* GetRightCamera() const;
    bool SetLeftCamera(FbxCamera* camera);
    bool SetRightCamera(FbxCamera* camera);
    // Every property back to its class default.
    void ResetStereo() { ResetProperties(); }

    FbxPropertyEnum Stereo;
    FbxPropertyDouble InteraxialSeparation, ZeroParallax, ToeInAdjust, FilmOffsetRightCam, FilmOffsetLeftCam;
    FbxProperty RightCamera, LeftCamera;
    FbxPropertyString PrecompFileName, RelativePrecompFileName;
};

class FbxCameraSwitcher : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxCameraSwitcher, FbxNodeAttribute)
public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eCameraSwitcher; }
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;
    // The properties and the camera names of a switcher.
    FbxObject& Copy(const FbxObject& object) override;

    // The index of the camera shown ("CameraIndex").
    int GetCameraIndex() const { return CameraIndex.Get(); }
    int GetDefaultCameraIndex() const { return GetCameraIndex(); }
    bool SetDefaultCameraIndex(int index) { return CameraIndex.Set(index); }
    // The names the index refers to (the index of the name added).
    int AddCameraName(const char* name);
    int GetCameraNameCount() const { return (int)names_.size(); }
    const char* GetCameraName(int i) const {
        return i >= 0 && i < GetCameraNameCount() ? names_[(size_t)i].c_str() : nullptr;
    }
    void ClearCameraNames() { std::vector<std::string>().swap(names_); }

    FbxPropertyInt CameraIndex;

private:
    std::vector<std::string> names_;
};

class FbxCachedEffect : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxCachedEffect, FbxNodeAttribute)
public:
    enum ECategory { eParticles, eFluids, eHair, eGeneric };
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eCachedEffect; }
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    // "CachedEffect" and "Cached_Effect" for an object that files keep,
    // "Null" otherwise.
    const char* GetTypeName() const override;
    FbxStringList GetTypeFlags() const override;

    FbxCache* GetCache() const;
    int GetCategory() const { return Category.Get(); }
    // Writes the category; a cache given replaces the linked ones.
    bool SetCache(FbxCache* cache, int category = eGeneric);
    // Disconnects every linked cache.
    void RemoveCaches();

    FbxPropertyEnum Category;
};

class FbxGenericNode : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxGenericNode, FbxObject)
public:
    FbxStringList GetTypeFlags() const override {
        FbxStringList flags;
        flags.Add("GenericNode");
        return flags;
    }
};

void FbxRegisterCameraStereoClasses(FbxManager& manager);

}  // namespace fbxsdk
