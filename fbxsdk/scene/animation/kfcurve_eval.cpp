// Evaluation of the key store: values and slopes at times and fractional
// indices, key derivatives by tangent mode, extrapolation, and the tangent
// and attribute editing of single keys.
#include <algorithm>
#include <cmath>

#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

namespace {
double Sec(FbxTime t) { return t.GetSecondDouble(); }
bool IsCubic(uint32_t f) { return (f & KFCurveFlag::Cubic) != 0; }
bool IsLinear(uint32_t f) { return (f & KFCurveFlag::InterpolationMask) == KFCurveFlag::Linear; }
bool IsConstant(uint32_t f) { return (f & KFCurveFlag::InterpolationMask) == KFCurveFlag::Constant; }
uint32_t Mode(uint32_t f) { return f & KFCurveFlag::TangentModeMask; }
bool IsAuto(uint32_t f) { return Mode(f) == KFCurveFlag::TangeantAuto || Mode(f) == KFCurveFlag::TangeantAutoBreak; }
bool IsTCB(uint32_t f) { return Mode(f) == KFCurveFlag::TangeantTCB; }
bool IsUserOrBreak(uint32_t f) { return Mode(f) == KFCurveFlag::TangeantUser || Mode(f) == KFCurveFlag::TangeantBreak; }
bool Has(uint32_t f, uint32_t bits) { return (f & bits) == bits; }

float Lerp(float a, float b, float f) { return a + (b - a) * f; }
// Cubic Bezier by repeated linear interpolation, in float.
float Bezier(float p0, float p1, float p2, float p3, float f) {
    const float a = Lerp(p0, p1, f), b = Lerp(p1, p2, f), c = Lerp(p2, p3, f);
    const float d = Lerp(a, b, f), e = Lerp(b, c, f);
    return Lerp(d, e, f);
}
double BezierD(double p0, double p1, double p2, double p3, double f) {
    const double a = p0 + (p1 - p0) * f, b = p1 + (p2 - p1) * f, c = p2 + (p3 - p2) * f;
    const double d = a + (b - a) * f, e = b + (c - b) * f;
    return d + (e - d) * f;
}
// Derivative of a cubic Bezier with respect to its parameter.
double BezierSlope(double p0, double p1, double p2, double p3, double f) {
    const double a = 3 * (p1 - p0), b = 3 * (p2 - p1), c = 3 * (p3 - p2);
    const double d = a + (b - a) * f, e = b + (c - b) * f;
    return d + (e - d) * f;
}
}  // namespace

double KFCurveBezierTimeResidual(double p, double target, double w1, double w2) {
    return BezierD(0.0, w1, 1.0 - w2, 1.0, 1.0 - p) - target;
}

float KFCurveSecantRoot(double (*residual)(double, double, double, double), double a, double b, double target,
                        double w1, double w2) {
    return KFCurve::FindRootSecant(residual, a, b, target, w1, w2);
}

float KFCurve::FindRootSecant(double (*residual)(double, double, double, double), double a, double b, double target,
                              double w1, double w2) {
    double ra = residual(a, target, w1, w2), rb = residual(b, target, w1, w2);
    double x, r, xp, rp;
    if (std::fabs(ra) < std::fabs(rb)) {
        x = a, r = ra, xp = b, rp = rb;
    } else {
        x = b, r = rb, xp = a, rp = ra;
    }
    for (int step = 0; step < 15; step++) {
        if (r == 0.0 || r == rp) break;
        const double dx = (xp - x) * r / (r - rp);
        xp = x;
        rp = r;
        x = x + dx;
        r = residual(x, target, w1, w2);
        if (std::fabs(dx) < 0.000001) break;
    }
    return (float)x;
}

// ---------------------------------------------------------------------------
// Auto tangents

void KFCurve::KeySecants(int i, double& left, double& right) const { GetChordSlopes(left, right, *this, i); }

void KFCurve::GetChordSlopes(double& left, double& right, const KFCurve& c, int i) {
    const int n = c.KeyGetCount();
    left = right = 0;
    if (n == 0 || i < 0 || i >= n) return;
    if (i > 0) left = (c.Slot(i).mValue - c.Slot(i - 1).mValue) / Sec(c.Slot(i).mTime - c.Slot(i - 1).mTime);
    if (i < n - 1) right = (c.Slot(i + 1).mValue - c.Slot(i).mValue) / Sec(c.Slot(i + 1).mTime - c.Slot(i).mTime);
    if (n == 1) return;
    if (i == 0) left = right;
    if (i == n - 1) right = left;
}

namespace {
double Lin(double b, double a, double c) { return ((100 - b) * c + (b + 100) * a) / 200; }
double BlendLeft(double x, double a, double b);
double BlendRight(double x, double a, double b);
}  // namespace

double KFCurveAutoBlendLeft(double x, double a, double b) {
    double out;
    KFCurve::AutoBlendLeft(out, x, a, b);
    return out;
}

double KFCurveAutoBlendRight(double x, double a, double b) {
    double out;
    KFCurve::AutoBlendRight(out, x, a, b);
    return out;
}

void KFCurve::AutoBlendLeft(double& out, double x, double a, double b) { out = BlendLeft(x, a, b); }
void KFCurve::AutoBlendRight(double& out, double x, double a, double b) { out = BlendRight(x, a, b); }

