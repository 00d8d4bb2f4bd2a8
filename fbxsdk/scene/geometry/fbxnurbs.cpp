#include "fbxsdk/scene/geometry/fbxnurbs.h"

#include <cmath>
#include <utility>

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxNurbs)
FBXSDK_OBJECT_IMPLEMENT(FbxNurbsSurface)
FBXSDK_OBJECT_IMPLEMENT(FbxNurbsCurve)
FBXSDK_OBJECT_IMPLEMENT(FbxOpticalReference)
FBXSDK_OBJECT_IMPLEMENT(FbxProceduralGeometry)
FBXSDK_OBJECT_IMPLEMENT(FbxPatch)
FBXSDK_OBJECT_IMPLEMENT(FbxLine)

// ---------------------------------------------------------------------------
// Shared parametric definition

int FbxNurbsParameters::KnotCount(int count, int order, int type) {
    switch (type) {
    case ePeriodic: return count + 2 * order - 1;
    case eClosed: return count + order + 1;
    default: return count + order;
    }
}

void FbxNurbsParameters::ResetParameters() {
    u_order_ = v_order_ = u_count_ = v_count_ = u_step_ = v_step_ = 0;
    u_type_ = v_type_ = eOpen;
    u_knots_.Clear();
    v_knots_.Clear();
    u_mult_.Clear();
    v_mult_.Clear();
    surface_mode_ = 4;
    flip_uv_ = flip_links_ = false;
}

namespace {
// Writers and evaluators read a knot vector up to its knot count.
void GrowKnots(FbxArray<double>& knots, int count) {
    while (knots.GetCount() < count) knots.Add(0.0);
}
}  // namespace

void FbxNurbsParameters::SetOrder(int u, int v) {
    u_order_ = u;
    v_order_ = v;
    if (u_knots_.GetCount() == 0 && v_knots_.GetCount() == 0) return;  // no control points yet
    GrowKnots(u_knots_, GetUKnotCount() + spare_knots_);
    GrowKnots(v_knots_, GetVKnotCount() + spare_knots_);
}

void FbxNurbsParameters::InitParameters(int u_count, EType u_type, int v_count, EType v_type, int spare,
                                        bool multiplicities) {
    spare_knots_ = spare;
    u_count_ = u_count;
    v_count_ = v_count;
    u_type_ = u_type;
    v_type_ = v_type;
    u_knots_.Clear();
    v_knots_.Clear();
    u_knots_.Resize(std::max(GetUKnotCount() + spare, 0));
    v_knots_.Resize(std::max(GetVKnotCount() + spare, 0));
    u_mult_.Clear();
    v_mult_.Clear();
    if (multiplicities) {
        for (int i = 0; i < u_count; i++) u_mult_.Add(1);
        for (int i = 0; i < v_count; i++) v_mult_.Add(1);
    }
}

void FbxNurbsParameters::SwapDirections() {
    std::swap(u_order_, v_order_);
    std::swap(u_count_, v_count_);
    std::swap(u_step_, v_step_);
    std::swap(u_type_, v_type_);
    std::swap(u_knots_, v_knots_);
    std::swap(u_mult_, v_mult_);
}

bool FbxNurbsParameters::IsValidParameters(int control_point_count) const {
    if (u_order_ < 2 || v_order_ < 2 || u_count_ < 1 || v_count_ < 1) return false;
    if (control_point_count != u_count_ * v_count_) return false;
    if (u_type_ == eOpen && u_count_ < u_order_) return false;
    if (v_type_ == eOpen && v_count_ < v_order_) return false;
    const int nu = GetUKnotCount(), nv = GetVKnotCount();
    if (u_knots_.GetCount() < nu || v_knots_.GetCount() < nv) return false;
    for (int i = 1; i < nu; i++)
        if (u_knots_[i] < u_knots_[i - 1]) return false;
    for (int i = 1; i < nv; i++)
        if (v_knots_[i] < v_knots_[i - 1]) return false;
    return true;
}

bool IsValidNurbsDefinition(const FbxGeometry* g) {
    const FbxNurbsParameters* p = nullptr;
    if (const FbxNurbs* n = FbxCast<FbxNurbs>(g))
        p = n;
    else if (const FbxNurbsSurface* s = FbxCast<FbxNurbsSurface>(g))
        p = s;
    if (!p) return false;
    const int u = p->GetUOrder(), v = p->GetVOrder();
    if (u < 1 || u > 24 || v < 1 || v > 24) return false;
    // The room both directions have: built on the U order.
    const int b = g->GetControlPointsCount() + u;
    auto extra = [](int type, int order) {
        return type == FbxNurbsParameters::ePeriodic ? order - 1 : type == FbxNurbsParameters::eClosed ? 1 : 0;
    };
    const int nu = p->GetUKnotCount(), nv = p->GetVKnotCount();
    if (nu < 0 || nu > b + extra(p->GetNurbsUType(), u)) return false;
    if (nv < 0 || nv > b + extra(p->GetNurbsVType(), v)) return false;
    return p->GetUKnotVector() && p->GetVKnotVector();
}

