#include "fbxsdk/utils/fbxsurfaceevaluator.h"

#include <cmath>

namespace fbxsdk {

// ---------------------------------------------------------------------------
// FbxWeightedMapping

FbxWeightedMapping::FbxWeightedMapping(int source_count, int destination_count) {
    rel_[0].resize((size_t)std::max(source_count, 0));
    rel_[1].resize((size_t)std::max(destination_count, 0));
}

void FbxWeightedMapping::Reset(int source_count, int destination_count) {
    for (auto& side : rel_) side.clear();
    rel_[0].resize((size_t)std::max(source_count, 0));
    rel_[1].resize((size_t)std::max(destination_count, 0));
}

int FbxWeightedMapping::GetRelationIndex(ESide side, int element, int other) const {
    for (int i = 0; i < GetRelationCount(side, element); i++)
        if (rel_[side][element][i].index == other) return i;
    return -1;
}

void FbxWeightedMapping::Add(int source, int destination, double weight) {
    if (source < 0 || destination < 0 || source >= GetElementCount(eSource) ||
        destination >= GetElementCount(eDestination))
        return;
    rel_[0][source].push_back({destination, weight});
    rel_[1][destination].push_back({source, weight});
}

int FbxWeightedMapping::GetRelationCount(ESide side, int element) const {
    return element >= 0 && element < GetElementCount(side) ? (int)rel_[side][element].size() : 0;
}

double FbxWeightedMapping::GetRelationSum(ESide side, int element, bool absolute) const {
    double s = 0;
    for (int i = 0; i < GetRelationCount(side, element); i++) {
        const double w = rel_[side][element][i].weight;
        s += absolute ? std::fabs(w) : w;
    }
    return s;
}

void FbxWeightedMapping::Normalize(ESide side, bool absolute) {
    const ESide other = side == eSource ? eDestination : eSource;
    for (int e = 0; e < GetElementCount(side); e++) {
        const double sum = GetRelationSum(side, e, absolute);
        for (Element& r : rel_[side][e]) {
            const double w = sum != 0 ? (absolute ? std::fabs(r.weight / sum) : r.weight / sum) : 0.0;
            for (Element& back : rel_[other][r.index])
                if (back.index == e && back.weight == r.weight) {
                    back.weight = w;
                    break;
                }
            r.weight = w;
        }
    }
}

// ---------------------------------------------------------------------------
// FbxSurfaceEvaluator

void FbxSurfaceEvaluator::SetControlPoints(const FbxVector4* points, int u_count, int v_count) {
    points_ = points;
    u_count_ = u_count;
    v_count_ = v_count;
    boundaries_dirty_ = true;
}

void FbxSurfaceEvaluator::DetectCollapsedBoundaries() const {
    boundaries_dirty_ = false;
    for (bool& c : collapsed_) c = false;
    const int nu = u_count_, nv = v_count_;
    if (!points_ || nu < 1 || nv < 1) return;
    // A run of n points from first, stride apart, collapses when the sums of
    // the differences between neighbours are below 1e-8 in each axis.
    auto collapses = [&](int first, int stride, int n) {
        double sum[3] = {0, 0, 0};
        for (int i = 1; i < n; i++)
            for (int k = 0; k < 3; k++)
                sum[k] += std::fabs(points_[first + i * stride][k] - points_[first + (i - 1) * stride][k]);
        return sum[0] < 1e-8 && sum[1] < 1e-8 && sum[2] < 1e-8;
    };
    auto row = [&](int r) { return r >= 0 && r < nv && collapses(r * nu, 1, nu); };
    auto column = [&](int c) { return c >= 0 && c < nu && collapses(c, nu, nv); };
    collapsed_[0] = column(0) || column(1);
    collapsed_[1] = column(nu - 2) || column(nu - 1);
    collapsed_[2] = row(0) || row(1);
    collapsed_[3] = row(nv - 2) || row(nv - 1);
}

int FbxSurfaceEvaluator::Wrap(int direction, int i) const {
    const int n = direction == 0 ? u_count_ : v_count_;
    while (n > 0 && i >= n) i -= n;
    return i;
}

namespace {
FbxVector4 Cross(const FbxVector4& a, const FbxVector4& b) {
    return FbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 1);
}
double Len(const FbxVector4& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
}  // namespace

void FbxSurfaceEvaluator::Evaluate(FbxWeightedMapping* mapping) {
    const int nu = GetUSampleCount(), nv = GetVSampleCount();
    if (!points_ || nu <= 0 || nv <= 0) return;
    std::vector<Basis> bu((size_t)nu), bv((size_t)nv);
    for (int i = 0; i < nu; i++) SampleBasis(0, i, bu[i]);
    for (int j = 0; j < nv; j++) SampleBasis(1, j, bv[j]);
    // Position and unnormalised normal (dv x du) of the rational surface;
    // with a mapping, each control point's share of the sample is added.
    auto sample = [&](const Basis& a, const Basis& b, FbxVector4& pos, int mapped) {
        double S[3] = {0, 0, 0}, Su[3] = {0, 0, 0}, Sv[3] = {0, 0, 0}, W = 0, Wu = 0, Wv = 0;
        for (size_t q = 0; q < b.index.size(); q++)
            for (size_t p = 0; p < a.index.size(); p++) {
                const int cp = Wrap(1, b.index[q]) * u_count_ + Wrap(0, a.index[p]);
                const double w = Weight(cp);
                const double f = a.value[p] * b.value[q] * w, fu = a.derivative[p] * b.value[q] * w,
                             fv = a.value[p] * b.derivative[q] * w;
                for (int k = 0; k < 3; k++) {
                    S[k] += f * points_[cp][k];
                    Su[k] += fu * points_[cp][k];
                    Sv[k] += fv * points_[cp][k];
                }
                W += f;
                Wu += fu;
                Wv += fv;
                if (mapping && mapped >= 0 && f != 0) mapping->Add(cp, mapped, f);
            }
        if (W == 0) W = 1;
        pos = FbxVector4(S[0] / W, S[1] / W, S[2] / W, 1);
        FbxVector4 du, dv;
        for (int k = 0; k < 3; k++) {
            du[k] = (Su[k] - pos[k] * Wu) / W;
            dv[k] = (Sv[k] - pos[k] * Wv) / W;
        }
        return Cross(dv, du);
    };
    // Only an open direction has boundaries.
    const bool u_start = !u_closed_ && IsUStartCollapsed(), u_end = !u_closed_ && IsUEndCollapsed();
    const bool v_start = !v_closed_ && IsVStartCollapsed(), v_end = !v_closed_ && IsVEndCollapsed();
    const double nudge = 1e-6;
    // The normal a little inside the domain, moved along U, V or both.
    auto inside = [&](int i, int j, bool along_u, bool along_v) {
        Basis a = bu[i], b = bv[j];
        if (along_v) SampleBasis(1, j, b, j == nv - 1 ? -nudge : nudge);
        if (along_u) SampleBasis(0, i, a, i == nu - 1 ? -nudge : nudge);
        FbxVector4 unused;
        return sample(a, b, unused, -1);
    };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            FbxVector4 pos;
            FbxVector4 n = sample(bu[i], bv[j], pos, j * nu + i);
            // A collapsed boundary (a pole, a degenerate edge) has no tangent
            // plane: its normal is the limit from just inside the domain.
            // Along a nearly collapsed one the cross product is not zero but
            // only rounding, so the boundary's samples always take the limit.
            const double scale = 1 + Len(pos);
            const bool on_u = (i == 0 && u_start) || (i == nu - 1 && u_end);
            const bool on_v = (j == 0 && v_start) || (j == nv - 1 && v_end);
            if (on_u || on_v) {
                const FbxVector4 limit = inside(i, j, on_u, on_v);
                if (Len(limit) > 1e-12 * scale) n = limit;
            }
            for (int attempt = 0; attempt < 3 && Len(n) <= 1e-12 * scale; attempt++)
                n = inside(i, j, attempt != 0, attempt != 1);
            if (out_points_) out_points_[j * nu + i] = pos;
            const double l = Len(n);
            if (out_normals_)
                out_normals_[j * nu + i] = l > 0 ? FbxVector4(n[0] / l, n[1] / l, n[2] / l, 1) : FbxVector4(0, 0, 0, 1);
        }
    // Each sample's weights are the share of each control point.
    if (mapping) mapping->Normalize(FbxWeightedMapping::eDestination, true);
}