namespace {
double BlendLeft(double x, double a, double b) {
    if (std::fabs(x - 100) < 1e-5) return a;
    if (std::fabs(x + 100) < 1e-5) return b;
    if (x > 500) return Lin(x, a, b) + ((x - 500) / 500) * ((x - 500) / 500) * (a > b ? 1000 : -1000);
    if (x < -500) return Lin(x, a, b) + ((x + 500) / -500) * ((x + 500) / -500) * (a > b ? -1000 : 1000);
    return Lin(x, a, b);
}

double BlendRight(double x, double a, double b) {
    const double l = Lin(x, b, a);
    const bool up = std::fabs(a - b) < 1e-5 ? b >= a : b > a;
    const double s = up ? 1000 : -1000;
    if (x > 500) return l + ((x - 500) / 500) * ((x - 500) / 500) * s;
    if (x < -500) return l + ((x + 500) / -500) * ((x + 500) / -500) * -s;
    return l;
}

// The bias whose blend gives derivative e; first the left blend, then its
// mirror (right) with the slopes' roles exchanged.
double InverseBlend(double e, double a, double b, bool right) {
    if (std::fabs(e) < 1e-5) e = 0;
    double c = right ? BlendRight(500, a, b) : BlendLeft(500, a, b);
    double d = right ? BlendRight(-500, a, b) : BlendLeft(-500, a, b);
    if (std::fabs(c) < 1e-5) c = 0;
    if (std::fabs(d) < 1e-5) d = 0;
    // The right blend is the left one with the slopes exchanged.
    const double p = right ? b : a, q = right ? a : b;
    const bool above = p > q ? e > c : e < c;
    const bool below = p > q ? e < d : e > d;
    auto solve = [&](double g, double h, bool larger) {
        const double l = g / 250000;
        const double r = h * h - 4 * l * ((p + q) / 2 + g - e);
        const double root = std::sqrt(std::max(0.0, r));
        const double x1 = (root - h) / (2 * l), x2 = (-root - h) / (2 * l);
        return larger ? std::max(x1, x2) : std::min(x1, x2);
    };
    if (above) {
        const double g = p > q ? 1000 : -1000;
        return solve(g, (p - q) / 200 - 2 * g / 500, true);
    }
    if (below) {
        const double g = p > q ? -1000 : 1000;
        return solve(g, 2 * g / 500 + (p - q) / 200, false);
    }
    if (std::fabs(a - b) < 1e-5) return 0;
    return right ? (200 * e - 100 * a - 100 * b) / (b - a) : (200 * e - 100 * a - 100 * b) / (a - b);
}
}  // namespace

namespace {
// One side's derivative of a bias, or bias of a derivative, from the key's
// chord slopes; 0 for a curve without keys.
double SideFromChords(const KFCurve& c, int k, bool right, bool to_bias, double value) {
    if (c.KeyGetCount() == 0) return 0;
    double sl, sr, out;
    KFCurve::GetChordSlopes(sl, sr, c, k);
    if (to_bias) return InverseBlend(value, sl, sr, right);
    if (right)
        KFCurve::AutoBlendRight(out, value, sl, sr);
    else
        KFCurve::AutoBlendLeft(out, value, sl, sr);
    return out;
}
}  // namespace

void KFCurve::LeftDerivativeFromAuto(double& out, double bias, const KFCurve& c, int k) {
    out = SideFromChords(c, k, false, false, bias);
}
void KFCurve::RightDerivativeFromAuto(double& out, double bias, const KFCurve& c, int k) {
    out = SideFromChords(c, k, true, false, bias);
}
void KFCurve::LeftAutoFromDerivative(double& bias, double& derivative, const KFCurve& c, int k) {
    if (std::fabs(derivative) < 1e-5) derivative = 0;
    bias = SideFromChords(c, k, false, true, derivative);
}
void KFCurve::RightAutoFromDerivative(double& bias, double& derivative, const KFCurve& c, int k) {
    if (std::fabs(derivative) < 1e-5) derivative = 0;
    bias = SideFromChords(c, k, true, true, derivative);
}
void KFCurve::AutoFromDerivatives(double& left_bias, double& right_bias, double left, double right, const KFCurve& c,
                                  int k) {
    LeftAutoFromDerivative(left_bias, left, c, k);
    RightAutoFromDerivative(right_bias, right, c, k);
}

int KFCurve::ClampedAutoSlope(double& out, double& out2, const KFCurve& c, int k) {
    const int n = c.KeyGetCount();
    out = out2 = 0;
    // No clamping at the ends.
    if (k < 1) return n;
    if (k >= n - 1) return n - 1;
    const double v0 = c.KeyGetValue(k - 1), v1 = c.KeyGetValue(k), v2 = c.KeyGetValue(k + 1);
    const double t0 = Sec(c.KeyGetTime(k - 1)), t1 = Sec(c.KeyGetTime(k)), t2 = Sec(c.KeyGetTime(k + 1));
    const double L = 3 * (v1 - v0) / (t1 - t0), R = 3 * (v2 - v1) / (t2 - t1), C = (v2 - v0) / (t2 - t0);
    double slope = 0;
    if ((L < 0) == (R < 0) && (C < 0) == (R < 0)) slope = R >= 0 ? std::min({C, R, L}) : std::max({C, R, L});
    out = out2 = slope;
    return L < 0 ? -1 : 1;
}

double KFCurveAutoToLeftDerivative(const KFCurve& c, int i, double v) {
    double out;
    KFCurve::LeftDerivativeFromAuto(out, v, c, i);
    return out;
}
double KFCurveAutoToRightDerivative(const KFCurve& c, int i, double v) {
    double out;
    KFCurve::RightDerivativeFromAuto(out, v, c, i);
    return out;
}
double KFCurveLeftDerivativeToAuto(const KFCurve& c, int i, double s) {
    double bias;
    KFCurve::LeftAutoFromDerivative(bias, s, c, i);
    return bias;
}
double KFCurveRightDerivativeToAuto(const KFCurve& c, int i, double s) {
    double bias;
    KFCurve::RightAutoFromDerivative(bias, s, c, i);
    return bias;
}
double KFCurveProgressiveClampDerivative(const KFCurve& c, int i) {
    double out, unused;
    KFCurve::ClampedAutoSlope(out, unused, c, i);
    return out;
}

double KFCurve::AutoToLeft(int i, double v) const { return KFCurveAutoToLeftDerivative(*this, i, v); }
double KFCurve::AutoToRight(int i, double v) const { return KFCurveAutoToRightDerivative(*this, i, v); }
double KFCurve::ProgressiveClamp(int i) const { return KFCurveProgressiveClampDerivative(*this, i); }

// ---------------------------------------------------------------------------
// Key derivatives

void KFCurve::KeyGetClampFlat(int i, bool& left_flat, bool& right_flat) const {
    left_flat = right_flat = false;
    const int n = KeyGetCount();
    if (i < 0 || i >= n) return;
    const uint32_t f = KeyGetFlags(i);
    if (!Has(f, KFCurveFlag::TangeantAuto) || !Has(f, KFCurveFlag::GenericClamp)) return;
    const float x = Slot(i).mValue;
    bool prev_cubic = false;
    if (i >= 1 && IsCubic(KeyGetFlags(i - 1))) {
        prev_cubic = true;
        if (std::fabs((double)(x - Slot(i - 1).mValue)) <= 0.0001) {
            left_flat = true;
            if (!(f & KFCurveFlag::GenericBreak)) {
                right_flat = true;
                return;
            }
        }
    }
    if (i < n - 1 && std::fabs((double)(x - Slot(i + 1).mValue)) <= 0.0001) {
        right_flat = true;
        if (!(f & KFCurveFlag::GenericBreak) && prev_cubic) left_flat = true;
    }
}