namespace {
// Present with the knot count and never decreasing; no knot, with the order
// of knots that follow it, has more than the order of them within 1e-6.
bool SoundKnots(const FbxArray<double>& knots, int count, int order) {
    if (count < 1 || knots.GetCount() < count) return false;
    for (int i = 1; i < count; i++)
        if (knots[i] < knots[i - 1]) return false;
    for (int i = 0; i < count - order; i++) {
        int near = 1;
        for (int j = i + 1; j <= i + order && j < count; j++) near += std::fabs(knots[j] - knots[i]) <= 1e-6;
        if (near > order) return false;
    }
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// FbxNurbs and FbxNurbsSurface

void FbxNurbs::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    if (!from) Reset();
}
void FbxNurbs::Destruct(bool recursive) {
    Reset();
    FbxGeometry::Destruct(recursive);
}
void FbxNurbs::Reset() {
    ResetParameters();
    control_points_.clear();
}
bool FbxNurbs::IsValid() const {
    return (long long)GetUCount() * GetVCount() <= GetControlPointsCount() && IsValidNurbsDefinition(this);
}

bool FbxNurbsSurface::IsValid() const {
    if ((long long)GetUCount() * GetVCount() > GetControlPointsCount()) return false;
    return IsValidNurbsDefinition(this) && IsValidKnotVectors();
}

bool FbxNurbsSurface::IsValidKnotVectors() const {
    return SoundKnots(u_knots_, GetUKnotCount(), u_order_) && SoundKnots(v_knots_, GetVKnotCount(), v_order_);
}

void FbxNurbs::InitControlPoints(int u_count, EType u_type, int v_count, EType v_type) {
    FbxGeometryBase::InitControlPoints(u_count * v_count);
    InitParameters(u_count, u_type, v_count, v_type, 2, true);
}
FbxObject& FbxNurbs::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxGeometry::Copy(object);
    static_cast<FbxNurbsParameters&>(*this) = static_cast<const FbxNurbs&>(object);
    return *this;
}

void FbxNurbsSurface::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    if (!from) Reset();
}
void FbxNurbsSurface::Destruct(bool recursive) {
    Reset();
    FbxGeometry::Destruct(recursive);
}
void FbxNurbsSurface::Reset() {
    ResetParameters();
    flip_normals_ = false;
    control_points_.clear();
}
void FbxNurbsSurface::InitControlPoints(int u_count, EType u_type, int v_count, EType v_type) {
    FbxGeometryBase::InitControlPoints(u_count * v_count);
    InitParameters(u_count, u_type, v_count, v_type, 0, false);
}
FbxObject& FbxNurbsSurface::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxGeometry::Copy(object);
    const FbxNurbsSurface& s = static_cast<const FbxNurbsSurface&>(object);
    static_cast<FbxNurbsParameters&>(*this) = s;
    flip_normals_ = s.flip_normals_;
    // The trim nodes are the copy's own: each is cloned with its curve, so
    // work on the copy (a flip) leaves the source's curves alone.
    for (int i = GetSrcObjectCount<FbxNode>() - 1; i >= 0; i--) DisconnectSrcObject(GetSrcObject<FbxNode>(i));
    for (int i = 0; i < s.GetSrcObjectCount<FbxNode>(); i++) {
        const FbxNode* trim = s.GetSrcObject<FbxNode>(i);
        auto* node = FbxCast<FbxNode>(trim->Clone(eDeepClone));
        if (!node) continue;
        if (const FbxNodeAttribute* attribute = trim->GetNodeAttribute())
            if (auto* own = FbxCast<FbxNodeAttribute>(attribute->Clone(eDeepClone))) node->SetNodeAttribute(own);
        AddNode(node);
    }
    return *this;
}
bool FbxNurbsSurface::AddNode(FbxNode* node) {
    if (!node || IsConnectedSrcObject(node)) return false;
    return ConnectSrcObject(node);
}

// ---------------------------------------------------------------------------
// FbxNurbsCurve

FbxObject& FbxNurbsCurve::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxGeometry::Copy(object);
    const FbxNurbsCurve& s = static_cast<const FbxNurbsCurve&>(object);
    rational_ = s.rational_;
    knots_ = s.knots_;
    type_ = s.type_;
    order_ = s.order_;
    dimension_ = s.dimension_;
    return *this;
}

int FbxNurbsCurve::GetKnotCount() const {
    // The curve numbers open 0 and periodic 2, the surfaces the other way.
    const int n = GetControlPointsCount();
    switch (type_) {
    case ePeriodic: return n + 2 * order_ - 1;
    case eClosed: return n + order_ + 1;
    default: return n + order_;
    }
}

void FbxNurbsCurve::SetOrder(int order) {
    order_ = order;
    if (knots_.GetCount() > 0 || GetControlPointsCount() > 0) GrowKnots(knots_, GetKnotCount());
}

