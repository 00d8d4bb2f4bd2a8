#pragma once
// A video clip: the movie or image sequence that file textures, lights and
// shading binding tables show, as FBX files keep it ("Video" objects). The
// clip keeps the objects that use it pointing at its file.
#include "fbxsdk/scene/fbxmediaclip.h"

namespace fbxsdk {

class FbxVideo : public FbxMediaClip {
    FBXSDK_OBJECT_DECLARE(FbxVideo, FbxMediaClip)
public:
    enum EInterlaceMode { eNone, eFields, eHalfEven, eHalfOdd, eFullEven, eFullOdd };
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    // Clears the clip's original format and name and the mip-map flag.
    void Reset() override;
    // Set the clip's file (absolute) or its name relative to the FBX file,
    // and the same on the first file texture showing the clip. A null or
    // empty name changes nothing; both answer true in every case.
    bool SetFileName(const char* name) override;
    bool SetRelativeFileName(const char* name) override;
    // A texture, light or binding table the clip is connected to takes the
    // clip's file.
    bool ConnectNotify(const FbxConnectEvent& event) override;
    bool GetImageSequence() const { return ImageSequence.Get(); }
    void SetUseMipMap(int use) { use_mipmap_ = use; }
    int GetUseMipMap() const { return use_mipmap_; }

    FbxPropertyBool ImageSequence;
    FbxPropertyInt ImageSequenceOffset;
    FbxPropertyDouble FrameRate;
    FbxPropertyInt LastFrame, Width, Height, StartFrame, StopFrame;
    FbxPropertyEnum InterlaceMode;

private:
    class FbxFileTexture* FirstTexture() const;
    int use_mipmap_ = 0;
};

// Registers the class with a manager (its file record type "Video", its
// objects named "Video::...").
void FbxRegisterVideoClass(FbxManager& manager);

}  // namespace fbxsdk