float KFCurve::KeyGetRightDerivative(int i) const {
    const int n = KeyGetCount();
    if (i < 0) return 0;
    if (i >= n - 1) return n > 1 ? KeyGetLeftDerivative(i) : 0.0f;
    const KFCurveKeyAttr& a = *KeyGetAttr(i);
    const uint32_t f = a.mFlags;
    if (IsLinear(f)) return (float)((Slot(i + 1).mValue - Slot(i).mValue) / Sec(Slot(i + 1).mTime - Slot(i).mTime));
    if (!IsCubic(f)) return 0;
    if (IsAuto(f)) {
        bool lf, rf;
        KeyGetClampFlat(i, lf, rf);
        if (rf) return 0;
        const double av = a.mData[0];
        if (Has(f, KFCurveFlag::GenericClampProgressive)) return (float)ProgressiveClamp(i);
        if (Has(f, KFCurveFlag::GenericTimeIndependent) && std::fabs(av) < 0.01) {
            const int j = i == 0 ? i : i - 1;
            return (float)((Slot(i + 1).mValue - Slot(j).mValue) / Sec(Slot(i + 1).mTime - Slot(j).mTime));
        }
        return (float)AutoToRight(i, av);
    }
    if (IsTCB(f)) {
        const double t = a.mData[0], c = a.mData[1], b = a.GetBias();
        if (i == 0)
            return (float)((1 - b) * (1 - c) * (Slot(1).mValue - Slot(0).mValue) / Sec(Slot(1).mTime - Slot(0).mTime) *
                           (1 - t));
        double sl, sr;
        KeySecants(i, sl, sr);
        return (float)((1 - t) * 0.5 * ((1 + b) * (1 + c) * sl + (1 - c) * (1 - b) * sr));
    }
    if (IsUserOrBreak(f)) return a.mData[0];
    return 0;
}

float KFCurve::KeyGetLeftDerivative(int i) const {
    const int n = KeyGetCount();
    if (i < 0 || i >= n) return 0;
    if (i == 0) return n > 1 ? KeyGetRightDerivative(0) : 0.0f;
    const KFCurveKeyAttr& p = *KeyGetAttr(i - 1);
    const KFCurveKeyAttr& k = *KeyGetAttr(i);
    const uint32_t pf = p.mFlags, kf = k.mFlags;
    auto neighbour = [&]() {
        const int j = i == n - 1 ? i : i + 1;
        return (Slot(j).mValue - Slot(i - 1).mValue) / Sec(Slot(j).mTime - Slot(i - 1).mTime);
    };
    if (IsLinear(pf)) return (float)((Slot(i).mValue - Slot(i - 1).mValue) / Sec(Slot(i).mTime - Slot(i - 1).mTime));
    if (!IsCubic(pf)) return 0;
    if (!IsCubic(kf)) {
        if (IsAuto(pf)) {
            const double av = p.mData[1];
            if (Has(pf, KFCurveFlag::GenericClampProgressive)) return (float)ProgressiveClamp(i);
            if (Has(pf, KFCurveFlag::GenericTimeIndependent) && std::fabs(av) < 0.01) return (float)neighbour();
            return (float)AutoToLeft(i, av);
        }
        if (IsTCB(pf)) return IsLinear(kf) && i < n - 1 ? KeyGetRightDerivative(i) : 0.0f;
        if (IsUserOrBreak(pf)) return p.mData[1];
        return 0;
    }
    if (IsAuto(kf)) {
        bool lf, rf;
        KeyGetClampFlat(i, lf, rf);
        if (lf) return 0;
        double av = p.mData[1];
        if (IsTCB(pf)) {
            if (kf & KFCurveFlag::GenericBreak)
                av = 100;
            else
                av = i < n - 1 ? -k.mData[0] : 0.0;
        }
        if (Has(kf, KFCurveFlag::GenericClampProgressive)) return (float)ProgressiveClamp(i);
        if (Has(kf, KFCurveFlag::GenericTimeIndependent) && std::fabs(av) < 0.01) return (float)neighbour();
        return (float)AutoToLeft(i, av);
    }
    auto tcb = [&](double t, double c, double b) {
        double sl, sr;
        KeySecants(i, sl, sr);
        if (i < n - 1) return (1 - t) * 0.5 * ((1 + c) * (1 - b) * sr + (1 - c) * (1 + b) * sl);
        return (1 + b) * (1 - c) * sl * (1 - t);
    };
    if (IsTCB(kf)) return (float)tcb(k.mData[0], k.mData[1], k.GetBias());
    if (Mode(kf) == KFCurveFlag::TangeantUser) {
        if (IsTCB(pf)) return i < n - 1 ? k.mData[0] : 0.0f;
        return p.mData[1];
    }
    if (Mode(kf) == KFCurveFlag::TangeantBreak) {
        if (IsTCB(pf)) return (float)tcb(p.mData[0], p.mData[1], p.GetBias());
        return p.mData[1];
    }
    return 0;
}

bool KFCurve::KeyIsRightWeighted(int i) const {
    if (i < 0 || i >= KeyGetCount() - 1) return false;
    const uint32_t f = KeyGetFlags(i);
    return IsCubic(f) && (f & (KFCurveFlag::TangeantAuto | KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak)) &&
           (f & KFCurveFlag::WeightedRight);
}
bool KFCurve::KeyIsLeftWeighted(int i) const {
    if (i <= 0 || i >= KeyGetCount()) return false;
    return (KeyGetFlags(i - 1) & KFCurveFlag::WeightedNextLeft) != 0;
}
double KFCurve::KeyGetRightWeight(int i) const {
    return KeyIsRightWeighted(i) ? KeyGetAttr(i)->mWeight[0] / (double)KFCURVE_WEIGHT_DIVIDER : 1.0 / 3.0;
}
double KFCurve::KeyGetLeftWeight(int i) const {
    return KeyIsLeftWeighted(i) ? KeyGetAttr(i - 1)->mWeight[1] / (double)KFCURVE_WEIGHT_DIVIDER : 1.0 / 3.0;
}