void FbxNurbsCurve::InitControlPoints(int count, EType type) {
    type_ = type;
    FbxGeometryBase::InitControlPoints(count);
    knots_.Clear();
    knots_.Resize(std::max(GetKnotCount(), 0));
}

bool FbxNurbsCurve::IsValid() const {
    if (order_ < 1 || order_ > 24) return false;
    const int n = GetKnotCount();
    const int room =
        GetControlPointsCount() + (type_ == ePeriodic ? 2 * order_ - 1 : order_) + (type_ == eClosed ? 1 : 0);
    return n >= 0 && n <= room && knots_.GetCount() >= n;
}

bool FbxNurbsCurve::IsRational() const {
    for (const FbxVector4& p : control_points_)
        if (std::fabs(p[3] - 1.0) > 1e-6) return true;
    return false;
}

void FbxNurbsCurve::Reset() {
    rational_ = true;
    knots_.Clear();
    type_ = eOpen;
    order_ = -1;
    dimension_ = e3D;
    control_points_.clear();
}

// ---------------------------------------------------------------------------
// The node's curve and surface

namespace {
template <class T> T* FirstAttributeOfType(const FbxNode* node, FbxNodeAttribute::EType type) {
    FbxNodeAttribute* d = node->GetNodeAttribute();
    if (d && d->GetAttributeType() == type) return FbxCast<T>(d);
    for (int i = 0; i < node->GetNodeAttributeCount(); i++) {
        FbxNodeAttribute* a = node->GetNodeAttributeByIndex(i);
        if (a && a->GetAttributeType() == type) return FbxCast<T>(a);
    }
    return nullptr;
}
}  // namespace

FbxNurbsCurve* FbxNode::GetNurbsCurve() const {
    return FirstAttributeOfType<FbxNurbsCurve>(this, FbxNodeAttribute::eNurbsCurve);
}

FbxNurbsSurface* FbxNode::GetNurbsSurface() const {
    return FirstAttributeOfType<FbxNurbsSurface>(this, FbxNodeAttribute::eNurbsSurface);
}

// ---------------------------------------------------------------------------
// FbxPatch

FbxObject& FbxPatch::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxGeometry::Copy(object);
    const FbxPatch& s = static_cast<const FbxPatch&>(object);
    u_type_ = s.u_type_;
    v_type_ = s.v_type_;
    u_count_ = s.u_count_;
    v_count_ = s.v_count_;
    u_step_ = s.u_step_;
    v_step_ = s.v_step_;
    u_closed_ = s.u_closed_;
    v_closed_ = s.v_closed_;
    for (int i = 0; i < 2; i++) {
        u_capped_[i] = s.u_capped_[i];
        v_capped_[i] = s.v_capped_[i];
    }
    surface_mode_ = s.surface_mode_;
    return *this;
}

void FbxPatch::InitControlPoints(int u_count, EType u_type, int v_count, EType v_type) {
    u_count_ = u_count;
    v_count_ = v_count;
    u_type_ = u_type;
    v_type_ = v_type;
    FbxGeometryBase::InitControlPoints(u_count * v_count);
}

void FbxPatch::Reset() {
    u_type_ = v_type_ = eLinear;
    u_count_ = v_count_ = u_step_ = v_step_ = 0;
    u_closed_ = v_closed_ = false;
    u_capped_[0] = u_capped_[1] = v_capped_[0] = v_capped_[1] = false;
    surface_mode_ = 4;
    control_points_.clear();
}

// ---------------------------------------------------------------------------
// FbxLine

void FbxLine::ConstructProperties(bool force) {
    FbxGeometry::ConstructProperties(force);
    Renderable = FbxDeclareProperty(this, "Bool", "Renderable", false, force);
}

FbxObject& FbxLine::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxGeometry::Copy(object);
    indices_ = static_cast<const FbxLine&>(object).indices_;
    ends_ = static_cast<const FbxLine&>(object).ends_;
    return *this;
}

void FbxLine::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    if (!from) Reset();
}

void FbxLine::Destruct(bool recursive) {
    Reset();
    FbxGeometry::Destruct(recursive);
}

void FbxLine::Reset() {
    indices_.Clear();
    ends_.Clear();
    control_points_.clear();
    ClearLayers();
}

bool FbxLine::SetPointIndexAt(int value, int index, bool as_end_point) {
    if (index < 0 || index >= indices_.GetCount() || value < 0 || value >= GetControlPointsCount()) return false;
    indices_[index] = value;
    return !as_end_point || AddEndPoint(index);
}

bool FbxLine::AddEndPoint(int index) {
    // End points keep ascending order.
    if (index < 0 || index >= indices_.GetCount()) return false;
    if (ends_.GetCount() && ends_[ends_.GetCount() - 1] >= index) return false;
    ends_.Add(index);
    return true;
}

}  // namespace fbxsdk
