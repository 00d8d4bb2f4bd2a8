// Rotation curve nodes interpolated as quaternions between the keys of
// their X curve: slerp, cubic quaternion splines, stepped splines and the
// tangent-dependent mode, back to Euler angles in the node's order.
#include <cmath>

#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

namespace {
using Q = FbxQuaternion;

double Dot(const Q& a, const Q& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
Q Scale(const Q& a, double k) { return Q(a[0] * k, a[1] * k, a[2] * k, a[3] * k); }
Q Add(const Q& a, const Q& b) { return Q(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]); }
Q Neg(const Q& a) { return Scale(a, -1); }

Q Slerp(const Q& a, const Q& b, double u) {
    double d = Dot(a, b);
    double sb = 1;
    if (d < 0) {
        d = -d;
        sb = -1;
    }
    double wa, wb;
    if (1 - d > 2.220446049250313e-16) {
        const double theta = std::acos(std::min(1.0, d));
        wa = std::sin((1 - u) * theta) / std::sin(theta);
        wb = std::sin(u * theta) / std::sin(theta);
    } else {
        wa = 1 - u;
        wb = u;
    }
    return Add(Scale(a, wa), Scale(b, wb * sb));
}
Q Lerp(const Q& a, const Q& b, double u) { return Add(Scale(a, 1 - u), Scale(b, u)); }
Q Double(const Q& p, const Q& q) { return Add(Scale(q, 2 * Dot(p, q)), Neg(p)); }
Q SplineControl(const Q& prev, const Q& q, const Q& next, bool before) {
    Q a = Add(Double(prev, q), next);
    a.Normalize();
    if (!before) a = Double(a, q);
    return Slerp(q, a, 1.0 / 3.0);
}
Q BezierSlerp(const Q& p0, const Q& p1, const Q& p2, const Q& p3, double u) {
    const Q a = Slerp(p0, p1, u), b = Slerp(p1, p2, u), c = Slerp(p2, p3, u);
    return Slerp(Slerp(a, b, u), Slerp(b, c, u), u);
}

}  // namespace

bool FbxAnimCurveNode::InterpolateRotation(double* out, FbxTime time) {
    const int mode = quaternion_mode_;
    if (mode < 1 || mode > 4 || GetChannelsCount() < 3) return false;
    KFCurve* c[3];
    for (unsigned i = 0; i < 3; i++) {
        FbxAnimCurve* curve = GetCurve(i);
        c[i] = curve ? curve->GetKFCurve() : nullptr;
        if (!c[i]) return false;
    }
    const KFCurve& x = *c[0];
    const int count = x.KeyGetCount();
    if (count < 2) return false;
    const double f = x.KeyFind(time);
    const int o = (int)std::floor(f), n = (int)std::ceil(f);
    if (o == n || o < 0 || n > count - 1) return false;
    const double u = f - o;
    const FbxTime to = x.KeyGetTime(o), tn = x.KeyGetTime(n);
    const bool has_p = o > 0, has_q = n + 1 < count;
    const FbxTime tp = has_p ? x.KeyGetTime(o - 1) : to - (tn - to);
    const FbxTime tq = has_q ? x.KeyGetTime(n + 1) : tn + (tn - to);
    const FbxRotationOrder order(GetRotationOrder());
    auto matrix_at = [&](FbxTime t) {
        FbxAMatrix m;
        order.V2M(m, FbxVector4(c[0]->Evaluate(t), c[1]->Evaluate(t), c[2]->Evaluate(t), 0));
        return m;
    };
    const FbxAMatrix base = matrix_at(to);
    const FbxAMatrix inv = base.Inverse();
    Q qp = (inv * matrix_at(tp)).GetQ(), qo = (inv * base).GetQ(), qn = (inv * matrix_at(tn)).GetQ(),
      qq = (inv * matrix_at(tq)).GetQ();
    if (mode == 1) {
        // Without a key before or after, the missing neighbour mirrors the segment.
        FbxAMatrix mc = inv * matrix_at(tn);
        if (!has_p) qp = mc.Inverse().GetQ();
        if (!has_q) qq = (mc * mc).GetQ();
    }
    if (Dot(qp, qo) < 0) qo = Neg(qo);
    if (Dot(qo, qn) < 0) qn = Neg(qn);
    if (Dot(qq, qn) < 0) qq = Neg(qq);
    const uint32_t flags = x.KeyGetFlags(o);
    Q result;
    if (mode == 2) {
        result = Slerp(qo, qn, u);
    } else if (mode == 4 && (flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CONSTANT) {
        result = (flags & KFCURVE_CONSTANT_NEXT) ? qn : qo;
    } else if (mode == 1 && (flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_LINEAR) {
        result = Lerp(qo, qn, u);
        result.Normalize();
    } else if (mode == 1 && (flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CONSTANT) {
        return false;
    } else {
        const Q c1 = SplineControl(qp, qo, qn, true), c2 = SplineControl(qo, qn, qq, false);
        result = BezierSlerp(qo, c1, c2, qn, u);
    }
    FbxAMatrix r;
    r.SetQ(result);
    FbxVector4 euler;
    order.M2V(euler, base * r);
    for (int i = 0; i < 3; i++) out[i] = euler[i];
    return true;
}

}  // namespace fbxsdk