float KFCurve::KeyGetLeftBezierValue(int i) const {
    const int n = KeyGetCount();
    if (n == 0) return 0;
    if (n == 1 || i <= 0) return Slot(0).mValue;
    if (i >= n) return 0;
    const uint32_t pf = KeyGetFlags(i - 1);
    if (IsConstant(pf)) return Slot(i).mValue;
    if (IsLinear(pf) || IsCubic(pf))
        return (float)(Slot(i).mValue - KeyGetLeftDerivative(i) * Sec(Slot(i).mTime - Slot(i - 1).mTime) / 3);
    return 0;
}
float KFCurve::KeyGetRightBezierValue(int i) const {
    const int n = KeyGetCount();
    if (n == 0) return 0;
    if (n == 1) return Slot(0).mValue;
    if (i >= n - 1) return Slot(n - 1).mValue;
    if (i < 0) return 0;
    const uint32_t f = KeyGetFlags(i);
    if (IsConstant(f)) return Slot(i).mValue;
    if (IsLinear(f) || IsCubic(f))
        return (float)(Slot(i).mValue + KeyGetRightDerivative(i) * Sec(Slot(i + 1).mTime - Slot(i).mTime) / 3);
    return 0;
}

// ---------------------------------------------------------------------------
// Values

float KFCurve::SegmentValue(int c, int d, double f) const {
    const uint32_t fl = KeyGetFlags(c);
    const float vc = Slot(c).mValue, vd = Slot(d).mValue;
    if (IsConstant(fl)) return (fl & KFCurveFlag::ConstantNext) ? vd : vc;
    if (IsLinear(fl)) return (float)(vc + ((double)vd - vc) * f);
    if (!IsCubic(fl)) return 0;
    const double dt = Sec(Slot(d).mTime - Slot(c).mTime);
    const double rd = KeyGetRightDerivative(c), ld = KeyGetLeftDerivative(d);
    if (!(fl & KFCurveFlag::WeightedMask)) {
        const float p1 = (float)(vc + rd * dt / 3), p2 = (float)(vd - ld * dt / 3);
        return Bezier(vc, p1, p2, vd, (float)f);
    }
    const double wr = KeyGetRightWeight(c), wl = KeyGetLeftWeight(d);
    const double s = 1.0 - KFCurveSecantRoot(&KFCurveBezierTimeResidual, 0.0, 1.0, f, wr, wl);
    const float p1 = (float)(vc + rd * dt * wr), p2 = (float)(vd - ld * dt * wl);
    return Bezier(vc, p1, p2, vd, (float)s);
}

float KFCurve::EvaluateIndex(double x) const {
    const int n = KeyGetCount();
    if (n == 0) return default_;
    if (n == 1) return Slot(0).mValue;
    const double cf = std::floor(x), df = std::ceil(x);
    if (cf < 0 || df > n - 1) return 0;
    const int c = (int)cf, d = (int)df;
    if (c == d) return Slot(c).mValue;
    return SegmentValue(c, d, x - c);
}

double KFCurve::KeyFindExtrapolated(FbxTime t, int* search_index) const {
    const int n = KeyGetCount();
    if (n == 0) return -1.0;
    int& s = search_index ? *search_index : search_cache_;
    const int64_t tf = Slot(0).mTime.Get(), tl = Slot(n - 1).mTime.Get();
    const int64_t p = tl - tf;
    const int64_t tt = t.Get();
    if (tt < tf) {
        if (pre_type_ == KFCURVE_EXTRAPOLATION_CONST) {
            s = 0;
            return 0.0;
        }
        const double limit = std::max((double)tf - (double)pre_count_ * (double)p, -9.2e18);
        if ((double)tt > limit && p > 0) {
            const int64_t m = (tt - tf) / p;
            const int64_t d = (tt - tf) - m * p;
            int64_t tp = tt;
            if (pre_type_ == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION && m % 2 == 0)
                tp = tf - d;
            else if (pre_type_ == KFCURVE_EXTRAPOLATION_REPETITION ||
                     pre_type_ == KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION ||
                     pre_type_ == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION)
                tp = tf + p + d;
            return KeyFind(FbxTime(tp), &s);
        }
        s = 0;
        return 0.0;
    }
    if (tt > tl) {
        if (post_type_ == KFCURVE_EXTRAPOLATION_CONST) {
            s = n - 1;
            return n - 1;
        }
        const double limit = std::min((double)post_count_ * (double)p + (double)tl, 9.2e18);
        if ((double)tt >= limit || p <= 0) {
            s = n - 1;
            return n - 1;
        }
        const int64_t q = (tt - tl) / p;
        const int64_t r = (tt - tl) - q * p;
        int64_t tp = tt;
        if (post_type_ == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION && q % 2 == 0)
            tp = tf + p - r;
        else if (post_type_ == KFCURVE_EXTRAPOLATION_REPETITION ||
                 post_type_ == KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION ||
                 post_type_ == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION)
            tp = tf + r;
        return KeyFind(FbxTime(tp), &s);
    }
    return KeyFind(t, &s);
}

float KFCurve::Evaluate(FbxTime t, int* search_index) const {
    const int n = KeyGetCount();
    if (n >= 2 && (pre_type_ == KFCURVE_EXTRAPOLATION_KEEP_SLOPE || post_type_ == KFCURVE_EXTRAPOLATION_KEEP_SLOPE)) {
        const int64_t tf = Slot(0).mTime.Get(), tl = Slot(n - 1).mTime.Get(), p = tl - tf;
        if (t.Get() < tf && pre_type_ == KFCURVE_EXTRAPOLATION_KEEP_SLOPE) {
            double d;
            if (pre_count_ == 0xffffffffu || (double)t.Get() >= (double)tf - (double)pre_count_ * (double)p)
                d = (double)(t.Get() - tf);
            else
                d = -((double)pre_count_ * (double)p);
            return Slot(0).mValue + (float)(KeyGetRightDerivative(0) * (d / FbxTime::kTicksPerSecond));
        }
        if (t.Get() > tl && post_type_ == KFCURVE_EXTRAPOLATION_KEEP_SLOPE) {
            double d;
            if ((double)t.Get() <= (double)tl + (double)post_count_ * (double)p || post_count_ == 0xffffffffu)
                d = (double)(t.Get() - tl);
            else
                d = (double)post_count_ * (double)p;
            return Slot(n - 1).mValue + (float)(KeyGetLeftDerivative(n - 1) * (d / FbxTime::kTicksPerSecond));
        }
    }
    float v = EvaluateIndex(KeyFindExtrapolated(t, search_index));
    if (n >= 2 && (pre_type_ == KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION ||
                   post_type_ == KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION)) {
        const int64_t tf = Slot(0).mTime.Get(), tl = Slot(n - 1).mTime.Get(), p = tl - tf;
        const float delta = Slot(n - 1).mValue - Slot(0).mValue;
        if (t.Get() < tf && pre_type_ == KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION) {
            uint64_t k = p >= 1 ? (uint64_t)((tf - t.Get()) / p + 1) : 1;
            k = std::min<uint64_t>(k, pre_count_);
            v = v - (float)k * delta;
        } else if (t.Get() > tl && post_type_ == KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION) {
            uint64_t k = p >= 1 ? (uint64_t)((t.Get() - tl) / p + 1) : 1;
            k = std::min<uint64_t>(k, post_count_);
            v = v + (float)k * delta;
        }
    }
    return v;
}