// ---------------------------------------------------------------------------
// Patches

FbxPatchEvaluator::FbxPatchEvaluator(int u_type, int v_type) {
    SetType(0, 4);
    SetType(1, 4);
    SetType(0, u_type);
    SetType(1, v_type);
}

void FbxPatchEvaluator::SetType(int d, int type) {
    static const double kBasis[5][4][4] = {
        {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}},
        {{0, 1, -2, 1}, {0, -2, 2, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
        {{-0.5, 1, -0.5, 0}, {1.5, -2.5, 0, 1}, {-1.5, 2, 0.5, 0}, {0.5, -0.5, 0, 0}},
        {{-1.0 / 6, 0.5, -0.5, 1.0 / 6}, {0.5, -1, 0, 2.0 / 3}, {-0.5, 0.5, 0.5, 1.0 / 6}, {1.0 / 6, 0, 0, 0}},
        {{0, 0, -1, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    static const int kOrder[5] = {4, 3, 4, 4, 2}, kStep[5] = {3, 2, 1, 1, 1};
    if (type < 0 || type > 4) return;
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++) matrix_[d][a][b] = kBasis[type][a][b];
    order_[d] = kOrder[type];
    step_[d] = kStep[type];
    if (d == 0)
        SetUSteps(4);
    else
        SetVSteps(4);
}

void FbxPatchEvaluator::SetCardinal(int d, double tension) {
    const double s = tension / 2;
    const double m[4][4] = {{-s, 2 * s, -s, 0}, {2 - s, s - 3, 0, 1}, {s - 2, 3 - 2 * s, s, 0}, {s, -s, 0, 0}};
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++) matrix_[d][a][b] = m[a][b];
    order_[d] = 4;
    step_[d] = 1;
}

int FbxPatchEvaluator::Spans(int d) const {
    const int n = d == 0 ? u_count_ : v_count_;
    const bool closed = d == 0 ? u_closed_ : v_closed_;
    if (closed) return n / step_[d];
    return n < order_[d] ? 0 : (n - order_[d]) / step_[d] + 1;
}

int FbxPatchEvaluator::SampleCount(int d) const {
    const int spans = Spans(d);
    const bool closed = d == 0 ? u_closed_ : v_closed_;
    return spans * (d == 0 ? u_steps_ : v_steps_) + (closed || spans == 0 ? 0 : 1);
}

void FbxPatchEvaluator::SampleBasis(int d, int sample, Basis& out, double nudge) const {
    const int steps = d == 0 ? u_steps_ : v_steps_;
    int span = sample / steps;
    double t = (double)(sample % steps) / steps;
    if (span >= Spans(d)) {  // the closing sample of an open direction
        span = Spans(d) - 1;
        t = 1.0;
    }
    t += nudge / steps;
    out.index.clear();
    out.value.clear();
    out.derivative.clear();
    for (int k = 0; k < order_[d]; k++) {
        const double* m = matrix_[d][k];
        out.index.push_back(span * step_[d] + k);
        out.value.push_back(((m[0] * t + m[1]) * t + m[2]) * t + m[3]);
        out.derivative.push_back((3 * m[0] * t + 2 * m[1]) * t + m[2]);
    }
}

// ---------------------------------------------------------------------------
// NURBS

bool FbxNurbsSurfaceEvaluator::SetData(int kind, const double* data) {
    switch (kind) {
    case 0: weights_ = data; return true;
    case 1: knots_[0] = data; return true;
    case 2: knots_[1] = data; return true;
    default: return false;
    }
}

int FbxNurbsSurfaceEvaluator::CountKnotSpans(const double* knots, int knot_count, int order) {
    if (!knots) return 0;
    int n = 0;
    for (int i = order - 1; i <= knot_count - order - 1; i++)
        if (knots[i + 1] - knots[i] > 1e-8) n++;
    return n;
}

int FbxNurbsSurfaceEvaluator::KnotCount(int d) const {
    const int n = d == 0 ? u_count_ : v_count_;
    const bool closed = d == 0 ? u_closed_ : v_closed_;
    return closed ? n + 2 * order_[d] - 1 : n + order_[d];
}

int FbxNurbsSurfaceEvaluator::SampleCount(int d) const {
    const int spans = CountKnotSpans(knots_[d], KnotCount(d), order_[d]);
    const bool closed = d == 0 ? u_closed_ : v_closed_;
    if (spans == 0) return 0;
    return spans * (d == 0 ? u_steps_ : v_steps_) + (closed ? 0 : 1);
}

void FbxNurbsSurfaceEvaluator::SampleBasis(int d, int sample, Basis& out, double nudge) const {
    out.index.clear();
    out.value.clear();
    out.derivative.clear();
    const double* K = knots_[d];
    const int order = order_[d], p = order - 1, m = KnotCount(d);
    const int steps = d == 0 ? u_steps_ : v_steps_;
    // The span and parameter of the sample.
    std::vector<int> spans;
    for (int i = order - 1; i <= m - order - 1; i++)
        if (K[i + 1] - K[i] > 1e-8) spans.push_back(i);
    if (spans.empty() || p < 0) return;
    int s = sample / steps;
    double x;
    int span;
    if (s >= (int)spans.size()) {
        span = spans.back();
        x = K[span + 1];
    } else {
        span = spans[s];
        x = K[span] + (K[span + 1] - K[span]) * (sample % steps) / steps;
    }
    x += nudge * (K[span + 1] - K[span]) / steps;
    // Cox-de Boor triangle: ndu[r][j] (r <= j) holds the basis of degree j,
    // ndu[j][r] (j > r) the knot differences.
    std::vector<double> ndu((size_t)order * order, 0.0), left((size_t)order, 0.0), right((size_t)order, 0.0);
    auto at = [&](int r, int c) -> double& { return ndu[(size_t)r * order + c]; };
    at(0, 0) = 1;
    for (int j = 1; j <= p; j++) {
        left[j] = x - K[span + 1 - j];
        right[j] = K[span + j] - x;
        double saved = 0;
        for (int r = 0; r < j; r++) {
            at(j, r) = right[r + 1] + left[j - r];
            const double temp = at(j, r) != 0 ? at(r, j - 1) / at(j, r) : 0;
            at(r, j) = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        at(j, j) = saved;
    }
    for (int r = 0; r <= p; r++) {
        const int i = span - p + r;
        double dv = 0;
        if (p > 0) {
            const double lower = r >= 1 ? at(r - 1, p - 1) : 0.0;
            const double upper = r <= p - 1 ? at(r, p - 1) : 0.0;
            const double d0 = K[i + p] - K[i], d1 = K[i + p + 1] - K[i + 1];
            dv = (d0 > 1e-8 ? p * lower / d0 : 0.0) - (d1 > 1e-8 ? p * upper / d1 : 0.0);
        }
        out.index.push_back(i);
        out.value.push_back(at(r, p));
        out.derivative.push_back(dv);
    }
}

}  // namespace fbxsdk
