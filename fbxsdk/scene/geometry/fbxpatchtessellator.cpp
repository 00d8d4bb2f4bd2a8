#include "fbxsdk/scene/geometry/fbxpatchtessellator.h"

#include <algorithm>

namespace fbxsdk {

namespace {
// Rows: the (t^3, t^2, t, 1) coefficients of each segment control point's
// weight, for the Bezier, quadratic Bezier, B-spline and linear types.
const double kBezier[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
const double kQuadraticBezier[4][4] = {{0, 1, -2, 1}, {0, -2, 2, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
const double kBSpline[4][4] = {
    {-1.0 / 6, 0.5, -0.5, 1.0 / 6}, {0.5, -1, 0, 2.0 / 3}, {-0.5, 0.5, 0.5, 1.0 / 6}, {1.0 / 6, 0, 0, 0}};
const double kLinear[4][4] = {{0, 0, -1, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

FbxVector4 Cross(const FbxVector4& a, const FbxVector4& b) {
    return FbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0);
}
}  // namespace

FbxPatchTessellator::FbxPatchTessellator() = default;

FbxPatchTessellator* FbxPatchTessellator::Create(int u_type, int v_type) {
    if (u_type < 0 || u_type > 4 || v_type < 0 || v_type > 4) return nullptr;
    auto* t = new FbxPatchTessellator();
    const int types[2] = {u_type, v_type};
    for (int d = 0; d < 2; d++) {
        switch (types[d]) {
        case 0:
            t->SetBasis(d, kBezier);
            t->SetTessellationOrder(d, 4);
            t->SetSpan(d, 3);
            break;
        case 1:
            t->SetBasis(d, kQuadraticBezier);
            t->SetTessellationOrder(d, 3);
            t->SetSpan(d, 2);
            break;
        case 2: t->SetCardinal(d, 1.0); break;
        case 3:
            t->SetBasis(d, kBSpline);
            t->SetTessellationOrder(d, 4);
            t->SetSpan(d, 1);
            break;
        default:
            t->SetBasis(d, kLinear);
            t->SetTessellationOrder(d, 2);
            t->SetSpan(d, 1);
            break;
        }
    }
    t->SetUStep(4);
    t->SetVStep(4);
    return t;
}

int FbxPatchTessellator::SetUStep(int n) {
    divisions_[0] = n < 1 ? 1 : n;
    tables_dirty_ = true;
    ForgetSampleCount(0);
    return divisions_[0];
}

int FbxPatchTessellator::SetVStep(int n) {
    divisions_[1] = n < 1 ? 1 : n;
    tables_dirty_ = true;
    ForgetSampleCount(1);
    return divisions_[1];
}

void FbxPatchTessellator::SetSpan(int d, int span) {
    span_[d] = span < 1 ? 1 : span;
    tables_dirty_ = true;
    ForgetSampleCount(d);
}

void FbxPatchTessellator::SetTessellationOrder(int d, int order) {
    order_[d] = std::clamp(order, 1, 4);
    ForgetSampleCount(d);
}

void FbxPatchTessellator::SetBasis(int d, const double matrix[4][4]) {
    for (int k = 0; k < 4; k++) {
        for (int c = 0; c < 4; c++) basis_[d][k][c] = matrix[k][c];
        derivative_[d][k][0] = 3 * matrix[k][0];
        derivative_[d][k][1] = 2 * matrix[k][1];
        derivative_[d][k][2] = matrix[k][2];
    }
    tables_dirty_ = true;
}

void FbxPatchTessellator::SetCardinal(int d, double x) {
    const double m[4][4] = {
        {-x / 2, x, -x / 2, 0}, {2 - x / 2, x / 2 - 3, 0, 1}, {x / 2 - 2, 3 - x, x / 2, 0}, {x / 2, -x / 2, 0, 0}};
    SetBasis(d, m);
    tension_[d] = x;
    SetTessellationOrder(d, 4);
    SetSpan(d, 1);
}

int FbxPatchTessellator::Segments(int d) const {
    const int n = count_[d];
    // Fewer control points than a segment reads make no surface.
    if (n < order_[d]) return 0;
    return (n - order_[d]) / span_[d] + (closed_[d] ? order_[d] : 1);
}

int FbxPatchTessellator::VertexCount(int d) const {
    if (sample_count_[d]) return sample_count_[d];
    const int64_t segments = Segments(d);
    if (segments <= 0 || (int64_t)span_[d] * divisions_[d] + 1 > kMaxSegmentSamples) return 0;
    const int64_t n = (closed_[d] ? 0 : 1) + (int64_t)span_[d] * divisions_[d] * segments;
    // A file's counts cannot ask for more vertices than a mesh could hold.
    if (n > kMaxVertices) return 0;
    return sample_count_[d] = (int)n;
}

void FbxPatchTessellator::Locate(int d, int i, int& segment, int& sample) const {
    const int J = span_[d] * divisions_[d];
    segment = i / J;
    sample = i % J;
    if (segment >= Segments(d)) {  // the closing vertex of an open direction
        segment = Segments(d) - 1;
        sample = J;
    }
}

int FbxPatchTessellator::ControlIndex(int d, int segment, int k) const { return (segment * span_[d] + k) % count_[d]; }

void FbxPatchTessellator::BuildWeightTables(int d) {
    const int J = span_[d] * divisions_[d];
    weights_[d].assign((size_t)(J + 1) * 4, 0.0);
    derivative_weights_[d].assign((size_t)(J + 1) * 4, 0.0);
    double t = 0;
    for (int i = 0; i <= J; i++, t += 1.0 / J)
        for (int k = 0; k < 4; k++) {
            const double* b = basis_[d][k];
            const double* db = derivative_[d][k];
            weights_[d][(size_t)i * 4 + k] = ((b[0] * t + b[1]) * t + b[2]) * t + b[3];
            derivative_weights_[d][(size_t)i * 4 + k] = (db[0] * t + db[1]) * t + db[2];
        }
    table_size_[d] = J + 1;
}

namespace {
// 16 products per (V sample, U sample), U row fastest.
void Products(std::vector<double>& out, const std::vector<double>& u, const std::vector<double>& v, int nu, int nv,
              double scale) {
    out.assign((size_t)nu * nv * 16, 0.0);
    for (int i = 0; i < nv; i++)
        for (int j = 0; j < nu; j++) {
            double* p = &out[((size_t)i * nu + j) * 16];
            for (int l = 0; l < 4; l++)
                for (int k = 0; k < 4; k++) p[k + 4 * l] = u[(size_t)j * 4 + k] * v[(size_t)i * 4 + l] * scale;
        }
}
}  // namespace

void FbxPatchTessellator::BuildPositionProducts() {
    Products(position_products_, weights_[0], weights_[1], table_size_[0], table_size_[1], 1.0);
    table_size_[2] = table_size_[0] * table_size_[1];
}

void FbxPatchTessellator::BuildUTangentProducts() {
    const double J = span_[0] * divisions_[0];
    Products(u_tangent_products_, derivative_weights_[0], weights_[1], table_size_[0], table_size_[1], 0.5 / J);
}

void FbxPatchTessellator::BuildVTangentProducts() {
    const double J = span_[1] * divisions_[1];
    Products(v_tangent_products_, weights_[0], derivative_weights_[1], table_size_[0], table_size_[1], 0.5 / J);
}

void FbxPatchTessellator::Evaluate(FbxWeightedMapping* mapping) {
    const int nu = VertexCount(0), nv = VertexCount(1);
    if (!points_ || nu <= 0 || nv <= 0) return;
    if (tables_dirty_) {
        BuildUWeightTables();
        BuildVWeightTables();
        BuildPositionProducts();
        BuildUTangentProducts();
        BuildVTangentProducts();
        tables_dirty_ = false;
    }
    if (boundaries_dirty_) DetectCollapsedBoundaries();
    EvaluateGrid();
    if (mapping) BuildMapping(*mapping);
}

void FbxPatchTessellator::EvaluateGrid() {
    const int nu = VertexCount(0), nv = VertexCount(1), JU1 = table_size_[0];
    du_.assign((size_t)nu * nv, FbxVector4(0, 0, 0, 0));
    dv_.assign((size_t)nu * nv, FbxVector4(0, 0, 0, 0));
    int index = 0;
    for (int r = 0; r < nv; r++) {
        int sv, iv;
        Locate(1, r, sv, iv);
        int rows[4];
        for (int l = 0; l < 4; l++) rows[l] = ControlIndex(1, sv, l) * count_[0];
        for (int c = 0; c < nu; c++, index++) {
            int su, ju;
            Locate(0, c, su, ju);
            const size_t at = ((size_t)iv * JU1 + ju) * 16;
            const double *P = &position_products_[at], *PU = &u_tangent_products_[at], *PV = &v_tangent_products_[at];
            double pos[3] = {0, 0, 0}, tu[3] = {0, 0, 0}, tv[3] = {0, 0, 0};
            for (int l = 0; l < 4; l++)
                for (int k = 0; k < 4; k++) {
                    const FbxVector4& cp = points_[rows[l] + ControlIndex(0, su, k)];
                    const int w = k + 4 * l;
                    for (int x = 0; x < 3; x++) {
                        pos[x] += P[w] * cp[x];
                        tu[x] += PU[w] * cp[x];
                        tv[x] += PV[w] * cp[x];
                    }
                }
            du_[index] = FbxVector4(tu[0], tu[1], tu[2], 0);
            dv_[index] = FbxVector4(tv[0], tv[1], tv[2], 0);
            if (out_points_) {
                out_points_[index][0] = pos[0];
                out_points_[index][1] = pos[1];
                out_points_[index][2] = pos[2];
            }
            if (out_normals_) {
                const FbxVector4 n = Cross(dv_[index], du_[index]);
                for (int x = 0; x < 3; x++) out_normals_[index][x] = n[x];
            }
        }
    }
    RepairCollapsedEdges();
}

void FbxPatchTessellator::RepairCollapsedEdges() {
    if (!out_normals_) return;
    const int nu = VertexCount(0), nv = VertexCount(1), L = nu - 1, B = nv - 1;
    auto U = [&](int r, int c) { return du_[(size_t)r * nu + c]; };
    auto V = [&](int r, int c) { return dv_[(size_t)r * nu + c]; };
    auto put = [&](int r, int c, const FbxVector4& n) {
        for (int x = 0; x < 3; x++) out_normals_[(size_t)r * nu + c][x] = n[x];
    };
    // A closed direction has no boundary to collapse; a single row or column
    // has no neighbour to take the tangent from.
    if (!closed_[0] && nu > 1) {
        if (IsUMinCollapsed()) {
            const FbxVector4 n = Cross(V(0, 1), U(0, 0));
            for (int r = 0; r < nv; r++) put(r, 0, n);
        }
        if (IsUMaxCollapsed()) {
            const FbxVector4 n = Cross(V(0, L - 1), U(0, L));
            for (int r = 0; r < nv; r++) put(r, L, n);
        }
    }
    if (!closed_[1] && nv > 1) {
        if (IsVMinCollapsed()) {
            const FbxVector4 n = Cross(V(0, 0), U(1, 0));
            for (int c = 0; c < nu; c++) put(0, c, n);
        }
        if (IsVMaxCollapsed()) {
            const FbxVector4 n = Cross(V(B, 0), U(B - 1, 0));
            for (int c = 0; c < nu; c++) put(B, c, n);
        }
    }
}

void FbxPatchTessellator::GetVertexWeights(const FbxVector4* base, const FbxVector4* const* addresses,
                                           const double* weights, const double* factors, double* out_weights,
                                           int* out_indices) {
    for (int k = 0; k < 16; k++) {
        out_indices[k] = (int)(addresses[k] - base);
        out_weights[k] = weights[k] * (factors ? factors[k] : 1.0);
    }
}

void FbxPatchTessellator::AddVertexWeights(FbxWeightedMapping& mapping, const double* weights, const int* indices,
                                           int vertex) {
    for (int k = 0; k < 16; k++)
        if (weights[k] != 0) mapping.Add(indices[k], vertex, weights[k]);
}

void FbxPatchTessellator::BuildMapping(FbxWeightedMapping& mapping) const {
    const int nu = VertexCount(0), nv = VertexCount(1), JU1 = table_size_[0];
    int vertex = 0;
    for (int r = 0; r < nv; r++) {
        int sv, iv;
        Locate(1, r, sv, iv);
        for (int c = 0; c < nu; c++, vertex++) {
            int su, ju;
            Locate(0, c, su, ju);
            const FbxVector4* addresses[16];
            for (int l = 0; l < 4; l++)
                for (int k = 0; k < 4; k++)
                    addresses[k + 4 * l] = &points_[ControlIndex(1, sv, l) * count_[0] + ControlIndex(0, su, k)];
            double w[16];
            int idx[16];
            GetVertexWeights(points_, addresses, &position_products_[((size_t)iv * JU1 + ju) * 16], nullptr, w, idx);
            AddVertexWeights(mapping, w, idx, vertex);
        }
    }
}

}  // namespace fbxsdk
