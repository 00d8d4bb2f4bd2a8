// Bones and markers: the skeleton's kind with its colour rule, and the
// marker kinds with the values only some of them carry.
#include "fbxsdk/scene/fbxnode.h"

#include <cstring>

namespace fbxsdk {

void FbxSkeleton::SetSkeletonType(EType type) {
    type_ = type;
    type_set_ = true;
    Color.ModifyFlag(FbxPropertyFlags::eNotSavable, type != eLimb && type != eLimbNode);
}

void FbxSkeleton::Reset(bool reset_properties) {
    type_ = eRoot;
    limb_length_set_ = size_set_ = color_set_ = type_set_ = false;
    if (!reset_properties) return;
    Color.Set(FbxDouble3(0.8, 0.8, 0.8));
    Color.ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    Size.Set(GetSizeDefault());
    LimbLength.Set(GetLimbLengthDefault());
}

bool FbxSkeleton::SetLimbNodeColor(const FbxColor& color) {
    if (type_ != eLimb && type_ != eLimbNode) return false;
    Color.Set(FbxDouble3(color.mRed, color.mGreen, color.mBlue));
    color_set_ = true;
    return true;
}

FbxColor FbxSkeleton::GetLimbNodeColor() const {
    const FbxDouble3 c = Color.Get();
    return FbxColor(c[0], c[1], c[2], 1.0);
}

FbxObject& FbxSkeleton::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    const FbxSkeleton& from = static_cast<const FbxSkeleton&>(object);
    Reset(true);
    FbxNodeAttribute::Copy(object);
    SetSkeletonType(from.type_);
    if (from.type_ == eLimb) LimbLength.Set(from.LimbLength.Get());
    if (from.type_ == eLimb || from.type_ == eLimbNode) SetLimbNodeColor(from.GetLimbNodeColor());
    limb_length_set_ = from.limb_length_set_;
    size_set_ = from.size_set_;
    color_set_ = from.color_set_;
    return *this;
}

namespace {

const char* const kIKValues[] = {"IK Reach Translation", "IK Reach Rotation", "IK Pull", "IK Pull Hips"};
// The reach values have data types of their own; the pulls are numbers.
const char* IKType(const char* name) { return std::strncmp(name, "IK Reach", 8) == 0 ? name : "Number"; }

void DropProperty(FbxObject& o, const char* name) {
    FbxProperty p = o.FindProperty(name);
    if (p.IsValid()) p.Destroy();
}

void AddValue(FbxObject& o, const char* name, const char* type) {
    if (o.FindProperty(name).IsValid()) return;
    FbxProperty p = FbxProperty::Create(&o, FbxGetDataTypeFromName(type), name);
    if (!p.IsValid()) return;
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    p.Set(0.0);
}

}  // namespace

const char* FbxMarker::GetTypeName() const {
    switch (marker_type_) {
    case eOptical: return "OpticalMarker";
    case eEffectorFK: return "FKEffector";
    case eEffectorIK: return "IKEffector";
    default: return "Marker";
    }
}

void FbxMarker::SetType(EType type) {
    if (type == marker_type_) return;
    if (marker_type_ == eOptical) DropProperty(*this, "Occlusion");
    if (marker_type_ == eEffectorIK)
        for (const char* name : kIKValues) DropProperty(*this, name);
    if (type == eOptical) AddValue(*this, "Occlusion", "Occlusion");
    if (type == eEffectorIK)
        for (const char* name : kIKValues) AddValue(*this, name, IKType(name));
    marker_type_ = type;
}

double FbxMarker::IKValue(const char* name) const {
    const FbxProperty p = FindProperty(name);
    return marker_type_ == eEffectorIK && p.IsValid() ? p.Get<double>() : 0.0;
}

void FbxMarker::SetIKValue(const char* name, double value) {
    if (marker_type_ != eEffectorIK) return;
    AddValue(*this, name, IKType(name));
    FbxProperty p = FindProperty(name);
    if (p.IsValid()) p.Set(value);
}

double FbxMarker::GetIKReachTranslation() const { return IKValue(kIKValues[0]); }
double FbxMarker::GetIKReachRotation() const { return IKValue(kIKValues[1]); }
void FbxMarker::SetDefaultIKReachTranslation(double value) { SetIKValue(kIKValues[0], value); }
void FbxMarker::SetDefaultIKReachRotation(double value) { SetIKValue(kIKValues[1], value); }
void FbxMarker::SetIKReachTranslation(double value) {
    if (marker_type_ == eEffectorIK && FindProperty(kIKValues[0]).IsValid()) SetIKValue(kIKValues[0], value);
}
void FbxMarker::SetIKReachRotation(double value) {
    if (marker_type_ == eEffectorIK && FindProperty(kIKValues[1]).IsValid()) SetIKValue(kIKValues[1], value);
}
void FbxMarker::SetIKPull(double value) {
    if (marker_type_ == eEffectorIK && FindProperty(kIKValues[2]).IsValid()) SetIKValue(kIKValues[2], value);
}
void FbxMarker::SetIKPullHips(double value) {
    if (marker_type_ == eEffectorIK && FindProperty(kIKValues[3]).IsValid()) SetIKValue(kIKValues[3], value);
}
void FbxMarker::SetDefaultIKPull(double value) { SetIKValue(kIKValues[2], value); }
void FbxMarker::SetDefaultIKPullHips(double value) { SetIKValue(kIKValues[3], value); }

FbxObject& FbxMarker::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxNodeAttribute::Copy(object);
    marker_type_ = static_cast<const FbxMarker&>(object).marker_type_;
    return *this;
}

}  // namespace fbxsdk
