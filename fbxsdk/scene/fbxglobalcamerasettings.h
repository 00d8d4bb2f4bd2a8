#pragma once
// A scene's seven producer cameras (a perspective view and six orthographic
// views, each on a node of its own outside the node tree), its optional
// camera switcher, the camera it is viewed through by default and the
// default viewing mode.
#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxScene;
class FbxCamera;
class FbxCameraSwitcher;

class FbxGlobalCameraSettings {
public:
    enum EProducer { ePerspective, eFront, eBack, eLeft, eRight, eTop, eBottom, eProducerCount };

    explicit FbxGlobalCameraSettings(FbxScene& scene);
    ~FbxGlobalCameraSettings();
    FbxGlobalCameraSettings(const FbxGlobalCameraSettings&) = delete;
    // The default camera, the viewing mode and the producer cameras' values;
    // not the switcher.
    FbxGlobalCameraSettings& operator=(const FbxGlobalCameraSettings& other);

    void CreateProducerCameras();
    void DestroyProducerCameras();
    // The cameras back to their positions and views, "Producer Perspective"
    // the default camera, viewing mode 0.
    void RestoreDefaultSettings();
    static void SetProducerDefaults(FbxCamera* camera, int projection, const FbxVector4& position,
                                    const FbxVector4& up);

    // Copies a file's camera onto the producer camera of that name ("Producer
    // Perspective", ...); with keep_source_objects the file camera node's
    // other sources go to the producer node too. False for another name.
    bool CopyProducerCamera(const char* name, const FbxCamera* source, bool keep_source_objects);
    // A producer name, "Camera Switcher" or the name of a node of the scene;
    // status 3 for an empty name, 1 "Unable to find specified camera".
    bool SetDefaultCamera(const char* name, FbxStatus* status = nullptr);
    const char* GetDefaultCamera() const { return default_camera_.Buffer(); }
    void SetDefaultViewingMode(int mode) { viewing_mode_ = mode; }
    int GetDefaultViewingMode() const { return viewing_mode_; }

    // The switcher replaces (and destroys, with its node) the one held. The
    // settings own the switcher and its node from then on.
    void SetCameraSwitcher(FbxCameraSwitcher* switcher);
    FbxCameraSwitcher* GetCameraSwitcher() const { return switcher_; }

    FbxCamera* GetCameraProducer(EProducer which) const {
        return which >= 0 && which < eProducerCount ? cameras_[which] : nullptr;
    }
    FbxCamera* GetCameraProducerPerspective() const { return cameras_[ePerspective]; }
    FbxCamera* GetCameraProducerFront() const { return cameras_[eFront]; }
    FbxCamera* GetCameraProducerBack() const { return cameras_[eBack]; }
    FbxCamera* GetCameraProducerLeft() const { return cameras_[eLeft]; }
    FbxCamera* GetCameraProducerRight() const { return cameras_[eRight]; }
    FbxCamera* GetCameraProducerTop() const { return cameras_[eTop]; }
    FbxCamera* GetCameraProducerBottom() const { return cameras_[eBottom]; }

    static const char* ProducerName(EProducer which);

private:
    FbxScene& scene_;
    FbxString default_camera_;
    int viewing_mode_ = 0;
    FbxCamera* cameras_[eProducerCount] = {};
    FbxCameraSwitcher* switcher_ = nullptr;
};

}  // namespace fbxsdk
