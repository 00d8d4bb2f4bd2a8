#pragma once
// Sub-division surfaces (a stack of level meshes), trim boundaries and
// trimmed NURBS surfaces (a surface cut by regions of boundaries).
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"

namespace fbxsdk {

class FbxSubDiv : public FbxGeometry {
    FBXSDK_OBJECT_DECLARE(FbxSubDiv, FbxGeometry)
public:
    EType GetAttributeType() const override { return eSubDiv; }
    // The level meshes are the caller's: the surface neither makes nor
    // destroys them. A negative count changes nothing.
    void InitSubdivLevel(int level_count, int first_setting = 0, int second_setting = 3);
    void SetBaseMesh(FbxMesh* mesh);
    void SetFinestMesh(FbxMesh* mesh);
    FbxMesh* GetBaseMesh() const { return base_; }
    FbxMesh* GetFinestMesh() const { return finest_; }
    FbxMesh* GetMesh(int level) const { return levels_.GetAt(level); }
    int GetLevelCount() const { return level_count_; }
    void SetCurrentLevel(int level) { current_level_ = level; }
    int GetCurrentLevel() const { return current_level_; }
    void SetDisplaySmoothness(int s) { smoothness_ = s; }
    void SetSmoothness(int s) { SetDisplaySmoothness(s); }
    int GetSmoothness() const { return smoothness_; }

private:
    FbxArray<FbxMesh*> levels_;
    FbxMesh *base_ = nullptr, *finest_ = nullptr;
    int current_level_ = -1, level_count_ = 0, settings_[2] = {0, 3}, smoothness_ = 3;
};

class FbxBoundary : public FbxGeometry {
    FBXSDK_OBJECT_DECLARE(FbxBoundary, FbxGeometry)
public:
    EType GetAttributeType() const override { return eBoundary; }
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    int GetCurveCount() const { return GetSrcObjectCount<FbxNurbsCurve>(); }
    FbxNurbsCurve* GetCurve(int i) const { return GetSrcObject<FbxNurbsCurve>(i); }
    bool AddCurve(FbxNurbsCurve* curve) { return curve && ConnectSrcObject(curve); }
    void ClearCurves();
    void Reset() { OuterBoundary.Set(false); }
    FbxPropertyBool OuterBoundary;
};

class FbxTrimNurbsSurface : public FbxGeometry {
    FBXSDK_OBJECT_DECLARE(FbxTrimNurbsSurface, FbxGeometry)
public:
    EType GetAttributeType() const override { return eTrimNurbsSurface; }
    FbxObject& Copy(const FbxObject& object) override;
    FbxNurbsSurface* GetNurbsSurface() const { return GetSrcObject<FbxNurbsSurface>(0); }
    bool SetNurbsSurface(FbxNurbsSurface* s) { return s && ConnectSrcObject(s); }
    bool AddBoundary(FbxBoundary* b) { return b && ConnectSrcObject(b); }
    int GetTrimRegionCount() const { return regions_.GetCount(); }
    // -1 for a region outside the table (or before it is built).
    int GetBoundaryCount(int region) const;
    FbxBoundary* GetBoundary(int index, int region) const;
    // Regions from the boundaries in connection order: each outer boundary
    // opens one, the inner ones after it belong to it.
    void RebuildRegions();
    void ClearBoundaries();
    void Reset();
    void SetFlipNormals(bool f) { flip_normals_ = f; }
    bool GetFlipNormals() const { return flip_normals_; }

    // The control points are the surface's.
    int GetControlPointsCount() const override;
    FbxVector4* GetControlPoints(FbxStatus* status = nullptr) override;
    FbxVector4 GetControlPointAt(int index) const override;
    bool SetControlPointWithNormalAt(const FbxVector4& point, const FbxVector4& normal, int index,
                                     bool reuse_equal_normal = false) override;

private:
    bool flip_normals_ = false;
    FbxArray<int> regions_;
};

}  // namespace fbxsdk
