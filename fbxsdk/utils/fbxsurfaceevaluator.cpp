#include "fbxsdk/utils/fbxsurfaceevaluator.h"

#include <algorithm>
#include <cmath>

#include "fbxsdk/scene/geometry/fbxpatchtessellator.h"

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

namespace {

FbxVector4 Cross(const FbxVector4& a, const FbxVector4& b) {
    return FbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 1);
}
double Len(const FbxVector4& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Basis matrices of the patch types, four groups of t^3, t^2, t, 1.
const double kPatchBasis[5][16] = {
    {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0},
    {0, 1, -2, 1, 0, -2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {-0.5, 1, -0.5, 0, 1.5, -2.5, 0, 1, -1.5, 2, 0.5, 0, 0.5, -0.5, 0, 0},
    {-1.0 / 6, 0.5, -0.5, 1.0 / 6, 0.5, -1, 0, 2.0 / 3, -0.5, 0.5, 0.5, 1.0 / 6, 1.0 / 6, 0, 0, 0},
    {0, 0, -1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
const int kPatchOrder[5] = {4, 3, 4, 4, 2}, kPatchStep[5] = {3, 2, 1, 1, 1};

constexpr double kKnotEpsilon = 1e-8;

}  // namespace

FbxSurfaceEvaluator::FbxSurfaceEvaluator() = default;

FbxSurfaceEvaluator* FbxCreatePatchEvaluator(int u_type, int v_type) {
    return FbxPatchTessellator::Create(u_type, v_type);
}

void FbxSurfaceEvaluator::SetUClosed(bool closed) {
    closed_[0] = closed;
    ForgetSampleCount(0);
}

void FbxSurfaceEvaluator::SetVClosed(bool closed) {
    closed_[1] = closed;
    ForgetSampleCount(1);
}

void FbxSurfaceEvaluator::SetSteps(int d, int steps) {
    steps_[d] = steps < 1 ? 1 : steps;
    basis_dirty_ = true;
    ForgetSampleCount(d);
}

void FbxSurfaceEvaluator::SetPatchType(int d, int type) {
    if (type < 0 || type > 4) return;
    if (type == 2) {
        // The cardinal type is the cardinal basis of tension 1.
        SetCardinalTension(d, 1.0);
    } else {
        SetBasisMatrix(d, kPatchBasis[type]);
        SetOrder(d, kPatchOrder[type]);
        SetStep(d, kPatchStep[type]);
    }
    SetSteps(d, 4);
}

void FbxSurfaceEvaluator::SetBasisMatrix(int d, const double* m) {
    for (int k = 0; k < 16; k++) matrix_[d][k] = m[k];
    for (int g = 0; g < 4; g++) {
        derivative_matrix_[d][3 * g] = 3 * m[4 * g];
        derivative_matrix_[d][3 * g + 1] = 2 * m[4 * g + 1];
        derivative_matrix_[d][3 * g + 2] = m[4 * g + 2];
    }
    basis_dirty_ = true;
}

void FbxSurfaceEvaluator::SetOrder(int d, int order) {
    order_[d] = order < 1 ? 1 : order;
    ForgetSampleCount(d);
}

void FbxSurfaceEvaluator::SetStep(int d, int step) {
    step_[d] = step < 1 ? 1 : step;
    basis_dirty_ = true;
    ForgetSampleCount(d);
}

void FbxSurfaceEvaluator::SetCardinalTension(int d, double x) {
    tension_[d] = x;
    const double s = x / 2;
    const double m[16] = {-s, 2 * s, -s, 0, 2 - s, s - 3, 0, 1, s - 2, 3 - 2 * s, s, 0, s, -s, 0, 0};
    SetBasisMatrix(d, m);
    SetOrder(d, 4);
    SetStep(d, 1);
}

void FbxSurfaceEvaluator::SetControlPoints(const FbxVector4* points, int u_count, int v_count) {
    points_ = points;
    count_[0] = u_count;
    count_[1] = v_count;
    ForgetSampleCount(0);
    ForgetSampleCount(1);
    boundaries_dirty_ = true;
}

bool FbxSurfaceEvaluator::SetData(int /*kind*/, const double* /*data*/) { return false; }

void FbxSurfaceEvaluator::DetectCollapsedBoundaries() const {
    boundaries_dirty_ = false;
    for (bool& c : collapsed_) c = false;
    const int nu = count_[0], nv = count_[1];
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

int FbxSurfaceEvaluator::Wrap(int d, int i) const {
    const int n = count_[d];
    while (n > 0 && i >= n) i -= n;
    return i;
}

int FbxSurfaceEvaluator::PatchSpans(int d) const {
    const int n = count_[d];
    if (closed_[d]) return n / step_[d];
    return n < order_[d] ? 0 : (n - order_[d]) / step_[d] + 1;
}

int FbxSurfaceEvaluator::LimitedSampleCount(int spans, int d) const {
    if (spans <= 0) return 0;
    const int64_t n = (int64_t)spans * steps_[d] + (closed_[d] ? 0 : 1);
    return n > kMaxSamplesPerDirection ? 0 : (int)n;
}

int FbxSurfaceEvaluator::PatchSampleCount(int d) const {
    if (sample_count_[d]) return sample_count_[d];
    return sample_count_[d] = LimitedSampleCount(PatchSpans(d), d);
}

int FbxSurfaceEvaluator::GetUSampleCount() const { return PatchSampleCount(0); }
int FbxSurfaceEvaluator::GetVSampleCount() const { return PatchSampleCount(1); }

void FbxSurfaceEvaluator::BasisAt(int d, int sample, double nudge, double* values, double* derivatives) const {
    const int steps = steps_[d], spans = PatchSpans(d);
    int span = sample / steps;
    double t = (double)(sample % steps) / steps;
    if (span >= spans) {  // the closing sample of an open direction
        span = spans - 1;
        t = 1.0;
    }
    t += nudge / steps;
    for (int g = 0; g < width_[d]; g++) {
        const double* m = matrix_[d] + 4 * g;
        const double* dm = derivative_matrix_[d] + 3 * g;
        values[g] = ((m[0] * t + m[1]) * t + m[2]) * t + m[3];
        derivatives[g] = (dm[0] * t + dm[1]) * t + dm[2];
    }
}

void FbxSurfaceEvaluator::BuildPatchBasisTable(int d) {
    // The window is the order's control points of the span (at most the
    // matrix's four groups).
    width_[d] = std::min(std::max(order_[d], 1), 4);
    const int n = d == 0 ? GetUSampleCount() : GetVSampleCount();
    const int w = width_[d];
    basis_[d].assign((size_t)n * w, 0.0);
    derivatives_[d].assign((size_t)n * w, 0.0);
    window_[d].assign((size_t)n, 0);
    const int spans = PatchSpans(d);
    for (int i = 0; i < n; i++) {
        BasisAt(d, i, 0, &basis_[d][(size_t)i * w], &derivatives_[d][(size_t)i * w]);
        window_[d][i] = std::min(i / steps_[d], spans - 1) * step_[d];
    }
    tabled_[d] = n;
}

void FbxSurfaceEvaluator::BuildProducts(std::vector<double>& out, bool du, bool dv) {
    const int nu = tabled_[0], nv = tabled_[1], wu = width_[0], wv = width_[1];
    out.assign((size_t)nu * nv * wu * wv, 0.0);
    const std::vector<double>& U = du ? derivatives_[0] : basis_[0];
    const std::vector<double>& V = dv ? derivatives_[1] : basis_[1];
    double* o = out.data();
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++)
            for (int b = 0; b < wv; b++)
                for (int a = 0; a < wu; a++) *o++ = U[(size_t)i * wu + a] * V[(size_t)j * wv + b];
}

void FbxSurfaceEvaluator::BuildBasisProducts() { BuildProducts(products_, false, false); }
void FbxSurfaceEvaluator::BuildUDerivativeProducts() { BuildProducts(u_products_, true, false); }
void FbxSurfaceEvaluator::BuildVDerivativeProducts() { BuildProducts(v_products_, false, true); }

void FbxSurfaceEvaluator::EvaluatePointsAndNormals() {
    const int nu = tabled_[0], nv = tabled_[1], n = width_[0] * width_[1];
    const double* P = products_.data();
    const double* PU = u_products_.data();
    const double* PV = v_products_.data();
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const size_t s = (size_t)j * nu + i;
            double S[3] = {0, 0, 0}, Su[3] = {0, 0, 0}, Sv[3] = {0, 0, 0};
            for (int k = 0; k < n; k++) {
                const FbxVector4& c = points_[WindowIndex(i, j, k % width_[0], k / width_[0])];
                const double f = P[s * n + k], fu = PU[s * n + k], fv = PV[s * n + k];
                for (int x = 0; x < 3; x++) {
                    S[x] += f * c[x];
                    Su[x] += fu * c[x];
                    Sv[x] += fv * c[x];
                }
            }
            du_[s] = FbxVector4(Su[0], Su[1], Su[2], 0);
            dv_[s] = FbxVector4(Sv[0], Sv[1], Sv[2], 0);
            if (out_points_) out_points_[s] = FbxVector4(S[0], S[1], S[2], 1);
            if (out_normals_) out_normals_[s] = Cross(dv_[s], du_[s]);
        }
}

void FbxSurfaceEvaluator::CollectWindowWeights(int n, const int* indices, const double* products, const double* factors,
                                               int* out_indices, double* out_weights) {
    for (int k = 0; k < n; k++) {
        out_indices[k] = indices[k];
        out_weights[k] = products[k] * (factors ? factors[k] : 1.0);
    }
}

void FbxSurfaceEvaluator::AddWindowToMapping(FbxWeightedMapping& mapping, int n, const int* indices,
                                             const double* weights, int sample) {
    for (int k = 0; k < n; k++)
        if (weights[k] != 0) mapping.Add(indices[k], sample, weights[k]);
}

void FbxSurfaceEvaluator::BuildControlPointMapping(FbxWeightedMapping& mapping) {
    const int nu = tabled_[0], nv = tabled_[1], n = width_[0] * width_[1];
    std::vector<int> window((size_t)n), indices((size_t)n);
    std::vector<double> weights((size_t)n);
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const size_t s = (size_t)j * nu + i;
            for (int k = 0; k < n; k++) window[k] = WindowIndex(i, j, k % width_[0], k / width_[0]);
            CollectWindowWeights(n, window.data(), products_.data() + s * n, nullptr, indices.data(), weights.data());
            AddWindowToMapping(mapping, n, indices.data(), weights.data(), (int)s);
        }
}

void FbxSurfaceEvaluator::RepairNormals() {
    if (!out_normals_) return;
    const int nu = tabled_[0], nv = tabled_[1], wu = width_[0], wv = width_[1];
    // Only an open direction has boundaries.
    const bool u_start = !closed_[0] && IsUStartCollapsed(), u_end = !closed_[0] && IsUEndCollapsed();
    const bool v_start = !closed_[1] && IsVStartCollapsed(), v_end = !closed_[1] && IsVEndCollapsed();
    const double nudge = 1e-6;
    std::vector<double> a((size_t)wu), au((size_t)wu), b((size_t)wv), bv((size_t)wv);
    // The normal of a sample with its basis moved a little inside the
    // domain along U, V or both.
    auto inside = [&](int i, int j, bool along_u, bool along_v) {
        BasisAt(0, i, along_u ? (i == nu - 1 ? -nudge : nudge) : 0, a.data(), au.data());
        BasisAt(1, j, along_v ? (j == nv - 1 ? -nudge : nudge) : 0, b.data(), bv.data());
        double W = 0, Wu = 0, Wv = 0, S[3] = {0, 0, 0}, Su[3] = {0, 0, 0}, Sv[3] = {0, 0, 0};
        for (int q = 0; q < wv; q++)
            for (int p = 0; p < wu; p++) {
                const int cp = WindowIndex(i, j, p, q);
                const double w = ControlPointWeight(cp);
                const double f = a[p] * b[q] * w, fu = au[p] * b[q] * w, fv = a[p] * bv[q] * w;
                for (int x = 0; x < 3; x++) {
                    S[x] += f * points_[cp][x];
                    Su[x] += fu * points_[cp][x];
                    Sv[x] += fv * points_[cp][x];
                }
                W += f;
                Wu += fu;
                Wv += fv;
            }
        if (W == 0) W = 1;
        FbxVector4 du, dv;
        for (int x = 0; x < 3; x++) {
            du[x] = (Su[x] - S[x] / W * Wu) / W;
            dv[x] = (Sv[x] - S[x] / W * Wv) / W;
        }
        return Cross(dv, du);
    };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const size_t s = (size_t)j * nu + i;
            FbxVector4 n = out_normals_[s];
            // A collapsed boundary (a pole, a degenerate edge) has no tangent
            // plane: its normal is the limit from just inside the domain.
            // Along a nearly collapsed one the cross product is not zero but
            // only rounding, so the boundary's samples always take the limit.
            const double scale = 1 + (out_points_ ? Len(out_points_[s]) : 0);
            const bool on_u = (i == 0 && u_start) || (i == nu - 1 && u_end);
            const bool on_v = (j == 0 && v_start) || (j == nv - 1 && v_end);
            if (on_u || on_v) {
                const FbxVector4 limit = inside(i, j, on_u, on_v);
                if (Len(limit) > 1e-12 * scale) n = limit;
            }
            for (int attempt = 0; attempt < 3 && Len(n) <= 1e-12 * scale; attempt++)
                n = inside(i, j, attempt != 0, attempt != 1);
            const double l = Len(n);
            out_normals_[s] = l > 0 ? FbxVector4(n[0] / l, n[1] / l, n[2] / l, 1) : FbxVector4(0, 0, 0, 1);
        }
}

