#pragma once
// A media clip: the image or movie file that file textures show, as FBX
// files keep it ("Video" objects), with the bytes of the file when it was
// embedded in the FBX file it came from.
#include <cstdint>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxVideo : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxVideo, FbxObject)
public:
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    void Reset();
    // The clip's file (absolute) and its name relative to the FBX file;
    // false, keeping the previous name, for a null or empty one.
    bool SetFileName(const char* name);
    const char* GetFileName() const { return file_.Buffer(); }
    bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const { return relative_.Buffer(); }
    void ImageTextureSetMipMap(bool on) { use_mipmap_ = on; }
    bool ImageTextureGetMipMap() const { return use_mipmap_; }
    // The file's bytes as an FBX file embedded them; empty when it did not.
    void SetContent(std::vector<uint8_t> bytes) { content_ = std::move(bytes); }
    const std::vector<uint8_t>& GetContent() const { return content_; }

    FbxPropertyInt Width, Height;
    FbxPropertyString Path;
    FbxPropertyDouble PlaySpeed;
    FbxPropertyBool FreeRunning, Loop, ImageSequence;

private:
    FbxString file_, relative_;
    bool use_mipmap_ = false;
    std::vector<uint8_t> content_;
};

// Registers the class with a manager (its file record type "Video", its
// objects named "Video::...").
void FbxRegisterVideoClass(FbxManager& manager);

}  // namespace fbxsdk