double KFCurve::SegmentSlope(int e, int g, double f) const {
    const uint32_t fl = KeyGetFlags(e);
    const double dt = Sec(Slot(g).mTime - Slot(e).mTime);
    const double ve = Slot(e).mValue, vg = Slot(g).mValue;
    if (IsConstant(fl)) return 0;
    if (IsLinear(fl)) return (vg - ve) / dt;
    if (!IsCubic(fl)) return 0;
    const double rd = KeyGetRightDerivative(e), ld = KeyGetLeftDerivative(g);
    if (!(fl & KFCurveFlag::WeightedMask)) return BezierSlope(ve, ve + rd * dt / 3, vg - ld * dt / 3, vg, f) / dt;
    const double wr = KeyGetRightWeight(e), wl = KeyGetLeftWeight(g);
    const double s = 1.0 - KFCurveSecantRoot(&KFCurveBezierTimeResidual, 0.0, 1.0, f, wr, wl);
    const double dv = BezierSlope(ve, ve + rd * dt * wr, vg - ld * dt * wl, vg, s);
    const double dtime = BezierSlope(0.0, wr, 1.0 - wl, 1.0, s);
    return dv / (dtime * dt);
}

float KFCurve::EvaluateLeftDerivative(FbxTime t, int* search_index) const {
    const int n = KeyGetCount();
    if (n < 2) return 0;
    const double x = KeyFind(t, search_index);
    const double ef = std::floor(x), gf = std::ceil(x);
    if (ef < 0 || gf > n - 1) return 0;
    const int e = (int)ef, g = (int)gf;
    if (e == g) return KeyGetLeftDerivative(e);
    return (float)SegmentSlope(e, g, x - e);
}

float KFCurve::EvaluateRightDerivative(FbxTime t, int* search_index) const {
    const int n = KeyGetCount();
    if (n < 2) return 0;
    int local = search_index ? *search_index : search_cache_;
    const double x = KeyFind(t, &local);
    const double ef = std::floor(x), gf = std::ceil(x);
    if (gf > n - 1) return 0;
    if (ef == gf) return KeyGetRightDerivative((int)gf);
    if (ef >= 0) return EvaluateLeftDerivative(t, search_index);
    return 0;
}

// ---------------------------------------------------------------------------
// Tangent and attribute editing

void KFCurve::KeySetInterpolation(int i, uint32_t interpolation) {
    if (i < 0 || i >= KeyGetCount()) return;
    const uint32_t bits = interpolation & KFCurveFlag::InterpolationMask;
    if ((KeyGetFlags(i) & KFCurveFlag::InterpolationMask) == bits) return;
    KeyAttrSeparateCheck(i);
    KFCurveKeyAttr& a = *Slot(i).mAttr;
    if (!IsCubic(a.mFlags) && (interpolation & KFCurveFlag::Cubic)) {
        a.mFlags = KFCurveFlagsSet(a.mFlags, KFCurveFlag::WeightedMask | KFCurveFlag::VelocityMask, false);
        a.mWeight[0] = a.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
        a.mVelocity[0] = a.mVelocity[1] = 0;
    }
    a.mFlags = (a.mFlags & ~KFCurveFlag::InterpolationMask) | bits;
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, i);
}

void KFCurve::KeySetConstantMode(int i, uint32_t mode) {
    if (i < 0 || i >= KeyGetCount()) return;
    if ((KeyGetFlags(i) & KFCurveFlag::ConstantNext) == (mode & KFCurveFlag::ConstantNext)) return;
    KeyAttrSeparateCheck(i);
    KFCurveKeyAttr& a = *Slot(i).mAttr;
    a.mFlags = (a.mFlags & ~KFCurveFlag::ConstantNext) | (mode & KFCurveFlag::ConstantNext);
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, i);
}

void KFCurve::KeySetTangentMode(int i, uint32_t mode, bool no_time_independent) {
    if (i < 0 || i >= KeyGetCount()) return;
    const uint32_t flags = KeyGetFlags(i);
    // A cubic key of an automatic mode (with break too) is time independent.
    uint32_t m = mode & KFCurveFlag::TangentMask;
    if (IsCubic(flags) && (m & KFCurveFlag::TangeantAuto) && !no_time_independent)
        m |= KFCurveFlag::GenericTimeIndependent;
    const uint32_t changed = (flags & ~KFCurveFlag::TangentMask) | m;
    if (changed == flags) return;
    KeyAttrSeparateCheck(i);
    Slot(i).mAttr->mFlags = changed;
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, i);
}

void KFCurve::KeySetRightDerivative(int i, float slope) {
    // Only cubic keys with a following key hold a right slope; TCB keys keep
    // their parameters in the same words.
    if (i < 0 || i >= KeyGetCount() - 1) return;
    const uint32_t f = KeyGetFlags(i);
    if (!IsCubic(f)) return;
    CandidateClear();
    if (IsAuto(f))
        KeySetDataFloat(i, 0, (float)KFCurveRightDerivativeToAuto(*this, i, slope));
    else if (IsUserOrBreak(f))
        KeySetDataFloat(i, 0, slope);
}