void FbxSurfaceEvaluator::Evaluate(FbxWeightedMapping* mapping) {
    const int nu = GetUSampleCount(), nv = GetVSampleCount();
    if (!points_ || nu <= 0 || nv <= 0) return;
    // New sample counts (other control points of a patch) need new tables
    // as much as a new basis does.
    if (basis_dirty_ || tabled_[0] != nu || tabled_[1] != nv) {
        BuildUBasisTable();
        BuildVBasisTable();
        BuildBasisProducts();
        BuildUDerivativeProducts();
        BuildVDerivativeProducts();
        basis_dirty_ = false;
    }
    BuildWeightSums();
    du_.assign((size_t)nu * nv, FbxVector4(0, 0, 0, 0));
    dv_.assign((size_t)nu * nv, FbxVector4(0, 0, 0, 0));
    if (boundaries_dirty_) DetectCollapsedBoundaries();
    EvaluatePointsAndNormals();
    RepairNormals();
    if (mapping) {
        BuildControlPointMapping(*mapping);
        // Each sample's weights are the share of each control point.
        mapping->Normalize(FbxWeightedMapping::eDestination, true);
    }
}

// ---------------------------------------------------------------------------
// NURBS

FbxNurbsSurfaceEvaluator::FbxNurbsSurfaceEvaluator(int u_order, int v_order) {
    SetUOrder(u_order);
    SetVOrder(v_order);
}

