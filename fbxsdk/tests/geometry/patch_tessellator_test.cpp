// The patch tessellator: vertex counts per type and form, vertices against
// the basis sums computed here, the control-point mapping, and the normal
// of a pole.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/geometry/fbxpatchtessellator.h"

using namespace fbxsdk;

namespace {

enum { kBezier = 0, kQuadraticBezier = 1, kCardinal = 2, kBSpline = 3, kLinear = 4 };

// A control net of u x v points on a bumpy sheet.
std::vector<FbxVector4> Net(int u, int v) {
    std::vector<FbxVector4> net;
    for (int j = 0; j < v; j++)
        for (int i = 0; i < u; i++) net.push_back(FbxVector4(i, j + 0.1 * i, std::sin(1.3 * i + 0.7 * j), 1));
    return net;
}

// Uniform cubic B-spline weights of the four points of a segment at t.
void BSplineWeights(double t, double w[4]) {
    w[0] = (1 - t) * (1 - t) * (1 - t) / 6;
    w[1] = (3 * t * t * t - 6 * t * t + 4) / 6;
    w[2] = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6;
    w[3] = t * t * t / 6;
}

}  // namespace

TEST(PatchTessellator, VertexCountsPerTypeAndForm) {
    const struct {
        int type;
        bool closed;
        int controls, step, want;
    } cases[] = {
        {kBezier, false, 4, 4, 13},           // one segment of 3 intervals, 4 divisions each, and its end
        {kBezier, false, 7, 2, 13},           // two segments
        {kQuadraticBezier, false, 5, 4, 17},  // two segments of 2 intervals
        {kCardinal, false, 6, 2, 7},          // three segments
        {kBSpline, false, 8, 4, 21},          // five segments
        {kBSpline, true, 8, 4, 32},           // eight segments, no closing vertex
        {kLinear, false, 2, 3, 4},           {kLinear, true, 3, 1, 3},
        {kBSpline, false, 3, 4, 0},   // fewer control points than a segment reads
        {kBezier, false, 4, 200, 0},  // more samples a segment than the tables take
    };
    for (const auto& c : cases) {
        std::unique_ptr<FbxPatchTessellator> t(FbxPatchTessellator::Create(c.type, kLinear));
        ASSERT_NE(t, nullptr);
        const std::vector<FbxVector4> net = Net(c.controls, 2);
        t->SetUClosed(c.closed);
        t->SetUStep(c.step);
        t->SetControlPoints(net.data(), c.controls, 2);
        EXPECT_EQ(t->GetUVertexCount(), c.want) << c.type << " " << c.closed << " " << c.controls;
        EXPECT_EQ(t->GetVVertexCount(), 5);
    }
    std::unique_ptr<FbxPatchTessellator> t(FbxPatchTessellator::Create(kBezier, kBezier));
    EXPECT_EQ(t->SetUStep(0), 1);
    EXPECT_EQ(FbxPatchTessellator::Create(5, kBezier), nullptr);
}