void KFCurve::KeySetLeftDerivative(int i, float slope) {
    // The left slope of key i lives in key i - 1 (the last key's too, at
    // index count); how it is held depends on both keys' kinds.
    const int n = KeyGetCount();
    if (i < 1 || i > n) return;
    KeyModifyBegin();
    CandidateClear();
    const uint32_t p = KeyGetFlags(i - 1);
    const bool exists = i < n;
    const uint32_t f = exists ? KeyGetFlags(i) : 0;
    const bool user = IsCubic(f) && (f & KFCurveFlag::TangeantUser);
    if (IsConstant(p) || IsLinear(p)) {
        KeySetDataFloat(i - 1, 1, slope);
    } else if (IsCubic(p) && IsAuto(p)) {
        KeySetDataFloat(i - 1, 1, !exists || user ? slope : (float)KFCurveLeftDerivativeToAuto(*this, i, slope));
    } else if (IsCubic(p) && IsUserOrBreak(p)) {
        const bool to_auto = exists && IsCubic(f) && !(f & KFCurveFlag::TangeantUser);
        KeySetDataFloat(i - 1, 1, to_auto ? (float)KFCurveLeftDerivativeToAuto(*this, i, slope) : slope);
    }
    if (exists && IsCubic(f) && Mode(f) == KFCurveFlag::TangeantUser) KeySetRightDerivative(i, slope);
    KeyModifyEnd();
}

float KFCurve::KeyGetLeftAuto(int i, bool apply_clamp) const {
    const int n = KeyGetCount();
    if (i < 0 || i >= n) return 0;
    const uint32_t f = KeyGetFlags(i);
    if (i == 0) return IsCubic(f) && IsAuto(f) ? KeyGetAttr(0)->mData[0] : 0.0f;
    const uint32_t p = KeyGetFlags(i - 1);
    if (IsConstant(p)) return 0;
    if (IsLinear(p)) return 100;
    if (IsCubic(f) && IsAuto(f)) {
        bool left_flat = false, right_flat = false;
        if (apply_clamp) KeyGetClampFlat(i, left_flat, right_flat);
        if (!left_flat) {
            if (IsCubic(p) && IsTCB(p)) return (f & KFCurveFlag::GenericBreak) ? 100.0f : -KeyGetAttr(i)->mData[0];
            return KeyGetAttr(i - 1)->mData[1];
        }
    }
    return (float)KFCurveLeftDerivativeToAuto(*this, i, KeyGetLeftDerivative(i));
}

float KFCurve::KeyGetRightAuto(int i, bool apply_clamp) const {
    const int n = KeyGetCount();
    if (i < 0 || i >= n) return 0;
    const uint32_t f = KeyGetFlags(i);
    if (IsCubic(f) && IsAuto(f)) {
        bool left_flat = false, right_flat = false;
        if (apply_clamp) KeyGetClampFlat(i, left_flat, right_flat);
        if (!right_flat) return KeyGetAttr(i)->mData[0];
        return (float)KFCurveRightDerivativeToAuto(*this, i, KeyGetRightDerivative(i));
    }
    if (i >= n - 1) return 0;
    return (float)KFCurveRightDerivativeToAuto(*this, i, KeyGetRightDerivative(i));
}

void KFCurve::KeySetLeftAuto(int i, float value) {
    // Like the left slope, the left auto value of key i lives in key i - 1;
    // a side that holds slopes takes the slope the value gives.
    const int n = KeyGetCount();
    if (i < 1 || i > n) return;
    KeyModifyBegin();
    CandidateClear();
    const uint32_t p = KeyGetFlags(i - 1);
    const bool exists = i < n;
    const uint32_t f = exists ? KeyGetFlags(i) : 0;
    const bool key_auto = exists && IsCubic(f) && IsAuto(f);
    if (IsConstant(p) || IsLinear(p)) {
        KeySetDataFloat(i - 1, 1, value);
    } else if (IsCubic(p) && IsAuto(p)) {
        const bool keep = !exists || key_auto || !IsCubic(f);
        KeySetDataFloat(i - 1, 1, keep ? value : (float)KFCurveAutoToLeftDerivative(*this, i, value));
    } else if (IsCubic(p) && IsUserOrBreak(p)) {
        const bool keep = !exists || key_auto;
        KeySetDataFloat(i - 1, 1, keep ? value : (float)KFCurveAutoToLeftDerivative(*this, i, value));
    }
    if (exists && IsCubic(f) && Mode(f) == KFCurveFlag::TangeantUser) KeySetRightAuto(i, value);
    KeyModifyEnd();
}

void KFCurve::KeySetRightAuto(int i, float value) {
    const int n = KeyGetCount();
    if (i < 0 || i >= n) return;
    CandidateClear();
    KeyModifyBegin();
    const uint32_t f = KeyGetFlags(i);
    if (i < n - 1 && IsCubic(f)) {
        if (IsAuto(f))
            KeySetDataFloat(i, 0, value);
        else if (IsUserOrBreak(f))
            KeySetDataFloat(i, 0, (float)KFCurveAutoToRightDerivative(*this, i, value));
    } else if (i == n - 1 && IsCubic(f) && IsAuto(f)) {
        KeySetDataFloat(i, 0, value);
    }
    KeyModifyEnd();
}

bool KFCurve::IsKeyFlatAuto(int i) const {
    if (i < 0 || i >= KeyGetCount()) return false;
    const uint32_t f = KeyGetFlags(i);
    return IsCubic(f) && IsAuto(f) && KeyGetLeftAuto(i) == 0 && KeyGetRightAuto(i) == 0;
}

void KFCurve::KeySetTCB(int i, float tension, float continuity, float bias) {
    if (i < 0 || i >= KeyGetCount()) return;
    KeyAttrSeparateCheck(i);
    KFCurveKeyAttr& a = *Slot(i).mAttr;
    a.mData[0] = tension;
    a.mData[1] = continuity;
    a.SetBias(bias);
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, i);
}
void KFCurve::KeySetTCB(int i, FbxTime time, float value, float tension, float continuity, float bias) {
    if (i < 0 || i >= KeyGetCount()) return;
    // The time is taken as given: the caller keeps the keys in order.
    Slot(i).mTime = time;
    Slot(i).mValue = value;
    KFCurveKeyAttr a;
    a.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantTCB;
    a.mData[0] = tension;
    a.mData[1] = continuity;
    a.SetBias(bias);
    a.mVelocity[0] = a.mVelocity[1] = 0;
    KeyAttrSet(i, a);
}
float KFCurve::KeyGetTCBTension(int i) const { return KeyGetAttr(i)->mData[0]; }
float KFCurve::KeyGetTCBContinuity(int i) const { return KeyGetAttr(i)->mData[1]; }
float KFCurve::KeyGetTCBBias(int i) const { return KeyGetAttr(i)->GetBias(); }