FbxNurbsSurfaceEvaluator* FbxCreateNurbsEvaluator(int u_order, int v_order) {
    return new FbxNurbsSurfaceEvaluator(u_order, v_order);
}

bool FbxNurbsSurfaceEvaluator::SetData(int kind, const double* data) {
    bool known = true;
    switch (kind) {
    case 0: weights_ = data; break;
    case 1:
        knots_[0] = data;
        basis_dirty_ = true;
        break;
    case 2:
        knots_[1] = data;
        basis_dirty_ = true;
        break;
    case 3:
    case 4: data_[kind - 3] = data; break;
    // The caller hands over a buffer the evaluator writes.
    case 5: work_ = const_cast<double*>(data); break;
    default: known = false; break;
    }
    ForgetSampleCount(0);
    ForgetSampleCount(1);
    return known;
}

int FbxNurbsSurfaceEvaluator::CountKnotSpans(const double* knots, int knot_count, int order) {
    if (!knots) return 0;
    int n = 0;
    for (int i = order - 1; i <= knot_count - order - 1; i++)
        if (knots[i + 1] - knots[i] > kKnotEpsilon) n++;
    return n;
}

namespace {

// Cox-de Boor recursion. The order-1 functions are the indicators of the
// knot intervals; with a given interval (span >= 0) only that interval's
// indicator is 1, which evaluates the span's own polynomial piece, closing
// ends included.
// The value and derivative of function i of the order at x, the recursion
// run bottom-up: level r holds the functions i .. i + order - r of order r,
// so the work grows with the square of the order, not exponentially. A
// derivative of order 1 is 0.
void Basis(double x, int i, int order, const double* t, int span, double& value, double& derivative) {
    value = derivative = 0;
    if (order < 1) return;
    std::vector<double> n((size_t)order), dn((size_t)order, 0.0);
    for (int j = 0; j < order; j++) {
        const int k = i + j;
        n[j] = span >= 0 ? (k == span ? 1.0 : 0.0) : (t[k] <= x && x < t[k + 1] ? 1.0 : 0.0);
    }
    for (int r = 2; r <= order; r++)
        for (int j = 0; j + r <= order; j++) {
            const int k = i + j;
            const double d0 = t[k + r - 1] - t[k], d1 = t[k + r] - t[k + 1];
            double v = 0, dv = 0;
            if (d0 > kKnotEpsilon) {
                v += (x - t[k]) / d0 * n[j];
                dv += (n[j] + (x - t[k]) * dn[j]) / d0;
            }
            if (d1 > kKnotEpsilon) {
                v += (t[k + r] - x) / d1 * n[j + 1];
                dv += ((t[k + r] - x) * dn[j + 1] - n[j + 1]) / d1;
            }
            n[j] = v;
            dn[j] = dv;
        }
    value = n[0];
    derivative = dn[0];
}

}  // namespace

