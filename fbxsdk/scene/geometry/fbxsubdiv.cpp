#include "fbxsdk/scene/geometry/fbxsubdiv.h"

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxSubDiv)
FBXSDK_OBJECT_IMPLEMENT(FbxBoundary)
FBXSDK_OBJECT_IMPLEMENT(FbxTrimNurbsSurface)

void FbxSubDiv::InitSubdivLevel(int count, int first, int second) {
    if (count < 0) return;
    level_count_ = count;
    settings_[0] = first;
    settings_[1] = second;
    levels_.Resize(count);
    base_ = count ? levels_[0] : nullptr;
    finest_ = count ? levels_[count - 1] : nullptr;
}

void FbxSubDiv::SetBaseMesh(FbxMesh* mesh) {
    if (levels_.GetCount() == 0) return;
    levels_[0] = mesh;
    base_ = mesh;
}

void FbxSubDiv::SetFinestMesh(FbxMesh* mesh) {
    if (level_count_ < 1 || level_count_ > levels_.GetCount()) return;
    levels_[level_count_ - 1] = mesh;
    finest_ = mesh;
}

void FbxBoundary::ConstructProperties(bool force) {
    FbxGeometry::ConstructProperties(force);
    OuterBoundary = FbxDeclareProperty(this, "Bool", "OuterBoundary", false, force);
}

void FbxBoundary::ClearCurves() {
    for (int i = GetCurveCount() - 1; i >= 0; i--) GetCurve(i)->Destroy();
}

FbxObject& FbxBoundary::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    ClearCurves();
    return FbxGeometry::Copy(object);
}

int FbxTrimNurbsSurface::GetBoundaryCount(int r) const {
    if (r < 0 || r >= regions_.GetCount()) return -1;
    return r == 0 ? regions_[0] + 1 : regions_[r] - regions_[r - 1];
}

FbxBoundary* FbxTrimNurbsSurface::GetBoundary(int index, int r) const {
    if (r < 0 || r >= regions_.GetCount() || index < 0 || index >= GetBoundaryCount(r)) return nullptr;
    return GetSrcObject<FbxBoundary>(r == 0 ? index : regions_[r - 1] + 1 + index);
}

void FbxTrimNurbsSurface::RebuildRegions() {
    regions_.Clear();
    for (int i = 0; i < GetSrcObjectCount<FbxBoundary>(); i++) {
        FbxBoundary* b = GetSrcObject<FbxBoundary>(i);
        if (!b->OuterBoundary.IsValid()) continue;
        if (regions_.GetCount() == 0) {
            if (!b->OuterBoundary.Get()) b->OuterBoundary.Set(true);
            regions_.Add(i);
        } else if (!b->OuterBoundary.Get()) {
            regions_[regions_.GetCount() - 1]++;
        } else {
            regions_.Add(regions_[regions_.GetCount() - 1] + 1);
        }
    }
}

void FbxTrimNurbsSurface::ClearBoundaries() {
    for (int r = regions_.GetCount() - 1; r >= 0; r--)
        for (int i = GetBoundaryCount(r) - 1; i >= 0; i--)
            if (FbxBoundary* b = GetBoundary(i, r)) b->Destroy();
    regions_.Clear();
}

void FbxTrimNurbsSurface::Reset() {
    flip_normals_ = false;
    ClearBoundaries();
}

FbxObject& FbxTrimNurbsSurface::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    ClearBoundaries();
    FbxGeometry::Copy(object);
    const FbxTrimNurbsSurface& s = static_cast<const FbxTrimNurbsSurface&>(object);
    flip_normals_ = s.flip_normals_;
    regions_ = s.regions_;
    return *this;
}

int FbxTrimNurbsSurface::GetControlPointsCount() const {
    FbxNurbsSurface* s = GetNurbsSurface();
    return s ? s->GetControlPointsCount() : 0;
}

FbxVector4 FbxTrimNurbsSurface::GetControlPointAt(int index) const {
    FbxNurbsSurface* s = GetNurbsSurface();
    return s ? s->GetControlPointAt(index) : FbxVector4(0, 0, 0, 0);
}

FbxVector4* FbxTrimNurbsSurface::GetControlPoints(FbxStatus* status) {
    if (status) status->Clear();
    FbxNurbsSurface* s = GetNurbsSurface();
    if (!s) {
        if (status) status->SetCode(FbxStatus::eFailure);
        return nullptr;
    }
    return s->GetControlPoints();
}

bool FbxTrimNurbsSurface::SetControlPointWithNormalAt(const FbxVector4& p, const FbxVector4& n, int index, bool reuse) {
    FbxNurbsSurface* s = GetNurbsSurface();
    return s && s->SetControlPointWithNormalAt(p, n, index, reuse);
}

}  // namespace fbxsdk