namespace {
// Writes a weight field (item 2 or 3) of key i's attribute; with adjust the
// slope on that side keeps its reach when the weight is too small.
void WriteWeightItem(KFCurve& c, int i, int item, double weight, bool adjust) {
    if (!adjust) {
        c.KeySetDataFloat(i, item, (float)weight);
        return;
    }
    KFCurveKeyAttr probe = *c.KeyGetAttr(i);
    probe.SetWeight(item, (float)weight);
    if (probe.SameAs(*c.KeyGetAttr(i))) return;
    c.KeyAttrSet(i, probe);
}
}  // namespace

void KFCurve::KeySetRightWeight(int i, double weight, bool adjust_slope) {
    if (i < 0 || i >= KeyGetCount() - 1 || !IsCubic(KeyGetFlags(i))) return;
    KeyModifyBegin();
    KeySetWeightBits(i, KFCurveFlag::WeightedRight, KFCurveFlag::WeightedRight);
    WriteWeightItem(*this, i, 2, weight, adjust_slope);
    KeyModifyEnd();
}

void KFCurve::KeySetLeftWeight(int i, double weight, bool adjust_slope) {
    if (i <= 0 || i > KeyGetCount()) return;
    const uint32_t p = KeyGetFlags(i - 1);
    if (!IsCubic(p) || IsTCB(p)) return;
    KeyModifyBegin();
    KeySetWeightBits(i - 1, KFCurveFlag::WeightedNextLeft, KFCurveFlag::WeightedNextLeft);
    WriteWeightItem(*this, i - 1, 3, weight, adjust_slope);
    KeyModifyEnd();
}

KFCurveTangent KFCurve::KeyGetLeftTangent(int i) const {
    KFCurveTangent t;
    if (i < 0 || i >= KeyGetCount()) return t;
    t.mDerivative = KeyGetLeftDerivative(i);
    t.mWeight = KeyGetLeftWeight(i);
    t.mWeighted = KeyIsLeftWeighted(i);
    t.mHasVelocity = KeyHasLeftVelocity(i);
    t.mVelocity = KeyGetLeftVelocity(i);
    t.mAuto = KeyGetLeftAuto(i);
    return t;
}

KFCurveTangent KFCurve::KeyGetRightTangent(int i) const {
    KFCurveTangent t;
    if (i < 0 || i >= KeyGetCount()) return t;
    t.mDerivative = KeyGetRightDerivative(i);
    t.mWeight = KeyGetRightWeight(i);
    t.mWeighted = KeyIsRightWeighted(i);
    t.mHasVelocity = KeyHasRightVelocity(i);
    t.mVelocity = KeyGetRightVelocity(i);
    t.mAuto = KeyGetRightAuto(i);
    return t;
}

void KFCurveDerivativesToTCB(double& tension, double& continuity, double& bias, double left, double right,
                             const KFCurve& curve, int k) {
    KFCurve::DerivativesToTCB(tension, continuity, bias, left, right, curve, k);
}

void KFCurve::DerivativesToTCB(double& tension, double& continuity, double& bias, double left, double right,
                               const KFCurve& curve, int k) {
    const int n = curve.KeyGetCount();
    if (n == 0 || k < 0 || k >= n) return;
    double x = left, c = right, d, e;
    GetChordSlopes(d, e, curve, k);
    if (k == 0) {
        c = c / 2;
        x = 0;
        d = 0;
    }
    if (k == n - 1) {
        c = 0;
        x = x / 2;
        e = 0;
    }
    constexpr double kTiny = 2.220446049250313e-16;
    if (std::fabs(e - d) < kTiny) {
        if (std::fabs(c - x) < kTiny) {
            tension = continuity = bias = 0;
            return;
        }
        continuity = (x + c) / (c - x);
        bias = 1;
        const double f = (e + d) * (1 - continuity);
        // Without chords there is no tension that gives the slopes.
        if (f != 0) tension = (f - x) / f;
        return;
    }
    if (std::fabs(1 - tension) < 0.01) tension = 0;
    bias = ((x + c) / (1 - tension) - (e + d)) / (d - e);
    const double g = 2 * c / (1 - tension) - e - d - bias * (d - e);
    const double h = d - e + (e + d) * bias;
    continuity = std::fabs(g) > kTiny && h != 0 ? g / h : g;
}

void KFCurve::KeySetLeftTangent(int i, const KFCurveTangent& t, bool force_derivative) {
    if (i <= 0 || i >= KeyGetCount()) return;
    const uint32_t kf = KeyGetFlags(i);
    // A TCB key's tangents are its parameters: a record leaves them.
    if (IsCubic(kf) && IsTCB(kf)) return;
    KeyModifyBegin();
    KeySetLeftWeight(i, t.mWeight);
    KeySetLeftWeightedMode(i, t.mWeighted);
    KeySetLeftVelocity(i, t.mVelocity);
    KeySetLeftVelocityMode(i, t.mHasVelocity);
    // An automatic side keeps the record's auto value unless a slope is
    // forced on it.
    const uint32_t pf = KeyGetFlags(i - 1);
    const bool by_auto = (IsCubic(kf) && IsAuto(kf)) || (!IsCubic(kf) && IsCubic(pf) && IsAuto(pf));
    if (!force_derivative && by_auto)
        KeySetLeftAuto(i, (float)t.mAuto);
    else
        KeySetLeftDerivative(i, (float)t.mDerivative);
    KeyModifyEnd();
}