double FbxNurbsSurfaceEvaluator::BSplineBasis(double x, int i, int order, const double* knots) {
    double v, d;
    Basis(x, i, order, knots, -1, v, d);
    return v;
}

double FbxNurbsSurfaceEvaluator::BSplineBasisDerivative(double x, int i, int order, const double* knots) {
    double v, d;
    Basis(x, i, order, knots, -1, v, d);
    return d;
}

int FbxNurbsSurfaceEvaluator::KnotCount(int d) const {
    return closed_[d] ? count_[d] + 2 * order_[d] - 1 : count_[d] + order_[d];
}

int FbxNurbsSurfaceEvaluator::SampleCount(int d) const {
    if (sample_count_[d]) return sample_count_[d];
    return sample_count_[d] = LimitedSampleCount(CountKnotSpans(knots_[d], KnotCount(d), order_[d]), d);
}

void FbxNurbsSurfaceEvaluator::BuildKnotBasisTable(int d) {
    const double* t = knots_[d];
    const int order = order_[d], steps = steps_[d], m = KnotCount(d);
    const int w = width_[d] = order;
    spans_[d] = CountKnotSpans(t, m, order);
    const int n = SampleCount(d);
    if (n == 0) spans_[d] = 0;
    basis_[d].assign((size_t)n * w, 0.0);
    derivatives_[d].assign((size_t)n * w, 0.0);
    window_[d].assign((size_t)n, 0);
    parameter_[d].assign((size_t)n, 0.0);
    span_length_[d].assign((size_t)n, 0.0);
    cursor_[d].assign((size_t)n, 0);
    span_advances_[d].assign((size_t)spans_[d], 0);
    int k = 0, sample = 0;
    for (int j = 0; j < spans_[d]; j++) {
        int advance = j == 0 ? 0 : 1;
        // Zero-length intervals make no span: the window moves past them.
        while (k + order < m && t[k + order] - t[k + order - 1] <= kKnotEpsilon) {
            k++;
            advance++;
        }
        span_advances_[d][j] = advance;
        const double L = t[k + order] - t[k + order - 1];
        double h = t[k + order - 1];
        // The step is a little short of L / steps, so that the extra sample
        // of an open end lies just inside the last knot interval.
        const int samples = steps + (j == spans_[d] - 1 && !closed_[d] ? 1 : 0);
        for (int q = 0; q < samples; q++, sample++, h += L / (steps + 1e-8)) {
            parameter_[d][sample] = h;
            span_length_[d][sample] = L;
            cursor_[d][sample] = k;
            window_[d][sample] = k;
            BasisAt(d, sample, 0, &basis_[d][(size_t)sample * w], &derivatives_[d][(size_t)sample * w]);
        }
        k++;
    }
    tabled_[d] = n;
}

