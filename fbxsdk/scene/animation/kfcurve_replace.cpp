// Replacing a time span of a key store by another store's keys.
#include <cmath>

#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

namespace {
const FbxTime kTick(1);
bool UserOrAuto(uint32_t flags) { return (flags & (KFCurveFlag::TangeantUser | KFCurveFlag::TangeantAuto)) != 0; }
bool UserOrBreak(uint32_t flags) {
    const uint32_t m = flags & KFCurveFlag::TangentModeMask;
    return m == KFCurveFlag::TangeantUser || m == KFCurveFlag::TangeantBreak;
}

// The spans and bounds shared by the replacements.
struct Span {
    FbxTime a, b;  // source span, snapped to keys without exact span
    FbxTime A, B;  // target span
    int f = -1, l = -1;
    bool a_open = false, b_open = false;
};

Span MakeSpan(const KFCurve& s, FbxTime a, FbxTime b, bool exact, FbxTime o) {
    Span sp;
    FbxTime a1 = a, b1 = b;
    const int n = s.KeyGetCount();
    if (n > 0) {
        if (a == FBXSDK_TIME_MINUS_INFINITE) a1 = s.KeyGetTime(0);
        if (b == FBXSDK_TIME_INFINITE) b1 = s.KeyGetTime(n - 1);
        sp.A = a1 + o;
        sp.B = b1 + o;
    } else {
        sp.A = a;
        sp.B = b;
    }
    if (n > 0) {
        int h = 0;
        const double fa = s.KeyFind(a1, &h);
        const int f = (int)std::ceil(fa);
        sp.f = (f >= 0 && f < n) ? f : -1;
        h = 0;
        const double fb = s.KeyFind(b1, &h);
        sp.l = std::min((int)std::floor(fb), n - 1);
        if (sp.l < 0) sp.l = -1;
    }
    sp.a = a;
    sp.b = b;
    if (!exact) {
        if (sp.f != -1) sp.a = s.KeyGetTime(sp.f);
        if (sp.l != -1) sp.b = s.KeyGetTime(sp.l);
    }
    sp.a_open = sp.a == FBXSDK_TIME_MINUS_INFINITE;
    sp.b_open = sp.b == FBXSDK_TIME_INFINITE;
    return sp;
}
}  // namespace

void KFCurve::Replace(const KFCurve& s, FbxTime a, FbxTime b, bool exact, bool border_keys, FbxTime o) {
    ReplaceWithValueOffset(s, a, b, 0.0f, 0.0f, false, false, exact, border_keys, o);
}

