#include "fbxsdk/scene/fbxtransform.h"

#include <cmath>

namespace fbxsdk {

FbxLimits& FbxLimits::operator=(const FbxLimits& o) {
    if (this == &o) return *this;
    mask_ = o.mask_;
    for (int i = 0; i < 3; i++) {
        min_[i] = o.min_[i];
        max_[i] = o.max_[i];
    }
    return *this;
}

void FbxLimits::Apply(const FbxVector4& in, FbxVector4& out) const {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    if (!GetAnyMinMaxActive()) return;
    for (int a = 0; a < 3; a++) {
        if (Bit(1 + a) && out[a] < min_[a]) out[a] = min_[a];
        if (Bit(4 + a) && out[a] > max_[a]) out[a] = max_[a];
    }
}

void FbxRotationOrder::V2M(FbxAMatrix& m, const FbxVector4& v) const {
    if (order_ == eEulerXYZ) {
        m.SetROnlyXYZ(v);
        return;
    }
    if (order_ >= 1 && order_ <= 5) {
        const int* a = FbxEulerAxes(order_);
        FbxEulerToMatrix(m, order_, v[a[0]], v[a[1]], v[a[2]]);
        return;
    }
    if (order_ == eSphericXYZ) {
        const double k = 0.008726646259971648;
        const double x = v[0] * k, y = v[1] * k, z = v[2] * k;
        FbxQuaternion q(std::cos(y) * std::sin(x) * std::cos(z), std::sin(y) * std::cos(x) + std::sin(z) * std::sin(x),
                        std::sin(z) * std::cos(x) - std::sin(y) * std::sin(x), std::cos(y) * std::cos(x) * std::cos(z));
        m.SetQ(q);
    }
}

void FbxRotationOrder::MatrixToEuler(const FbxAMatrix& m, FbxVector4& out) const {
    if (order_ != eEulerYXZ) {
        double a0, a1, a2;
        FbxMatrixToEuler(m, order_, a0, a1, a2);
        out = FbxVector4(a0, a1, a2, 0);
        return;
    }
    // Rz Rx Ry on column vectors, from the row-vector matrix.
    const double c = std::sqrt(m.mData[1][0] * m.mData[1][0] + m.mData[1][1] * m.mData[1][1]);
    double y, x, z;
    if (c > 3.552713678800501e-15) {
        y = std::atan2(m.mData[0][2], m.mData[2][2]);
        x = std::atan2(-m.mData[1][2], c);
        z = std::atan2(m.mData[1][0], m.mData[1][1]);
    } else {
        y = std::atan2(-m.mData[2][0], m.mData[0][0]);
        x = std::atan2(-m.mData[1][2], c);
        z = 0;
    }
    const double degrees = 57.29577951308232;
    out = FbxVector4(-(y * degrees), -(x * degrees), -(z * degrees), 0);
}

void FbxRotationOrder::M2V(FbxVector4& v, const FbxAMatrix& m) const {
    if (order_ == eEulerXYZ) {
        v = m.GetR();
        return;
    }
    if (order_ >= 1 && order_ <= 5) {
        const int* a = FbxEulerAxes(order_);
        double e0, e1, e2;
        FbxMatrixToEuler(m, order_, e0, e1, e2);
        v[a[0]] = e0;
        v[a[1]] = e1;
        v[a[2]] = e2;
        return;
    }
    if (order_ == eSphericXYZ) {
        // First row of the matrix: the images of the rows' x components.
        const double m00 = m.mData[0][0], m01 = m.mData[0][1], m02 = m.mData[0][2];
        if (!(m00 > -0.9999999999)) {
            v[0] = v[1] = v[2] = 180.0;
            return;
        }
        FbxQuaternion q(0, -m02, m01, m00 + 1);
        q.Normalize();
        const double f = q[1] * q[1] * q[2] * q[2];
        double g = 1;
        if (f > 1e-10) g = std::sqrt((1 - std::sqrt(1 - 4 * f)) * (0.5 / f));
        v[2] = std::asin(g * q[2]) * 114.59155902616465;
        v[1] = std::asin(g * q[1]) * 114.59155902616465;
        FbxQuaternion c = q;
        c.Conjugate();
        FbxQuaternion p = c * m.GetQ();
        p.Normalize();
        v[0] = std::atan2(2 * (p[2] * p[1] + p[3] * p[0]), 2 * (0.5 - p[0] * p[0] - p[2] * p[2])) * 57.29577951308232;
    }
}

namespace {
double Near(double a, double b) {
    const double q = (b - a) / 360.0;
    double k = std::trunc(q);
    const double r = q - k;
    if (r > 0.5) k += 1;
    else if (r < -0.5) k -= 1;
    return a + 360.0 * k;
}
}  // namespace

bool FbxRotationOrder::V2VRefEuler(FbxVector4& out, const FbxVector4& v, const FbxVector4& ref, const int* axes) const {
    if (!axes) return false;
    const int a0 = axes[0], a1 = axes[1], a2 = axes[2];
    const double d0 = Near(v[a0], ref[a0]), d1 = Near(v[a1], ref[a1]), d2 = Near(v[a2], ref[a2]);
    const double f0 = Near(v[a0] + 180, ref[a0]), f1 = Near(180 - v[a1], ref[a1]), f2 = Near(v[a2] + 180, ref[a2]);
    auto sq = [](double x) { return x * x; };
    const double dd = sq(d0 - ref[a0]) + sq(d1 - ref[a1]) + sq(d2 - ref[a2]);
    const double df = sq(f0 - ref[a0]) + sq(f1 - ref[a1]) + sq(f2 - ref[a2]);
    bool flipped;
    if (dd < df) {
        out[a0] = d0; out[a1] = d1; out[a2] = d2;
        flipped = false;
    } else {
        out[a0] = f0; out[a1] = f1; out[a2] = f2;
        flipped = true;
    }
    double fold = std::fmod(std::fmod(out[a1], 360.0) + 360.0, 360.0);
    const bool near90 = std::fabs(fold - 90.0) <= 1e-6, near270 = std::fabs(fold - 270.0) <= 1e-6;
    if (near90 || near270) {
        const double B = ref[a0] - out[a0], D = ref[a2] - out[a2];
        const bool odd = a0 == (a1 + 1) % 3;
        if ((near90 && !odd) || (near270 && odd)) {
            const double C = (D + B) / 2;
            out[a0] += C;
            out[a2] += C;
        } else {
            const double C = (B - D) / 2;
            out[a0] += C;
            out[a2] -= C;
        }
    }
    return flipped;
}

bool FbxRotationOrder::V2VRefXYZ(FbxVector4& out, const FbxVector4& v, const FbxVector4& ref) const {
    static const int xyz[3] = {0, 1, 2};
    return V2VRefEuler(out, v, ref, xyz);
}

bool FbxRotationOrder::ClosestEquivalent(FbxVector4& out, const FbxVector4& v, const FbxVector4& ref) const {
    if (order_ < 0 || order_ > 5) {
        out = v;
        return false;
    }
    out = v;
    return V2VRefEuler(out, v, ref, FbxEulerAxes(order_));
}

void FbxTransform::SetPreRotation(const FbxVector4& angles) {
    rs_flags_ = NonZero(angles) ? (uint8_t)(rs_flags_ | 1) : (uint8_t)(rs_flags_ & ~1);
    pre_.SetROnlyXYZ(angles);
}
void FbxTransform::SetPostRotation(const FbxVector4& angles) {
    rs_flags_ = NonZero(angles) ? (uint8_t)(rs_flags_ | 2) : (uint8_t)(rs_flags_ & ~2);
    post_.SetROnlyXYZ(angles);
}

void FbxTransform::RotationToMatrix(FbxAMatrix& m, const FbxVector4& angles, bool for_limits) const {
    if (rlimits_.GetActive() && (!limit_only_ || for_limits)) {
        FbxAMatrix r;
        order_.V2M(r, angles);
        if (rs_flags_ & 1) r = pre_ * r;
        if (rs_flags_ & 2) r = r * post_.Inverse();
        m = r;
    } else {
        m.SetROnlyXYZ(angles);
    }
}

void FbxTransform::MatrixToRotation(FbxVector4& angles, const FbxAMatrix& m, bool for_limits) const {
    if (rlimits_.GetActive() && (!limit_only_ || for_limits)) {
        FbxAMatrix r = m;
        if (rs_flags_ & 1) r = pre_.Inverse() * r;
        if (rs_flags_ & 2) r = r * post_;
        order_.M2V(angles, r);
    } else {
        angles = m.GetR();
    }
}

void FbxTransform::ComputePivotTranslation(FbxVector4& out, const FbxAMatrix& r, const FbxAMatrix& s) const {
    out = FbxVector4(0, 0, 0, 1);
    const double sx = s.mData[0][0], sy = s.mData[1][1], sz = s.mData[2][2];
    if (flags_ & eScalingPivot) out = FbxVector4((1 - sx) * spiv_[0], (1 - sy) * spiv_[1], (1 - sz) * spiv_[2], 1);
    if (flags_ & eScalingOffset) {
        out[0] += soff_[0];
        out[1] += soff_[1];
        out[2] += soff_[2];
    }
    if (flags_ & eRotationPivot) {
        out[0] -= rpiv_[0];
        out[1] -= rpiv_[1];
        out[2] -= rpiv_[2];
        out = r.MultT(out);
        out[0] += rpiv_[0];
        out[1] += rpiv_[1];
        out[2] += rpiv_[2];
    } else if (flags_ & (eScalingPivot | eScalingOffset)) {
        out = r.MultT(out);
    }
    if (flags_ & eRotationOffset) {
        out[0] += roff_[0];
        out[1] += roff_[1];
        out[2] += roff_[2];
    }
}

void FbxTransform::GetTranslationWithPivots(FbxVector4& out, const FbxVector4& t, const FbxAMatrix& r,
                                            const FbxAMatrix& s) const {
    FbxVector4 p;
    ComputePivotTranslation(p, r, s);
    out = FbxVector4(t[0] + p[0], t[1] + p[1], t[2] + p[2], 1.0);
}

void FbxTransform::ComputeGlobalMatrix(FbxAMatrix& out, const FbxVector4& t, const FbxAMatrix& r,
                                       const FbxAMatrix& s) const {
    if (inherit_type_ == eInheritRrSs) {
        out = r;
        out.mData[3][0] = t[0];
        out.mData[3][1] = t[1];
        out.mData[3][2] = t[2];
        out = out * s;
    } else if (inherit_type_ == eInheritRSrs || inherit_type_ == eInheritRrs) {
        FbxAMatrix m;
        m.SetT(t);
        out = m * r * s;
    }
}

void FbxTransform::ComputeInheritedScaling(FbxAMatrix& out, const FbxAMatrix& sp0, const FbxAMatrix& sl0,
                                           const FbxAMatrix& rl0, const FbxVector4& parent_local_scaling) const {
    FbxAMatrix sp = sp0, sl = sl0, rl = rl0;
    const FbxVector4 zero(0, 0, 0, 1);
    sp.SetT(zero);
    sl.SetT(zero);
    rl.SetT(zero);
    switch (inherit_type_) {
    case eInheritRrSs: out = sp * sl; break;
    case eInheritRSrs: out = rl.Inverse() * sp * rl * sl; break;
    case eInheritRrs: {
        FbxAMatrix p;
        p.SetS(parent_local_scaling);
        out = rl.Inverse() * sp * p.Inverse() * rl * sl;
        break;
    }
    default: break;
    }
}

}  // namespace fbxsdk
