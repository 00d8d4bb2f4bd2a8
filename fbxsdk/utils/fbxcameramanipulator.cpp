#include "fbxsdk/utils/fbxcameramanipulator.h"

#include <cmath>

#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/fbxcamera.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxCameraManipulator)

namespace {
FbxAnimCurveNode* CurveNodeOf(const FbxProperty& p) {
    return p.IsValid()
               ? FbxCast<FbxAnimCurveNode>(p.GetSrcObject(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId), 0))
               : nullptr;
}

bool IsAnimated(const FbxProperty& p) {
    const FbxAnimCurveNode* n = CurveNodeOf(p);
    return n && n->IsAnimated(true);
}

FbxVector4 ReadVector(const FbxProperty& p) {
    if (!p.IsValid()) return FbxVector4();
    const FbxDouble3 d = p.Get<FbxDouble3>();
    return FbxVector4(d[0], d[1], d[2], 1.0);
}

// Writes x, y, z into the property and into the channels of its curve
// node; the result is that of the last channel write.
bool WriteVector(FbxProperty p, const FbxVector4& v) {
    p.Set(FbxDouble3(v[0], v[1], v[2]), false);
    FbxAnimCurveNode* n = CurveNodeOf(p);
    if (!n) return false;
    bool ok = false;
    for (unsigned i = 0; i < 3; i++) ok = n->SetChannelValue(i, v[i]);
    return ok;
}

FbxVector4 Cross(const FbxVector4& a, const FbxVector4& b) {
    return FbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0);
}

FbxVector4 Normalized(const FbxVector4& v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    if (l == 0.0) return FbxVector4(0, 0, 0, 0);
    return FbxVector4(v[0] / l, v[1] / l, v[2] / l, v[3] / l);
}

FbxAMatrix RotationOf(const FbxVector4& euler) {
    FbxAMatrix m;
    m.SetR(euler);
    return m;
}

// A camera whose roll, node or any ancestor node moves cannot be
// controlled.
bool IsAnimatedCamera(const FbxCamera* camera) {
    if (IsAnimated(camera->FindProperty("Roll"))) return true;
    for (const FbxNode* n = camera->GetNode(0); n; n = n->GetParent())
        if (IsAnimated(n->LclTranslation) || IsAnimated(n->LclRotation) || IsAnimated(n->LclScaling)) return true;
    return false;
}
}  // namespace

void FbxCameraManipulator::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // Interactive state only: never stored.
    SetObjectFlags(eSavable, false);
    Reset();
}

void FbxCameraManipulator::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    Camera = FbxDeclareReference(this, "Camera", force);
    ViewportWidth = FbxDeclareProperty(this, "Float", "ViewportWidth", 0.0f, force);
    ViewportHeight = FbxDeclareProperty(this, "Float", "ViewportHeight", 0.0f, force);
    Smooth = FbxDeclareProperty(this, "Bool", "Smooth", true, force);
    SmoothSpeed = FbxDeclareProperty(this, "Number", "SmoothSpeed", 10.0, force);
    InvertX = FbxDeclareProperty(this, "Bool", "InvertX", false, force);
    InvertY = FbxDeclareProperty(this, "Bool", "InvertY", false, force);
    Restore = FbxDeclareProperty(this, "Bool", "Restore", false, force);
}

void FbxCameraManipulator::Destruct(bool recursive) {
    if (Restore.Get()) RestorePlacement();
    FbxObject::Destruct(recursive);
}

FbxCamera* FbxCameraManipulator::GetCamera() const {
    if (!Camera.IsValid()) return nullptr;
    Camera.NotifyGet();
    return FbxCast<FbxCamera>(Camera.GetSrcObject(0));
}

FbxNode* FbxCameraManipulator::GetCameraNode() const {
    const FbxCamera* c = GetCamera();
    return c ? c->GetNode(0) : nullptr;
}

FbxNode* FbxCameraManipulator::GetLookAtNode() const {
    const FbxNode* n = GetCameraNode();
    return n ? FbxCast<FbxNode>(n->LookAtProperty.GetSrcObject(0)) : nullptr;
}

FbxNode* FbxCameraManipulator::GetUpTargetNode() const {
    const FbxNode* n = GetCameraNode();
    return n ? FbxCast<FbxNode>(n->UpVectorProperty.GetSrcObject(0)) : nullptr;
}

FbxVector4 FbxCameraManipulator::GetCameraPosition() const {
    const FbxNode* n = GetCameraNode();
    return n ? ReadVector(n->LclTranslation) : FbxVector4();
}

FbxVector4 FbxCameraManipulator::GetCameraRotation() const {
    const FbxNode* n = GetCameraNode();
    return n ? ReadVector(n->LclRotation) : FbxVector4();
}