void KFCurve::KeySetRightTangent(int i, const KFCurveTangent& t, bool force_derivative) {
    const int n = KeyGetCount();
    if (i < 0 || i >= n) return;
    const uint32_t kf = KeyGetFlags(i);
    if (IsCubic(kf) && IsTCB(kf)) return;
    CandidateClear();
    KeyModifyBegin();
    const bool key_auto = IsCubic(kf) && IsAuto(kf);
    if (i < n - 1) {
        KeySetRightWeight(i, t.mWeight);
        KeySetRightWeightedMode(i, t.mWeighted);
        KeySetRightVelocity(i, t.mVelocity);
        KeySetRightVelocityMode(i, t.mHasVelocity);
        if (force_derivative || !key_auto)
            KeySetRightDerivative(i, (float)t.mDerivative);
        else
            KeySetRightAuto(i, (float)t.mAuto);
    } else if (key_auto) {
        KeySetDataFloat(i, 0, (float)t.mAuto);
    }
    KeyModifyEnd();
}

// ---------------------------------------------------------------------------
// Shape-keeping insertion

int KFCurve::KeyInsert(FbxTime t, int* search_index) {
    const int n = KeyGetCount();
    if (n == 0 || t > Slot(n - 1).mTime) return KeyAdd(t, search_index);
    int local = 0;
    int& s = search_index ? *search_index : local;
    const int k = std::min(n - 1, (int)std::ceil(KeyFind(t, &s)));
    if (Slot(k).mTime == t) return k;
    const uint32_t from = KeyGetFlags(k > 0 ? k - 1 : 0);
    CandidateEvaluate(t, &s);
    CandidateKey(&s, from & KFCurveFlag::InterpolationMask, from & KFCurveFlag::TangentModeMask);
    return k;
}

bool KFCurve::CandidateKey(int* search_index, uint32_t interp, uint32_t mode) {
    if (!CandidateIsSet()) return false;
    KeyModifyBegin();
    const FbxTime ct = candidate_time_;
    const float cv = candidate_value_;
    KFCurveKeyDesc tmpl;
    tmpl.mTime = ct;
    tmpl.mValue = cv;
    tmpl.mFlags = (interp & KFCurveFlag::InterpolationMask) | (mode & KFCurveFlag::TangentMask);
    if ((interp & KFCurveFlag::Cubic) && (mode & KFCurveFlag::TangeantAuto))
        tmpl.mFlags = KFCurveFlagsSet(tmpl.mFlags, KFCurveFlag::GenericTimeIndependent, true);
    const bool tcb = (interp & KFCurveFlag::Cubic) && IsTCB(mode);
    if (tcb) tmpl.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantTCB;
    tmpl.mWeight[0] = tmpl.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
    if (tcb) tmpl.mWeight[0] = tmpl.mWeight[1] = 0;  // bias 0
    if (KeyGetCount() == 0) {
        KeyAdd(ct, tmpl, search_index);
        KeyModifyEnd();
        return true;
    }
    const double x = KeyFind(ct);
    int e = (int)std::floor(x), nx = (int)std::ceil(x);
    int g = -1;
    if (e == nx) {
        g = e;
        e = g - 1;
        nx = g + 1;
    }
    const int count = KeyGetCount();
    KFCurveTangent le, re, rn, ln;
    if (e >= 0) {
        le = KeyGetLeftTangent(e);
        if (nx < count) {
            re = KeyGetRightTangent(e);
            rn = KeyGetRightTangent(nx);
            ln = KeyGetLeftTangent(nx);
        } else {
            re = ln = le;
        }
    } else {
        rn = KeyGetRightTangent(nx);
        le = re = ln = rn;
    }
    KFCurveTangent left, right;
    const bool existing = g >= 0;
    if (existing) {
        left = KeyGetLeftTangent(g);
        right = KeyGetRightTangent(g);
        if (tcb) {
            KeySetTCB(g, ct, cv, 0, 0, 0);
        } else {
            Slot(g).mTime = ct;
            Slot(g).mValue = cv;
            KFCurveKeyAttr a = *KeyGetAttr(g);
            if (!IsCubic(a.mFlags) && IsCubic(interp))
                a.mFlags &= ~(KFCurveFlag::WeightedMask | KFCurveFlag::VelocityMask);
            a.mFlags = (a.mFlags & ~KFCurveFlag::InterpolationMask) | (interp & KFCurveFlag::InterpolationMask);
            uint32_t m = mode & KFCurveFlag::TangentMask;
            if (IsCubic(interp) && (m & KFCurveFlag::TangeantAuto)) m |= KFCurveFlag::GenericTimeIndependent;
            a.mFlags = (a.mFlags & ~KFCurveFlag::TangentMask) | m;
            a.mFlags &= ~(KFCurveFlag::TangeantShowLeft | KFCurveFlag::TangeantShowRight | KFCurveFlag::WeightedMask);
            a.mData[0] = a.mData[1] = 0;
            a.mWeight[0] = a.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
            a.mVelocity[0] = a.mVelocity[1] = 0;
            KeyAttrSet(g, a);
        }
    } else {
        const double d = EvaluateLeftDerivative(ct);
        g = KeyAdd(ct, tmpl, search_index);
        left.mDerivative = right.mDerivative = d;
    }
    KeySetLeftTangent(g, left, false);
    KeySetRightTangent(g, right, false);
    if (!existing && g + 1 < KeyGetCount()) KeySetLeftTangent(g + 1, ln, false);
    if (!existing && KeyGetCount() >= 2) {
        const bool has_prev = g > 0, has_next = g + 1 < KeyGetCount();
        if (has_prev && !has_next) {
            const int p = g - 1;
            const uint32_t sm = KeyGetFlags(p);
            const bool v =
                (sm & KFCurveFlag::TangeantUser) || ((sm & KFCurveFlag::TangeantAuto) && KeyGetLeftAuto(p) != 0);
            KeySetRightTangent(p, le, v);
            if (Has(sm, KFCurveFlag::TangeantAutoBreak)) KeySetRightAuto(p, 100);
            if (v && !(sm & KFCurveFlag::GenericBreak)) KeySetLeftTangent(p, le, v);
        } else if (has_next && !has_prev) {
            const int q = g + 1;
            const uint32_t sm = KeyGetFlags(q);
            const bool v =
                (sm & KFCurveFlag::TangeantUser) || ((sm & KFCurveFlag::TangeantAuto) && KeyGetRightAuto(q) != 0);
            KeySetLeftTangent(q, rn, v);
            if (Has(sm, KFCurveFlag::TangeantAutoBreak)) KeySetLeftAuto(q, 100);
            if (v && !(sm & KFCurveFlag::GenericBreak)) KeySetRightTangent(q, rn, v);
        }
    }
    (void)re;
    KeyModifyEnd();
    return true;
}

}  // namespace fbxsdk
