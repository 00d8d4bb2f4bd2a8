#pragma once
// The parametric geometry kinds: NURBS (and NURBS surfaces), NURBS curves,
// patches, and line geometry.
#include "fbxsdk/scene/geometry/fbxgeometry.h"

namespace fbxsdk {

// The parametric definition that the NURBS of the older files and the
// NURBS surface share; the surface's knot vectors hold exactly the knot
// count, the older kind's two spare entries and a multiplicity per point.
class FbxNurbsParameters {
public:
    // A surface read from a file that names no form for it is of no form:
    // its knots count as an open surface's.
    enum EType : int { ePeriodic = 0, eClosed = 1, eOpen = 2, eNoForm = 65280 };
    virtual ~FbxNurbsParameters() = default;
    // An order set after the control points grows the knot vectors to the
    // knot count it gives (new knots 0), so they always hold that count.
    void SetOrder(int u, int v);
    int GetUOrder() const { return u_order_; }
    int GetVOrder() const { return v_order_; }
    void SetStep(int u, int v) {
        u_step_ = u;
        v_step_ = v;
    }
    int GetUStep() const { return u_step_; }
    int GetVStep() const { return v_step_; }
    int GetUCount() const { return u_count_; }
    int GetVCount() const { return v_count_; }
    EType GetNurbsUType() const { return (EType)u_type_; }
    EType GetNurbsVType() const { return (EType)v_type_; }
    int GetUKnotCount() const { return KnotCount(u_count_, u_order_, u_type_); }
    int GetVKnotCount() const { return KnotCount(v_count_, v_order_, v_type_); }
    double* GetUKnotVector() { return u_knots_.GetCount() ? u_knots_.GetArray() : nullptr; }
    double* GetVKnotVector() { return v_knots_.GetCount() ? v_knots_.GetArray() : nullptr; }
    const double* GetUKnotVector() const { return u_knots_.GetCount() ? u_knots_.GetArray() : nullptr; }
    const double* GetVKnotVector() const { return v_knots_.GetCount() ? v_knots_.GetArray() : nullptr; }
    int* GetUMultiplicityVector() { return u_mult_.GetCount() ? u_mult_.GetArray() : nullptr; }
    int* GetVMultiplicityVector() { return v_mult_.GetCount() ? v_mult_.GetArray() : nullptr; }
    void SetSurfaceMode(int mode) { surface_mode_ = mode; }
    int GetSurfaceMode() const { return surface_mode_; }
    void SetApplyFlipUV(bool f) { flip_uv_ = f; }
    bool GetApplyFlipUV() const { return flip_uv_; }
    void SetApplyFlipLinks(bool f) { flip_links_ = f; }
    bool GetApplyFlipLinks() const { return flip_links_; }
    // Orders, counts and knot vectors agree, and the knots never decrease.
    bool IsValidParameters(int control_point_count) const;