FbxVector4 FbxCameraManipulator::GetTargetPosition() const {
    if (const FbxNode* target = GetLookAtNode()) return ReadVector(target->LclTranslation);
    if (const FbxCamera* c = GetCamera()) return ReadVector(c->FindProperty("InterestPosition"));
    return FbxVector4();
}

FbxVector4 FbxCameraManipulator::GetUpTargetPosition() const {
    const FbxNode* up = GetUpTargetNode();
    return up ? ReadVector(up->LclTranslation) : FbxVector4();
}

FbxAMatrix FbxCameraManipulator::GetCameraRotationMatrix() const {
    FbxAMatrix m = RotationOf(GetCameraRotation());
    if (const FbxNode* n = GetCameraNode()) m.MultiplyLeftInPlace(RotationOf(ReadVector(n->PostRotation)));
    return m;
}

bool FbxCameraManipulator::SetCameraPosition(const FbxVector4& position) {
    FbxNode* n = GetCameraNode();
    return n && WriteVector(n->LclTranslation, position);
}

bool FbxCameraManipulator::SetCameraRotation(const FbxVector4& rotation) {
    FbxNode* n = GetCameraNode();
    return n && WriteVector(n->LclRotation, rotation);
}

bool FbxCameraManipulator::SetTargetPosition(const FbxVector4& position) {
    if (FbxNode* target = GetLookAtNode()) return WriteVector(target->LclTranslation, position);
    FbxCamera* c = GetCamera();
    if (!c) return false;
    FbxProperty interest = c->FindProperty("InterestPosition");
    return interest.IsValid() && interest.Set(FbxDouble3(position[0], position[1], position[2]), false);
}

void FbxCameraManipulator::SetCameraRotationMatrix(const FbxAMatrix& rotation) {
    FbxAMatrix m = rotation;
    if (const FbxNode* n = GetCameraNode()) m = RotationOf(ReadVector(n->PostRotation)).Inverse() * m;
    SetCameraRotation(m.GetR());
}

void FbxCameraManipulator::LookAtTarget() {
    const FbxCamera* c = GetCamera();
    if (!c) return;
    const FbxVector4 p = GetCameraPosition(), t = GetTargetPosition();
    const FbxVector4 up = ReadVector(c->FindProperty("UpVector"));
    FbxVector4 d(p[0] - t[0], p[1] - t[1], p[2] - t[2], p[3] - t[3]);
    bool degenerate = true;
    for (int i = 0; i < 4; i++)
        if (std::fabs(d[i]) > 1e-6) degenerate = false;
    if (degenerate)
        d[0] = 1.0;
    else
        d = Normalized(d);
    const FbxVector4 side = Normalized(Cross(d, up));
    const FbxVector4 v = Normalized(Cross(side, d));
    FbxAMatrix m;
    m.SetRow(0, d);
    m.SetRow(1, v);
    m.SetRow(2, side);
    SetCameraRotationMatrix(m);
}

void FbxCameraManipulator::Reset() {
    const FbxCamera* c = GetCamera();
    initial_ortho_zoom_ = c ? c->FindProperty("OrthoZoom").Get<double>() : 0.0;
    initial_position_ = GetCameraPosition();
    initial_target_ = GetTargetPosition();
    initial_up_target_ = GetUpTargetPosition();
    initial_rotation_ = GetCameraRotationMatrix();
}

void FbxCameraManipulator::SavePlacement() {
    saved_position_ = GetCameraPosition();
    saved_rotation_ = GetCameraRotation();
    saved_target_ = GetTargetPosition();
}

void FbxCameraManipulator::RestorePlacement() {
    if (!GetCamera()) return;
    SetCameraPosition(saved_position_);
    SetCameraRotation(saved_rotation_);
    SetTargetPosition(saved_target_);
}

bool FbxCameraManipulator::ConnectNotify(const FbxConnectEvent& event) {
    // Animated cameras are refused: the manipulator would fight their keys.
    if (event.GetDst() == Camera && event.GetType() == FbxConnectEvent::eConnectRequest) {
        const FbxCamera* incoming = FbxCast<FbxCamera>(event.GetSrcObject());
        if (incoming && IsAnimatedCamera(incoming)) return false;
    }
    return FbxObject::ConnectNotify(event);
}

bool FbxCameraManipulator::PropertyNotify(EPropertyNotifyType type, FbxProperty& property) {
    if (property == Camera) {
        if (type == ePropertySetRequest) {
            // The camera held so far goes back where it was.
            if (Restore.Get()) RestorePlacement();
        } else if (type == ePropertySet) {
            SavePlacement();
            LookAtTarget();
            Reset();
        }
    }
    return FbxObject::PropertyNotify(type, property);
}

}  // namespace fbxsdk