TEST(PatchTessellator, VerticesAreTheBasisSums) {
    // A B-spline net, closed in U (8 points) and open in V (5 points): each
    // vertex is the sum of its segment's 4 x 4 points with the B-spline
    // weights, U indices wrapping; the mapping relates the vertex to exactly
    // those points with those weights.
    const int nu = 8, nv = 5, step = 3;
    const std::vector<FbxVector4> net = Net(nu, nv);
    std::unique_ptr<FbxPatchTessellator> t(FbxPatchTessellator::Create(kBSpline, kBSpline));
    t->SetUClosed(true);
    t->SetUStep(step);
    t->SetVStep(step);
    t->SetControlPoints(net.data(), nu, nv);
    const int cu = t->GetUVertexCount(), cv = t->GetVVertexCount();
    ASSERT_EQ(cu, nu * step);
    ASSERT_EQ(cv, (nv - 3) * step + 1);
    std::vector<FbxVector4> points((size_t)cu * cv), normals((size_t)cu * cv);
    t->SetPositionsOutput(points.data());
    t->SetNormalsOutput(normals.data());
    FbxWeightedMapping mapping(nu * nv, cu * cv);
    t->Evaluate(&mapping);
    for (int r = 0; r < cv; r++)
        for (int c = 0; c < cu; c++) {
            const int sv = std::min(r / step, nv - 4), su = c / step;
            const double tv = (r - sv * step) / (double)step, tu = (c - su * step) / (double)step;
            double wu[4], wv[4];
            BSplineWeights(tu, wu);
            BSplineWeights(tv, wv);
            FbxVector4 want(0, 0, 0, 0);
            std::vector<double> share((size_t)nu * nv, 0.0);
            for (int l = 0; l < 4; l++)
                for (int k = 0; k < 4; k++) {
                    const int cp = (sv + l) * nu + (su + k) % nu;
                    share[(size_t)cp] += wu[k] * wv[l];
                    for (int x = 0; x < 3; x++) want[x] += wu[k] * wv[l] * net[(size_t)cp][x];
                }
            const int vertex = r * cu + c;
            for (int x = 0; x < 3; x++) EXPECT_NEAR(points[(size_t)vertex][x], want[x], 1e-12) << r << "," << c;
            double sum = 0;
            for (int i = 0; i < mapping.GetRelationCount(FbxWeightedMapping::eDestination, vertex); i++) {
                const auto& rel = mapping.GetRelation(FbxWeightedMapping::eDestination, vertex, i);
                EXPECT_NEAR(rel.weight, share[(size_t)rel.index], 1e-12) << r << "," << c;
                sum += rel.weight;
            }
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    // Re-evaluating moved control points uses the same tables.
    std::vector<FbxVector4> moved = net;
    for (FbxVector4& p : moved) p[2] += 2;
    t->SetControlPoints(moved.data(), nu, nv);
    const FbxVector4 before = points[7];
    t->Evaluate(nullptr);
    EXPECT_NEAR(points[7][2], before[2] + 2, 1e-12);
}

TEST(PatchTessellator, BezierCornersAndTheirMapping) {
    const std::vector<FbxVector4> net = Net(4, 4);
    std::unique_ptr<FbxPatchTessellator> t(FbxPatchTessellator::Create(kBezier, kBezier));
    t->SetControlPoints(net.data(), 4, 4);
    ASSERT_EQ(t->GetUVertexCount(), 13);
    ASSERT_EQ(t->GetVVertexCount(), 13);
    std::vector<FbxVector4> points(169), normals(169);
    t->SetPositionsOutput(points.data());
    t->SetNormalsOutput(normals.data());
    FbxWeightedMapping mapping(16, 169);
    t->Evaluate(&mapping);
    const struct { int vertex, control; } corners[] = {{0, 0}, {12, 3}, {156, 12}, {168, 15}};
    for (const auto& c : corners) {
        for (int x = 0; x < 3; x++) EXPECT_DOUBLE_EQ(points[(size_t)c.vertex][x], net[(size_t)c.control][x]);
        ASSERT_EQ(mapping.GetRelationCount(FbxWeightedMapping::eDestination, c.vertex), 1) << c.vertex;
        EXPECT_EQ(mapping.GetRelation(FbxWeightedMapping::eDestination, c.vertex, 0).index, c.control);
        EXPECT_DOUBLE_EQ(mapping.GetRelation(FbxWeightedMapping::eDestination, c.vertex, 0).weight, 1.0);
    }
}

TEST(PatchTessellator, APoleHasOneNormal) {
    // The first control row is one point (the apex of a dome): the first
    // output row shares one normal, not the zero of its vanishing U tangent,
    // and it points the way of the normals next to it.
    std::vector<FbxVector4> net;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            const double r = j / 3.0, a = i * 0.5;
            net.push_back(FbxVector4(r * std::cos(a), r * std::sin(a), 1 - r * r, 1));
        }
    std::unique_ptr<FbxPatchTessellator> t(FbxPatchTessellator::Create(kBezier, kBezier));
    t->SetControlPoints(net.data(), 4, 4);
    EXPECT_TRUE(t->IsVMinCollapsed());
    EXPECT_FALSE(t->IsVMaxCollapsed());
    EXPECT_FALSE(t->IsUMinCollapsed());
    const int cu = t->GetUVertexCount();
    std::vector<FbxVector4> points((size_t)cu * t->GetVVertexCount()), normals(points.size());
    t->SetPositionsOutput(points.data());
    t->SetNormalsOutput(normals.data());
    t->Evaluate();
    const FbxVector4 n = normals[0];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ASSERT_GT(len, 1e-6);
    for (int c = 0; c < cu; c++) {
        for (int x = 0; x < 3; x++) EXPECT_DOUBLE_EQ(normals[(size_t)c][x], n[x]) << c;
        const FbxVector4& m = normals[(size_t)cu + c];
        EXPECT_GT(n[0] * m[0] + n[1] * m[1] + n[2] * m[2], 0) << c;
    }
}