void KFCurve::ReplaceWithValueOffset(const KFCurve& s, FbxTime a, FbxTime b, float c, float d, bool m1, bool m2,
                                     bool exact, bool border_keys, FbxTime o) {
    if (s.KeyGetCount() == 0 && KeyGetCount() == 0) return;
    KeyModifyBegin();
    const Span sp = MakeSpan(s, a, b, exact, o);
    int g = 0;
    if (KeyGetCount() > 0) {
        int h = 0;
        g = std::max(0, (int)std::ceil(KeyFind(sp.A, &h)));
    }
    const float sl = EvaluateLeftDerivative(sp.A);
    const float sr = EvaluateRightDerivative(sp.B);
    if (KeyGetCount() > 0) KeyRemove(sp.A - kTick, sp.B + kTick, false);
    if (sp.f != -1) {
        candidate_time_ = FBXSDK_TIME_INFINITE;
        int e = 0, h = 0;
        int first_target = -1;
        int last = -1;
        const double start = s.KeyFind(sp.a, &h);
        int mirrored_before = -1;
        if (m1 && std::fabs(c) > 0.000001) {
            int hh = 0;
            mirrored_before =
                KeyGetCount() > 0 ? (int)std::ceil(KeyFind(s.KeyGetTime((int)std::ceil(start)) + o, &hh)) : 0;
        }
        for (int i = std::max(0, (int)std::ceil(start)); i < s.KeyGetCount() && s.KeyGetTime(i) <= sp.b; i++) {
            const int L = KeyAdd(s.KeyGetTime(i) + o, s, i, &e);
            if (first_target < 0) first_target = L;
            last = L;
            if (std::fabs(c) <= 0.000001) continue;
            if (m1) {
                Slot(L).mValue = c - s.KeyGetValue(i);
                CallbackAddEvent(KFCURVEEVENT_KEYVALUE, L);
                if (UserOrBreak(KeyGetFlags(L))) {
                    KeySetDataFloat(L, 0, -KeyGetAttr(L)->mData[0]);
                    KeySetDataFloat(L, 1, -KeyGetAttr(L)->mData[1]);
                }
            } else {
                KeySetValue(L, c + s.KeyGetValue(i));
            }
        }
        if (mirrored_before >= 1 && mirrored_before - 1 < KeyGetCount() &&
            UserOrBreak(KeyGetFlags(mirrored_before - 1)))
            KeySetDataFloat(mirrored_before - 1, 1, -KeyGetAttr(mirrored_before - 1)->mData[1]);
        if (!sp.a_open && KeyGetCount() > 0 && g < KeyGetCount() && sp.B >= KeyGetTime(g)) {
            const int fix = (g + 1 == KeyGetCount() || KeyGetTime(g) >= sp.A) ? g : g + 1;
            if (UserOrAuto(KeyGetFlags(fix))) KeySetLeftDerivative(fix, sl);
        }
        if (!sp.b_open && KeyGetCount() > 0 && last >= 0 && UserOrAuto(KeyGetFlags(last)))
            KeySetRightDerivative(last, sr);
        if (std::fabs(d) > 0.000001 && last >= 0) {
            for (int j = last + 1; j < KeyGetCount(); j++) {
                if (m2) {
                    Slot(j).mValue = d - Slot(j).mValue;
                    CallbackAddEvent(KFCURVEEVENT_KEYVALUE, j);
                    if (UserOrBreak(KeyGetFlags(j))) {
                        KeySetDataFloat(j, 0, -KeyGetAttr(j)->mData[0]);
                        KeySetDataFloat(j, 1, -KeyGetAttr(j)->mData[1]);
                    }
                } else {
                    KeySetValue(j, d + Slot(j).mValue);
                }
            }
            if (m2 && UserOrBreak(KeyGetFlags(last))) KeySetDataFloat(last, 1, -KeyGetAttr(last)->mData[1]);
        }
    } else if (border_keys) {
        const uint32_t cubic = KFCurveFlag::Cubic, user = KFCurveFlag::TangeantUser;
        if (!sp.a_open) {
            CandidateEvaluate(sp.A - kTick);
            CandidateKey(nullptr, cubic, user);
        }
        if (!sp.b_open) {
            CandidateEvaluate(sp.B + kTick);
            CandidateKey(nullptr, cubic, user);
        }
        int E = 0, F = 0;
        CandidateSet(sp.A, s.GetValue());
        CandidateKey(&E, cubic, user);
        E = (int)std::lround(KeyFind(sp.A));
        CandidateSet(sp.B, s.GetValue());
        CandidateKey(&F, cubic, user);
        F = (int)std::lround(KeyFind(sp.B));
        if (!sp.a_open) {
            if (E >= 1) KeySetDataFloat(E - 1, 1, 0);
            KeySetDataFloat(E, 0, 0);
        }
        if (!sp.b_open) {
            KeySetDataFloat(F, 0, 0);
            if (F >= 1) KeySetDataFloat(F - 1, 1, 0);
        }
    }
    KeyModifyEnd();
}

void KFCurve::ReplaceWithBlend(const KFCurve& s, FbxTime a, FbxTime b, float f0, float f1, bool exact, bool,
                               FbxTime o) {
    if (s.KeyGetCount() == 0 && KeyGetCount() == 0) return;
    KeyModifyBegin();
    Span sp = MakeSpan(s, a, b, exact, o);
    // The first source key at or after one tick before the start.
    int u = -1, t = -1;
    if (s.KeyGetCount() > 0) {
        int h = 0;
        s.KeyFind(a - kTick, &h);
        u = h < s.KeyGetCount() ? h : -1;
        h = 0;
        s.KeyFind(b, &h);
        t = std::min(h, s.KeyGetCount() - 1);
    }
    FbxTime sa = a, sb = b;
    if (!exact) {
        if (u >= 0) sa = s.KeyGetTime(u);
        if (t >= 0) sb = s.KeyGetTime(t);
    }
    int h = 0;
    if (KeyGetCount() > 0) KeyFind(sp.A, &h);
    const float sl = EvaluateLeftDerivative(sp.A);
    const float sr = EvaluateRightDerivative(sp.B);
    if (KeyGetCount() > 0) KeyRemove(sp.A, sp.B + kTick, false);
    int e = 0;
    if (u >= 0) {
        int hh = 0;
        const double first = s.KeyFind(sa, &hh);
        const double span = (double)(sb - sa).Get();
        for (int i = std::max(0, (int)std::ceil(first)); i < s.KeyGetCount() && s.KeyGetTime(i) <= sb; i++) {
            const float phi = span != 0 ? (float)((double)(s.KeyGetTime(i) - sa).Get() / span) : 0.0f;
            const float k = (1 - phi) * f0 + phi * f1;
            const int L = KeyAdd(s.KeyGetTime(i) + o, s, i, &e);
            KeySetValue(L, k * Slot(L).mValue);
        }
    }
    if (sa != FBXSDK_TIME_MINUS_INFINITE && KeyGetCount() > 0) {
        if (h < KeyGetCount() && KeyGetTime(h) < sp.A) h++;
        KeySetLeftDerivative(h, sl);
    }
    if (sb != FBXSDK_TIME_INFINITE && KeyGetCount() > 0 && u >= 0 && UserOrAuto(KeyGetFlags(e)))
        KeySetRightDerivative(e, sr);
    KeyModifyEnd();
}

}  // namespace fbxsdk