void FbxNurbsSurfaceEvaluator::BasisAt(int d, int sample, double nudge, double* values, double* derivatives) const {
    const double* t = knots_[d];
    const int order = order_[d], k = cursor_[d][sample];
    const double x = parameter_[d][sample] + nudge * span_length_[d][sample] / steps_[d];
    for (int a = 0; a < order; a++) Basis(x, k + a, order, t, k + order - 1, values[a], derivatives[a]);
}

void FbxNurbsSurfaceEvaluator::BuildWeightSums() {
    const int nu = tabled_[0], nv = tabled_[1], n = width_[0] * width_[1];
    weight_sums_.assign((size_t)nu * nv * 3, -1e8);
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const size_t s = (size_t)j * nu + i;
            double W = 0, Wu = 0, Wv = 0;
            for (int k = 0; k < n; k++) {
                const double w = Weight(WindowIndex(i, j, k % width_[0], k / width_[0]));
                W += products_[s * n + k] * w;
                Wu += u_products_[s * n + k] * w;
                Wv += v_products_[s * n + k] * w;
            }
            weight_sums_[3 * s] = W;
            weight_sums_[3 * s + 1] = Wu;
            weight_sums_[3 * s + 2] = Wv;
        }
}

double* FbxNurbsSurfaceEvaluator::Work() {
    if (work_) return work_;
    own_work_.assign((size_t)std::max(count_[0] * count_[1], 0) * 3, 0.0);
    return own_work_.data();
}

