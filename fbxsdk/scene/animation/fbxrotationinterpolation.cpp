// Rotation curves interpolated as quaternions between the keys of their X
// curve: slerp, cubic quaternion splines, stepped splines and the
// tangent-dependent mode, back to Euler angles in the rotation order.
#include "fbxsdk/scene/animation/fbxrotationinterpolation.h"

#include <algorithm>
#include <cmath>

#include "fbxsdk/scene/animation/kfcurvenode.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

namespace {
using Q = FbxQuaternion;

double Dot(const Q& a, const Q& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
Q Scale(const Q& a, double k) { return Q(a[0] * k, a[1] * k, a[2] * k, a[3] * k); }
Q Add(const Q& a, const Q& b) { return Q(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]); }
Q Sub(const Q& a, const Q& b) { return Add(a, Scale(b, -1)); }
Q Neg(const Q& a) { return Scale(a, -1); }
// b turned into the hemisphere of a.
Q Align(const Q& a, const Q& b) { return Dot(a, b) < 0 ? Neg(b) : b; }

double Seconds(FbxTime t) { return t.GetSecondDouble(); }

// The index of a key of the curve at exactly the time, or -1.
int KeyAt(const KFCurve& c, FbxTime t) {
    const double f = c.KeyFind(t);
    const int k = (int)std::llround(f);
    return k >= 0 && k < c.KeyGetCount() && std::fabs(f - k) < 1e-9 && c.KeyGetTime(k) == t ? k : -1;
}

// The rotation matrix of three Euler curves at a time.
FbxAMatrix RotationAt(const KFCurve* const curves[3], const FbxRotationOrder& order, FbxTime t) {
    FbxAMatrix m;
    order.V2M(m, FbxVector4(curves[0]->Evaluate(t), curves[1]->Evaluate(t), curves[2]->Evaluate(t), 0));
    return m;
}

float TCBValue(const KFCurve& c, int k, int word) {
    if (word == 0) return c.KeyGetTCBTension(k);
    if (word == 1) return c.KeyGetTCBContinuity(k);
    return c.KeyGetTCBBias(k);
}

}  // namespace

