// The names a geometry's shapes carry while a take of a legacy file is
// written or read: those files name a mesh's shape curves after the shape
// with " (Shape)" appended, and the shapes of other geometry by number.
#include <cstdio>

#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"

namespace fbxsdk {

void FbxGeometry::ClearShapeNames() {
    shape_names_.clear();
    legacy_shape_names_.clear();
    suffixed_shape_names_.clear();
}

void FbxGeometry::PrepareShapeNames(const FbxString& take_name) {
    if (!GetNode(0)) return;
    for (int i = 0; i < GetShapeCount(); i++) PrepareShapeName(take_name, i);
}

void FbxGeometry::RestoreShapeNames(const FbxString& take_name) {
    if (!GetNode(0)) return;
    for (int i = 0; i < GetShapeCount(); i++) RestoreShapeName(take_name, i);
}

void FbxGeometry::MergeLegacyShapeCurves(FbxAnimLayer* layer) {
    if (!GetNode(0)) return;
    for (int i = 0; i < GetShapeCount(); i++) MergeLegacyShapeCurve(layer, i);
}

// The geometry's property named after the shape; else the deform percent
// of the shape's channel.
FbxProperty FbxGeometry::ShapeNameProperty(FbxShape* shape, const FbxString& name) const {
    FbxProperty p = FindProperty(name.Buffer());
    if (p.IsValid() || !shape) return p;
    if (FbxBlendShapeChannel* channel = shape->GetDstObject<FbxBlendShapeChannel>(0)) return channel->DeformPercent;
    return FbxProperty();
}

// The first layer of the take's animation stack in the scene of the
// geometry's first node.
FbxAnimLayer* FbxGeometry::TakeLayer(const FbxString& take_name) const {
    FbxNode* node = GetNode(0);
    FbxScene* scene = node ? node->GetScene() : nullptr;
    if (!scene) return nullptr;
    FbxAnimStack* stack = scene->FindAnimStack(take_name.Buffer());
    return stack ? stack->GetLayer(0) : nullptr;
}

void FbxGeometry::PrepareShapeName(const FbxString& take_name, int i) {
    if (take_name.IsEmpty()) return;
    FbxShape* shape = i >= 0 && i < GetShapeCount() ? GetShape(i) : nullptr;
    const FbxString name = shape ? FbxString(shape->GetName()) : FbxString();
    FbxProperty p = ShapeNameProperty(shape, name);
    if (!p.IsValid()) return;
    FbxString legacy, suffixed;
    if (GetAttributeType() == FbxNodeAttribute::eMesh) {
        legacy = name;
        suffixed = GetSuffixedShapeName(name);
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Shape %02d", i + 1);
        legacy = buf;
        suffixed = GetNumberedShapeName(i);
    }
    if (i >= 0 && i < (int)shape_names_.size()) {
        shape_names_[(size_t)i] = name;
        legacy_shape_names_[(size_t)i] = legacy;
        suffixed_shape_names_[(size_t)i] = suffixed;
    } else {
        shape_names_.push_back(name);
        legacy_shape_names_.push_back(legacy);
        suffixed_shape_names_.push_back(suffixed);
    }
    if (shape) shape->SetName(legacy.Buffer());
    if (FbxAnimLayer* layer = TakeLayer(take_name))
        if (FbxAnimCurveNode* node = p.GetCurveNode(layer, false)) node->SetName(name.Buffer());
}

void FbxGeometry::RestoreShapeName(const FbxString& take_name, int i) {
    if (take_name.IsEmpty() || i < 0 || i >= GetShapeCount() || i >= (int)shape_names_.size()) return;
    FbxShape* shape = GetShape(i);
    FbxProperty p = ShapeNameProperty(shape, FbxString(shape ? shape->GetName() : ""));
    if (!p.IsValid()) return;
    FbxAnimLayer* layer = TakeLayer(take_name);
    FbxAnimCurveNode* node = layer ? p.GetCurveNode(layer, false) : nullptr;
    if (!node) return;
    if (shape) shape->SetName(shape_names_[(size_t)i].Buffer());
    node->SetName(suffixed_shape_names_[(size_t)i].Buffer());
}

void FbxGeometry::MergeLegacyShapeCurve(FbxAnimLayer* layer, int i) {
    if (!layer) return;
    FbxShape* shape = i >= 0 && i < GetShapeCount() ? GetShape(i) : nullptr;
    const FbxString name = shape ? FbxString(shape->GetName()) : FbxString();
    FbxProperty p = FindProperty(name.Buffer());
    if (!p.IsValid()) return;
    FbxAnimCurveNode* own = p.GetCurveNode(layer, false);
    if (!own || GetAttributeType() == FbxNodeAttribute::eMesh) return;
    FbxProperty q = FindProperty(GetSuffixedShapeName(name).Buffer());
    if (!q.IsValid()) q = FindProperty(GetNumberedShapeName(i).Buffer());
    if (!q.IsValid() || q == p) return;
    FbxAnimCurveNode* legacy = q.GetCurveNode(layer, false);
    if (!legacy) return;
    if (legacy->GetChannelsCount() == own->GetChannelsCount()) {
        for (unsigned c = 0; c < legacy->GetChannelsCount(); c++) {
            std::vector<FbxAnimCurve*> curves;
            for (int k = 0; k < legacy->GetCurveCount(c); k++) curves.push_back(legacy->GetCurve(c, (unsigned)k));
            for (FbxAnimCurve* curve : curves) own->ConnectToChannel(curve, c);
        }
    }
    legacy->Destroy();
}

bool FbxGeometry::CreateShapeProperty(const FbxString& name) {
    if (FindProperty(name.Buffer()).IsValid()) return true;
    FbxProperty p = FbxProperty::Create(this, FbxDoubleDT(), name.Buffer(), "");
    if (!p.IsValid()) return false;
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    return p.Set(0.0, false);
}

FbxString FbxGeometry::GetRecordedShapeName(int i, int which) const {
    const std::vector<FbxString>* lists[] = {&shape_names_, &legacy_shape_names_, &suffixed_shape_names_};
    if (which < 0 || which > 2 || i < 0 || i >= (int)lists[which]->size()) return FbxString();
    return (*lists[which])[(size_t)i];
}

}  // namespace fbxsdk
