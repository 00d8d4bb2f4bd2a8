// The node's typed attribute getters and its grouped three-value settings.
#include <array>

#include "fbxsdk/scene/fbxcamerastereo.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/geometry/fbxsubdiv.h"

namespace fbxsdk {

namespace {
template <class T> T* DefaultOfType(const FbxNode* node, FbxNodeAttribute::EType type) {
    FbxNodeAttribute* a = node->GetNodeAttribute();
    return a && a->GetAttributeType() == type ? FbxCast<T>(a) : nullptr;
}

// The geometry when it is of the type, else the first attribute of the
// type in attribute order.
template <class T> T* GeometryOfType(const FbxNode* node, FbxNodeAttribute::EType type) {
    FbxGeometry* g = node->GetGeometry();
    FbxNodeAttribute* found = g && g->GetAttributeType() == type ? g : nullptr;
    for (int i = 0; !found && i < node->GetNodeAttributeCount(); i++) {
        FbxNodeAttribute* a = node->GetNodeAttributeByIndex(i);
        if (a && a->GetAttributeType() == type) found = a;
    }
    return FbxCast<T>(found);
}

}  // namespace

FbxGeometry* FbxNode::GetGeometry() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    if (!a) return nullptr;
    switch (a->GetAttributeType()) {
    case FbxNodeAttribute::eMesh:
    case FbxNodeAttribute::eNurbs:
    case FbxNodeAttribute::ePatch:
    case FbxNodeAttribute::eNurbsCurve:
    case FbxNodeAttribute::eTrimNurbsSurface:
    case FbxNodeAttribute::eBoundary:
    case FbxNodeAttribute::eNurbsSurface:
    case FbxNodeAttribute::eSubDiv:
    case FbxNodeAttribute::eLine: return FbxCast<FbxGeometry>(a);
    default: return nullptr;
    }
}

FbxMesh* FbxNode::GetMesh() const { return GeometryOfType<FbxMesh>(this, FbxNodeAttribute::eMesh); }
FbxSubDiv* FbxNode::GetSubdiv() const { return GeometryOfType<FbxSubDiv>(this, FbxNodeAttribute::eSubDiv); }
FbxCameraStereo* FbxNode::GetCameraStereo() const {
    return DefaultOfType<FbxCameraStereo>(this, FbxNodeAttribute::eCameraStereo);
}
FbxCameraSwitcher* FbxNode::GetCameraSwitcher() const {
    return DefaultOfType<FbxCameraSwitcher>(this, FbxNodeAttribute::eCameraSwitcher);
}

namespace {
// The X, Y and Z properties of a group.
std::array<const FbxPropertyDouble*, 3> GroupProperties(const FbxNode& n, FbxNode::EThreeValueGroup group) {
    switch (group) {
    case FbxNode::eRotationStiffness: return {&n.RotationStiffnessX, &n.RotationStiffnessY, &n.RotationStiffnessZ};
    case FbxNode::eMinDampRange: return {&n.MinDampRangeX, &n.MinDampRangeY, &n.MinDampRangeZ};
    case FbxNode::eMaxDampRange: return {&n.MaxDampRangeX, &n.MaxDampRangeY, &n.MaxDampRangeZ};
    case FbxNode::eMinDampStrength: return {&n.MinDampStrengthX, &n.MinDampStrengthY, &n.MinDampStrengthZ};
    case FbxNode::eMaxDampStrength: return {&n.MaxDampStrengthX, &n.MaxDampStrengthY, &n.MaxDampStrengthZ};
    case FbxNode::ePreferedAngle: break;
    }
    return {&n.PreferedAngleX, &n.PreferedAngleY, &n.PreferedAngleZ};
}
}  // namespace

FbxVector4 FbxNode::GetThreeValueGroup(EThreeValueGroup group) const {
    const auto p = GroupProperties(*this, group);
    return FbxVector4(p[0]->Get(), p[1]->Get(), p[2]->Get(), 0);
}

void FbxNode::SetThreeValueGroup(EThreeValueGroup group, const FbxVector4& v) {
    const auto p = GroupProperties(*this, group);
    for (int i = 0; i < 3; i++) const_cast<FbxPropertyDouble*>(p[(size_t)i])->Set(v[i]);
}

}  // namespace fbxsdk