    static int KnotCount(int count, int order, int type);
    // Exchanges the U and V orders, counts, steps, types, knot and
    // multiplicity vectors (the control-point grid is the caller's).
    void SwapDirections();

protected:
    void ResetParameters();
    void InitParameters(int u_count, EType u_type, int v_count, EType v_type, int spare, bool multiplicities);
    int u_order_ = 0, v_order_ = 0, u_count_ = 0, v_count_ = 0, u_step_ = 0, v_step_ = 0;
    int u_type_ = eOpen, v_type_ = eOpen;
    FbxArray<double> u_knots_, v_knots_;
    FbxArray<int> u_mult_, v_mult_;
    int surface_mode_ = 4;
    bool flip_uv_ = false, flip_links_ = false;
    int spare_knots_ = 0;  // entries past the knot count the kind keeps
};

class FbxNurbs : public FbxGeometry, public FbxNurbsParameters {
    FBXSDK_OBJECT_DECLARE(FbxNurbs, FbxGeometry)
public:
    using EType = FbxNurbsParameters::EType;
    FbxNodeAttribute::EType GetAttributeType() const override { return eNurbs; }
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxObject& Copy(const FbxObject& object) override;
    void InitControlPoints(int u_count, EType u_type, int v_count, EType v_type);
    using FbxGeometryBase::InitControlPoints;
    void Reset();
    // Orders, knot counts and knot vectors that the checker accepts, with
    // a control point for every node of the grid.
    bool IsValid() const;
};

class FbxNurbsSurface : public FbxGeometry, public FbxNurbsParameters {
    FBXSDK_OBJECT_DECLARE(FbxNurbsSurface, FbxGeometry)
public:
    using EType = FbxNurbsParameters::EType;
    FbxNodeAttribute::EType GetAttributeType() const override { return eNurbsSurface; }
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxObject& Copy(const FbxObject& object) override;
    void InitControlPoints(int u_count, EType u_type, int v_count, EType v_type);
    using FbxGeometryBase::InitControlPoints;
    void Reset();
    void SetFlipNormals(bool f) { flip_normals_ = f; }
    bool GetFlipNormals() const { return flip_normals_; }
    bool AddNode(FbxNode* node);
    // A control point for every node of the grid, a sound definition and
    // sound knot vectors.
    bool IsValid() const;
    // Both knot vectors present with their knot counts, never decreasing,
    // and no knot repeated (within 1e-6) more often than the order.
    bool IsValidKnotVectors() const;

private:
    bool flip_normals_ = false;
};

class FbxNurbsCurve : public FbxGeometry {
    FBXSDK_OBJECT_DECLARE(FbxNurbsCurve, FbxGeometry)
public:
    // The curve numbers its forms the other way round from the surfaces.
    // A curve read without a known form is of no form (its knots count as
    // an open curve's).
    enum EType : int { eNoForm = -1, eOpen = 0, eClosed = 1, ePeriodic = 2 };
    enum EDimension { e2D = 2, e3D = 3 };
    FbxNodeAttribute::EType GetAttributeType() const override { return eNurbsCurve; }
    FbxObject& Copy(const FbxObject& object) override;
    void InitControlPoints(int count, EType type);
    using FbxGeometryBase::InitControlPoints;
    int GetKnotCount() const;
    double* GetKnotVector() { return knots_.GetCount() ? knots_.GetArray() : nullptr; }
    // Grows the knot vector to the knot count the order gives (new knots 0).
    void SetOrder(int order);
    int GetOrder() const { return order_; }
    void SetDimension(EDimension d) { dimension_ = d; }
    int GetDimension() const { return dimension_; }
    EType GetType() const { return (EType)type_; }
    // Whether the curve was given as rational (its file's "Rational"), apart
    // from what its weights say (IsRational).
    void SetRational(bool rational) { rational_ = rational; }
    bool GetRational() const { return rational_; }
    bool IsRational() const;
    // An order of 1 to 24 and a knot vector of the knot count.
    bool IsValid() const;
    void Reset();

private:
    bool rational_ = true;
    FbxArray<double> knots_;
    int type_ = eOpen, order_ = -1, dimension_ = e3D;
};

class FbxPatch : public FbxGeometry {
    FBXSDK_OBJECT_DECLARE(FbxPatch, FbxGeometry)
public:
    enum EType : int { eBezier = 0, eBezierQuadric = 1, eCardinal = 2, eBSpline = 3, eLinear = 4 };
    FbxNodeAttribute::EType GetAttributeType() const override { return ePatch; }
    FbxObject& Copy(const FbxObject& object) override;
    void InitControlPoints(int u_count, EType u_type, int v_count, EType v_type);
    using FbxGeometryBase::InitControlPoints;
    void SetStep(int u, int v) {
        u_step_ = u;
        v_step_ = v;
    }
    int GetUStep() const { return u_step_; }
    int GetVStep() const { return v_step_; }
    int GetUCount() const { return u_count_; }
    int GetVCount() const { return v_count_; }
    EType GetPatchUType() const { return (EType)u_type_; }
    EType GetPatchVType() const { return (EType)v_type_; }
    void SetClosed(bool u, bool v) {
        u_closed_ = u;
        v_closed_ = v;
    }
    bool GetUClosed() const { return u_closed_; }
    bool GetVClosed() const { return v_closed_; }
    // Whether each end of a direction is closed by a cap, in the order the
    // files store them.
    void SetUCapped(bool bottom, bool top) {
        u_capped_[0] = bottom;
        u_capped_[1] = top;
    }
    void SetVCapped(bool bottom, bool top) {
        v_capped_[0] = bottom;
        v_capped_[1] = top;
    }
    bool GetUCappedBottom() const { return u_capped_[0]; }
    bool GetUCappedTop() const { return u_capped_[1]; }
    bool GetVCappedBottom() const { return v_capped_[0]; }
    bool GetVCappedTop() const { return v_capped_[1]; }
    void SetSurfaceMode(int mode) { surface_mode_ = mode; }
    int GetSurfaceMode() const { return surface_mode_; }
    void Reset();
    // The patch's fields, then the control points and layers; a grid that
    // does not match the points read is refused.
    bool ContentWriteTo(FbxStream& stream) const override;
    bool ContentReadFrom(const FbxStream& stream) override;

private:
    int u_type_ = eLinear, v_type_ = eLinear, u_count_ = 0, v_count_ = 0, u_step_ = 0, v_step_ = 0;
    bool u_closed_ = false, v_closed_ = false;
    bool u_capped_[2] = {false, false}, v_capped_[2] = {false, false};
    int surface_mode_ = 4;
};

// Polylines over control points: each end-point entry marks the index
// (into the point indices) where a polyline ends.
class FbxLine : public FbxGeometry {
    FBXSDK_OBJECT_DECLARE(FbxLine, FbxGeometry)
public:
    EType GetAttributeType() const override { return eLine; }
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxObject& Copy(const FbxObject& object) override;
    void Reset();
    void SetIndexArraySize(int count) { indices_.Resize(count); }
    int GetIndexArraySize() const { return indices_.GetCount(); }
    // Stores a control-point index at a position of the sized array; false
    // for a position or an index out of range. With the flag the position
    // also ends a piece.
    bool SetPointIndexAt(int value, int index, bool as_end_point = false);
    int GetPointIndexAt(int index) const { return indices_.GetAt(index); }
    // End points strictly increase.
    bool AddEndPoint(int index);
    int GetEndPointCount() const { return ends_.GetCount(); }
    int GetEndPointAt(int i) const { return i >= 0 && i < ends_.GetCount() ? ends_[i] : -1; }
    FbxArray<int>& GetIndexArray() { return indices_; }
    FbxArray<int>& GetEndPointArray() { return ends_; }
    FbxPropertyBool Renderable;
    void ConstructProperties(bool force_set) override;

private:
    FbxArray<int> indices_;
    FbxArray<int> ends_;
};

// The definition the two NURBS surface kinds share: orders of 1 to 24, knot
// counts within what the control points and each direction's type allow,
// and both knot vectors allocated; false for null or another kind.
bool IsValidNurbsDefinition(const FbxGeometry* surface);
// Surface modes 0 (raw) to 4 (high).
inline bool IsValidSurfaceMode(int mode) { return mode >= 0 && mode <= 4; }

// A node attribute that only marks its node as the reference of an optical
// (motion-capture) set-up.
class FbxOpticalReference : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxOpticalReference, FbxNodeAttribute)
public:
    EType GetAttributeType() const override { return eOpticalReference; }
};

// A geometry whose shape some procedure makes: it has no data of its own.
class FbxProceduralGeometry : public FbxGeometry {
    FBXSDK_OBJECT_DECLARE(FbxProceduralGeometry, FbxGeometry)
public:
    EType GetAttributeType() const override { return eUnknown; }
};

}  // namespace fbxsdk