void FbxNurbsSurfaceEvaluator::EvaluatePointsAndNormals() {
    const int nu = tabled_[0], nv = tabled_[1], n = width_[0] * width_[1];
    // The weighted control points.
    double* work = Work();
    for (int c = 0; c < count_[0] * count_[1]; c++)
        for (int x = 0; x < 3; x++) work[3 * c + x] = Weight(c) * points_[c][x];
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const size_t s = (size_t)j * nu + i;
            double S[3] = {0, 0, 0}, Su[3] = {0, 0, 0}, Sv[3] = {0, 0, 0};
            for (int k = 0; k < n; k++) {
                const double* c = work + 3 * WindowIndex(i, j, k % width_[0], k / width_[0]);
                const double f = products_[s * n + k], fu = u_products_[s * n + k], fv = v_products_[s * n + k];
                for (int x = 0; x < 3; x++) {
                    S[x] += f * c[x];
                    Su[x] += fu * c[x];
                    Sv[x] += fv * c[x];
                }
            }
            double W = weight_sums_[3 * s];
            if (W == 0) W = 1;
            const double Wu = weight_sums_[3 * s + 1], Wv = weight_sums_[3 * s + 2];
            FbxVector4 pos(S[0] / W, S[1] / W, S[2] / W, 1);
            for (int x = 0; x < 3; x++) {
                du_[s][x] = (Su[x] - pos[x] * Wu) / W;
                dv_[s][x] = (Sv[x] - pos[x] * Wv) / W;
            }
            if (out_points_) out_points_[s] = pos;
            if (out_normals_) out_normals_[s] = Cross(dv_[s], du_[s]);
        }
}

void FbxNurbsSurfaceEvaluator::BuildControlPointMapping(FbxWeightedMapping& mapping) {
    const int nu = tabled_[0], nv = tabled_[1], n = width_[0] * width_[1];
    std::vector<int> window((size_t)n), indices((size_t)n);
    std::vector<double> factors((size_t)n), weights((size_t)n);
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const size_t s = (size_t)j * nu + i;
            for (int k = 0; k < n; k++) {
                window[k] = WindowIndex(i, j, k % width_[0], k / width_[0]);
                factors[k] = Weight(window[k]);
            }
            CollectWindowWeights(n, window.data(), products_.data() + s * n, factors.data(), indices.data(),
                                 weights.data());
            AddWindowToMapping(mapping, n, indices.data(), weights.data(), (int)s);
        }
}

}  // namespace fbxsdk
