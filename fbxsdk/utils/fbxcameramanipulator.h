#pragma once
// Interactive control of one camera of a scene. Setting the "Camera"
// property to a camera (which replaces the camera held before) records the
// camera's placement, turns it towards its target and records the initial
// view; with "Restore" set, the camera held so far gets its placement back
// when another is set or the manipulator is destroyed. Animated cameras are
// refused.
// The manipulator itself is never written to a file.
#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxCamera;
class FbxNode;

class FbxCameraManipulator : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxCameraManipulator, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;
    bool ConnectNotify(const FbxConnectEvent& event) override;
    // Setting "Camera" puts the camera held so far back (with "Restore"),
    // then takes the new one's placement, aims it and starts a new view.
    bool PropertyNotify(EPropertyNotifyType type, FbxProperty& property) override;

    FbxCamera* GetCamera() const;
    FbxNode* GetCameraNode() const;
    FbxVector4 GetCameraPosition() const;
    FbxVector4 GetCameraRotation() const;
    // The look-at node's translation, else the camera's interest position.
    FbxVector4 GetTargetPosition() const;
    FbxVector4 GetUpTargetPosition() const;
    // The camera node's rotation followed by its post-rotation.
    FbxAMatrix GetCameraRotationMatrix() const;
    // The setters write the property and, when it is animated, the values
    // of its curve node's channels; the result is that of the last channel
    // write (false without a curve node or without the node).
    bool SetCameraPosition(const FbxVector4& position);
    bool SetCameraRotation(const FbxVector4& rotation);
    bool SetTargetPosition(const FbxVector4& position);
    void SetCameraRotationMatrix(const FbxAMatrix& rotation);
    // Turns the camera's first axis towards its target, its second to its
    // up vector.
    void LookAtTarget();
    // Records the current view as the initial one.
    void Reset();

    double GetInitialOrthoZoom() const { return initial_ortho_zoom_; }
    const FbxVector4& GetInitialCameraPosition() const { return initial_position_; }
    const FbxVector4& GetInitialTargetPosition() const { return initial_target_; }
    const FbxVector4& GetInitialUpTargetPosition() const { return initial_up_target_; }
    const FbxAMatrix& GetInitialRotationMatrix() const { return initial_rotation_; }

    FbxProperty Camera;
    FbxPropertyT<float> ViewportWidth, ViewportHeight;
    FbxPropertyBool Smooth;
    FbxPropertyDouble SmoothSpeed;
    FbxPropertyBool InvertX, InvertY, Restore;

private:
    FbxNode* GetLookAtNode() const;
    FbxNode* GetUpTargetNode() const;
    void SavePlacement();
    void RestorePlacement();

    double initial_ortho_zoom_ = 0.0;
    FbxVector4 initial_position_, initial_target_, initial_up_target_;
    FbxAMatrix initial_rotation_;
    FbxVector4 saved_position_, saved_rotation_, saved_target_;
};

}  // namespace fbxsdk