FbxQuaternion FbxQuaternion::Slerp(const FbxQuaternion& a, const FbxQuaternion& b, double u) {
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

FbxQuaternion FbxQuaternion::Lerp(const FbxQuaternion& a, const FbxQuaternion& b, double u) {
    return Add(Scale(a, 1 - u), Scale(b, u));
}

FbxQuaternion FbxQuaternion::Double(const FbxQuaternion& p, const FbxQuaternion& q) {
    return Sub(Scale(q, 2 * Dot(p, q)), p);
}

FbxQuaternion FbxQuaternion::SplineControl(const FbxQuaternion& prev, const FbxQuaternion& q, const FbxQuaternion& next,
                                           bool before) {
    Q a = Add(Double(prev, q), next);
    a.Normalize();
    if (!before) a = Double(a, q);
    return Slerp(q, a, 1.0 / 3.0);
}

FbxQuaternion FbxQuaternion::BezierSlerp(const FbxQuaternion& p0, const FbxQuaternion& p1, const FbxQuaternion& p2,
                                         const FbxQuaternion& p3, double u) {
    const Q a = Slerp(p0, p1, u), b = Slerp(p1, p2, u), c = Slerp(p2, p3, u);
    return Slerp(Slerp(a, b, u), Slerp(b, c, u), u);
}

FbxQuaternion FbxQuaternion::BezierLerp(const FbxQuaternion& p0, const FbxQuaternion& p1, const FbxQuaternion& p2,
                                        const FbxQuaternion& p3, double u) {
    const Q a = Lerp(p0, p1, u), b = Lerp(p1, p2, u), c = Lerp(p2, p3, u);
    return Lerp(Lerp(a, b, u), Lerp(b, c, u), u);
}

void KFCurveNode::GetKeyQuaternions(const KFCurve* const curves[3], int rotation_order, FbxTime before, FbxTime from,
                                    FbxTime to, FbxTime after, FbxQuaternion out[4], FbxAMatrix& start) {
    const FbxRotationOrder order(rotation_order);
    auto matrix_at = [&](FbxTime t) { return RotationAt(curves, order, t); };
    start = matrix_at(from);
    const FbxAMatrix inv = start.Inverse();
    const FbxTime times[4] = {before, from, to, after};
    for (int i = 0; i < 4; i++) out[i] = (inv * (i == 1 ? start : matrix_at(times[i]))).GetQ();
    for (int i = 1; i < 4; i++) out[i] = Align(out[i - 1], out[i]);
}

bool FbxInterpolateRotationCurves(const KFCurve* const curves[3], int mode, int rotation_order, FbxTime time,
                                  double out[3]) {
    if (mode < 1 || mode > 4) return false;
    for (int i = 0; i < 3; i++)
        if (!curves[i]) return false;
    const KFCurve& x = *curves[0];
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
    const FbxRotationOrder order(rotation_order);
    auto matrix_at = [&](FbxTime t) { return RotationAt(curves, order, t); };
    FbxAMatrix base, inv;
    Q qp, qo, qn, qq;
    if (mode == 1) {
        base = matrix_at(to);
        inv = base.Inverse();
        const FbxAMatrix mc = inv * matrix_at(tn);
        qo = (inv * base).GetQ();
        qn = mc.GetQ();
        // Without a key before or after, the missing neighbour mirrors the
        // segment.
        qp = has_p ? (inv * matrix_at(tp)).GetQ() : mc.Inverse().GetQ();
        qq = has_q ? (inv * matrix_at(tq)).GetQ() : (mc * mc).GetQ();
        qo = Align(qp, qo);
        qn = Align(qo, qn);
        qq = Align(qn, qq);
    } else {
        Q q[4];
        KFCurveNode::GetKeyQuaternions(curves, rotation_order, tp, to, tn, tq, q, base);
        qp = q[0], qo = q[1], qn = q[2], qq = q[3];
        inv = base.Inverse();
    }
    const uint32_t flags = x.KeyGetFlags(o);
    const uint32_t interpolation = flags & KFCurveFlag::InterpolationMask;
    Q result;
    if (mode == 2) {
        result = Q::Slerp(qo, qn, u);
    } else if (mode == 4 && interpolation == KFCurveFlag::Constant) {
        result = (flags & KFCurveFlag::ConstantNext) ? qn : qo;
    } else if (mode == 3 || mode == 4) {
        const Q c1 = Q::SplineControl(qp, qo, qn, true), c2 = Q::SplineControl(qo, qn, qq, false);
        result = Q::BezierSlerp(qo, c1, c2, qn, u);
    } else if (interpolation == KFCurveFlag::Linear) {
        result = Q::Lerp(qo, qn, u);
    } else if (interpolation == KFCurveFlag::Cubic) {
        // Tangent-dependent: the quaternion Bezier whose control points come
        // from the keys' own tangents.
        const double span = Seconds(tn) - Seconds(to);
        auto rate = [](const Q& a, const Q& b, double dt) { return dt > 0 ? Scale(Sub(b, a), 1 / dt) : Sub(b, a); };
        const Q v = rate(qp, qo, Seconds(to) - Seconds(tp));
        const Q w = rate(qo, qn, span);
        const Q xr = rate(qn, qq, Seconds(tq) - Seconds(tn));
        // A control point given by Euler values of the three curves, relative
        // to the rotation at the start key.
        auto euler_control = [&](bool right) {
            const FbxTime at = right ? to : tn;
            const FbxTime probe = right ? to + FbxTime((tn - to).Get() / 3) : tn - FbxTime((tn - to).Get() / 3);
            double e[3];
            e[0] = right ? x.KeyGetRightBezierValue(o) : x.KeyGetLeftBezierValue(n);
            for (int i = 1; i < 3; i++) {
                const KFCurve& c = *curves[i];
                const int k = KeyAt(c, at);
                e[i] = k >= 0 ? (right ? c.KeyGetRightBezierValue(k) : c.KeyGetLeftBezierValue(k)) : c.Evaluate(probe);
            }
            FbxAMatrix m;
            m.SetR(FbxVector4(e[0], e[1], e[2], 0));
            return (inv * m).GetQ();
        };
        const uint32_t mode_o = flags & KFCurveFlag::TangentModeMask;
        Q c1;
        if (mode_o & KFCurveFlag::TangeantTCB) {
            const double t = TCBValue(x, o, 0), k = TCBValue(x, o, 1), b = TCBValue(x, o, 2);
            const Q ww = Scale(w, (1 - k) * (1 - b));
            const Q vv = Seconds(to) - Seconds(tp) == 0 ? ww : Scale(v, (1 + k) * (1 + b));
            c1 = Add(qo, Scale(Add(vv, ww), (1 - t) / 2 * span / 3));
        } else if (mode_o & KFCurveFlag::TangeantAuto) {
            double bias[4];
            bias[0] = x.KeyGetRightAuto(o);
            for (int i = 1; i < 3; i++) {
                const int k = KeyAt(*curves[i], to);
                bias[i] = k > 0 ? curves[i]->KeyGetRightAuto(k) : 0;
            }
            bias[3] = (bias[0] + bias[1] + bias[2]) / 3;
            Q tangent;
            for (int i = 0; i < 4; i++) KFCurve::AutoBlendRight(tangent[i], bias[i], v[i], w[i]);
            c1 = Add(qo, Scale(tangent, span / 3));
        } else {
            c1 = euler_control(true);
        }
        const uint32_t flags_n = x.KeyGetFlags(n);
        const uint32_t mode_n = flags_n & KFCurveFlag::TangentModeMask;
        Q c2;
        if (mode_n & KFCurveFlag::TangeantTCB) {
            const double t = TCBValue(x, n, 0), k = TCBValue(x, n, 1), b = TCBValue(x, n, 2);
            const Q ww = Scale(w, (1 - k) * (1 + b));
            const Q vv = Seconds(tq) - Seconds(tn) == 0 ? ww : Scale(xr, (1 + k) * (1 - b));
            c2 = Sub(qn, Scale(Add(ww, vv), (1 - t) / 2 * span / 3));
        } else if (mode_n & KFCurveFlag::TangeantAuto) {
            double bias[4];
            bias[0] = x.KeyGetLeftAuto(n, true);
            for (int i = 1; i < 3; i++) {
                const KFCurve& c = *curves[i];
                const int k = KeyAt(c, tn);
                bias[i] = k >= 0 && k < c.KeyGetCount() - 1 ? c.KeyGetLeftAuto(k, true) : 0;
            }
            bias[3] = (bias[0] + bias[1] + bias[2]) / 3;
            Q tangent;
            for (int i = 0; i < 4; i++) KFCurve::AutoBlendLeft(tangent[i], bias[i], w[i], xr[i]);
            c2 = Sub(qn, Scale(tangent, span / 3));
        } else {
            c2 = euler_control(false);
        }
        c1 = Align(qo, c1);
        c2 = Align(c1, c2);
        const Q r = Align(c2, qn);
        result = Q::BezierLerp(qo, c1, c2, r, u);
    } else {
        return false;
    }
    FbxAMatrix rotation;
    rotation.SetQ(result);
    FbxVector4 euler;
    order.M2V(euler, base * rotation);
    for (int i = 0; i < 3; i++) out[i] = euler[i];
    return true;
}

}  // namespace fbxsdk
