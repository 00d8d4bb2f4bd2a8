// The surface evaluators: collapsed boundaries are found in the control
// net and their samples take the normal from just inside, and a cardinal
// patch direction follows its tension.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {

// A rational quadratic sphere of radius 1: U around the z axis (9 points,
// the seam repeated), V from the south pole to the north pole (5 rows, the
// first and last all at a pole). Each pole row's points are moved along z
// by up to `jitter`, which keeps the row collapsed.
FbxNurbs* Sphere(FbxManager* m, double jitter) {
    FbxNurbs* n = FbxNurbs::Create(m, "sphere");
    n->SetOrder(3, 3);
    n->InitControlPoints(9, FbxNurbs::eOpen, 5, FbxNurbs::eOpen);
    n->SetStep(4, 4);
    const double r2 = std::sqrt(0.5);
    const double cu[9][3] = {{1, 0, 1},    {1, 1, r2}, {0, 1, 1},   {-1, 1, r2}, {-1, 0, 1},
                             {-1, -1, r2}, {0, -1, 1}, {1, -1, r2}, {1, 0, 1}};
    const double cv[5][3] = {{0, -1, 1}, {1, -1, r2}, {1, 0, 1}, {1, 1, r2}, {0, 1, 1}};
    for (int v = 0; v < 5; v++)
        for (int u = 0; u < 9; u++) {
            const double dz = (v == 0 || v == 4) ? jitter * (u % 2 ? 1 : -1) : 0;
            n->SetControlPointAt(
                FbxVector4(cu[u][0] * cv[v][0], cu[u][1] * cv[v][0], cv[v][1] + dz, cu[u][2] * cv[v][2]), v * 9 + u);
        }
    const double ku[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    const double kv[8] = {0, 0, 0, 1, 1, 2, 2, 2};
    std::copy(ku, ku + 12, n->GetUKnotVector());
    std::copy(kv, kv + 8, n->GetVKnotVector());
    return n;
}

// A u x v grid of points on the plane z = 0, with some rows or columns
// pinched to one point.
std::vector<FbxVector4> Grid(int u, int v, const std::vector<int>& pinched_rows,
                             const std::vector<int>& pinched_columns) {
    std::vector<FbxVector4> p;
    for (int j = 0; j < v; j++)
        for (int i = 0; i < u; i++) p.push_back(FbxVector4(i, j, 0, 1));
    for (int r : pinched_rows)
        for (int i = 0; i < u; i++) p[r * u + i] = FbxVector4(0.5, r, 0, 1);
    for (int c : pinched_columns)
        for (int j = 0; j < v; j++) p[j * u + c] = FbxVector4(c, 0.5, 0, 1);
    return p;
}

}  // namespace

TEST(SurfaceEvaluator, CollapsedBoundariesOfTheControlNet) {
    struct Case {
        const char* name;
        std::vector<int> rows, columns;
        bool u_start, u_end, v_start, v_end;
    };
    const Case cases[] = {
        {"flat", {}, {}, false, false, false, false},
        {"first row", {0}, {}, false, false, true, false},
        {"second row", {1}, {}, false, false, true, false},
        {"last two rows", {3, 4}, {}, false, false, false, true},
        {"middle row", {2}, {}, false, false, false, false},
        {"first and last columns", {}, {0, 5}, true, true, false, false},
        {"second-to-last column", {}, {4}, false, true, false, false},
    };
    for (const Case& c : cases) {
        const std::vector<FbxVector4> points = Grid(6, 5, c.rows, c.columns);
        std::unique_ptr<FbxSurfaceEvaluator> patch(FbxCreatePatchEvaluator(FbxPatch::eBSpline, FbxPatch::eBSpline));
        FbxSurfaceEvaluator& e = *patch;
        e.SetControlPoints(points.data(), 6, 5);
        EXPECT_EQ(e.IsUStartCollapsed(), c.u_start) << c.name;
        EXPECT_EQ(e.IsUEndCollapsed(), c.u_end) << c.name;
        EXPECT_EQ(e.IsVStartCollapsed(), c.v_start) << c.name;
        EXPECT_EQ(e.IsVEndCollapsed(), c.v_end) << c.name;
        // New control points are looked at again.
        const std::vector<FbxVector4> flat = Grid(6, 5, {}, {});
        e.SetControlPoints(flat.data(), 6, 5);
        EXPECT_FALSE(e.IsUStartCollapsed() || e.IsUEndCollapsed() || e.IsVStartCollapsed() || e.IsVEndCollapsed())
            << c.name;
    }
    // A single row of distinct points: its columns are single points, the
    // row itself is not collapsed and there is no second row.
    const std::vector<FbxVector4> line = Grid(3, 1, {}, {});
    std::unique_ptr<FbxSurfaceEvaluator> patch(FbxCreatePatchEvaluator(FbxPatch::eLinear, FbxPatch::eLinear));
    FbxSurfaceEvaluator& e = *patch;
    e.SetControlPoints(line.data(), 3, 1);
    EXPECT_TRUE(e.IsUStartCollapsed());
    EXPECT_FALSE(e.IsVStartCollapsed());
}

TEST(SurfaceEvaluator, PolesTakeTheirNormalFromInside) {
    TestManager M;
    // Exact poles, and poles whose points differ by rounding-sized amounts
    // along the axis: the cross product there points sideways.
    for (double jitter : {0.0, 1e-10}) {
        FbxNurbs* sphere = Sphere(M.m, jitter);
        FbxGeometryConverter conv(M.m);
        FbxMesh* mesh = conv.ConvertNurbsToMesh(sphere);
        ASSERT_NE(mesh, nullptr) << jitter;
        const int nu = 17, nv = 9;
        ASSERT_EQ(mesh->GetControlPointsCount(), nu * nv);
        FbxLayerElementNormal* normals = mesh->GetElementNormal(0);
        ASSERT_NE(normals, nullptr);
        for (int i = 0; i < nu * nv; i++) {
            const FbxVector4 p = mesh->GetControlPointAt(i);
            const FbxVector4 n = normals->GetDirectArray().GetAt(i);
            const double dot = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
            EXPECT_NEAR(std::fabs(dot), 1.0, 1e-4) << "jitter " << jitter << " sample " << i;
        }
    }
}

TEST(SurfaceEvaluator, CardinalTension) {
    // Four points along U at x = 0, 1, 4, 9, two rows in V joined linearly:
    // one cardinal span from point 1 to point 2. Halfway its x is
    // 2.5 - tension / 4, at both ends it passes through the points.
    std::vector<FbxVector4> points;
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 4; i++) points.push_back(FbxVector4(i * i, j, 0, 1));
    for (double tension : {0.0, 0.5, 1.0, 2.0}) {
        std::unique_ptr<FbxSurfaceEvaluator> patch(FbxCreatePatchEvaluator(FbxPatch::eCardinal, FbxPatch::eLinear));
        FbxSurfaceEvaluator& e = *patch;
        e.SetUCardinalTension(tension);
        e.SetUSteps(2);
        e.SetVSteps(1);
        e.SetControlPoints(points.data(), 4, 2);
        ASSERT_EQ(e.GetUSampleCount(), 3);
        ASSERT_EQ(e.GetVSampleCount(), 2);
        std::vector<FbxVector4> out(6), normals(6);
        e.SetOutputPoints(out.data());
        e.SetOutputNormals(normals.data());
        e.Evaluate();
        EXPECT_NEAR(out[0][0], 1.0, 1e-12) << tension;
        EXPECT_NEAR(out[1][0], 2.5 - tension / 4, 1e-12) << tension;
        EXPECT_NEAR(out[2][0], 4.0, 1e-12) << tension;
        EXPECT_NEAR(out[4][1], 1.0, 1e-12) << tension;
    }
    // Tension 1 is the cardinal type itself.
    std::unique_ptr<FbxSurfaceEvaluator> pa_(FbxCreatePatchEvaluator(FbxPatch::eCardinal, FbxPatch::eLinear)),
        pb_(FbxCreatePatchEvaluator(FbxPatch::eCardinal, FbxPatch::eLinear));
    FbxSurfaceEvaluator &a = *pa_, &b = *pb_;
    b.SetUCardinalTension(1.0);
    std::vector<FbxVector4> pa(10), pb(10);
    for (FbxSurfaceEvaluator* e : {&a, &b}) {
        e->SetControlPoints(points.data(), 4, 2);
        e->SetVSteps(1);
        e->SetOutputPoints(e == &a ? pa.data() : pb.data());
        e->Evaluate();
    }
    for (int i = 0; i < 10; i++) EXPECT_DOUBLE_EQ(pa[i][0], pb[i][0]) << i;
}

TEST(SurfaceEvaluator, NurbsSpansAndSamples) {
    struct Case {
        const char* name;
        int u_count;
        bool closed;
        std::vector<double> knots;
        int samples;
        // x of a few samples: (sample, x)
        std::vector<std::pair<int, double>> xs;
    };
    // Points along U at x = 0, 1, 2, ... (on a circle of radius 1 for the
    // closed case); two rows in V, joined linearly.
    const Case cases[] = {
        // A cubic Bezier span of a line: x = 3u, u stepping by 1 / (4 + 1e-8),
        // so the last sample lies just below the end.
        {"one span",
         4,
         false,
         {0, 0, 0, 0, 1, 1, 1, 1},
         5,
         {{0, 0}, {1, 3 / (4 + 1e-8)}, {2, 6 / (4 + 1e-8)}, {3, 9 / (4 + 1e-8)}, {4, 12 / (4 + 1e-8)}}},
        // The doubled interior knot ends the first span: the second span's
        // window starts later, and x = 2.5 sits at its start; the last sample
        // is 1.25e-9 short of the end, where x climbs by 6 per unit of u.
        {"repeated interior knot",
         6,
         false,
         {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1},
         9,
         {{0, 0}, {4, 2.5}, {8, 5 - 7.5e-9}}},
        // Closed: eight spans, no extra end sample, the last span's window
        // wraps to the first points: its first sample is (P7 + 4 P0 + P1) / 6.
        {"closed",
         8,
         true,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         32,
         {{28, (std::cos(2 * M_PI * 7 / 8) + 4 + std::cos(2 * M_PI / 8)) / 6}}},
    };
    for (const Case& c : cases) {
        std::vector<FbxVector4> points;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < c.u_count; i++) {
                const double a = 2 * M_PI * i / c.u_count;
                points.push_back(c.closed ? FbxVector4(std::cos(a), std::sin(a), j, 1) : FbxVector4(i, 0, j, 1));
            }
        const double v_knots[4] = {0, 0, 1, 1};
        FbxNurbsSurfaceEvaluator e(4, 2);
        e.SetUClosed(c.closed);
        e.SetUSteps(4);
        e.SetVSteps(0);  // stored as 1
        e.SetControlPoints(points.data(), c.u_count, 2);
        EXPECT_TRUE(e.SetData(1, c.knots.data()));
        EXPECT_TRUE(e.SetData(2, v_knots));
        EXPECT_FALSE(e.SetData(6, v_knots));
        ASSERT_EQ(e.GetUSampleCount(), c.samples) << c.name;
        ASSERT_EQ(e.GetVSampleCount(), 2) << c.name;
        std::vector<FbxVector4> out((size_t)c.samples * 2);
        e.SetOutputPoints(out.data());
        e.Evaluate();
        for (const auto& [sample, x] : c.xs) EXPECT_NEAR(out[sample][0], x, 1e-10) << c.name << " sample " << sample;
        // The second row of samples, one step of 1 / (1 + 1e-8) along V.
        EXPECT_NEAR(out[c.samples][2], 1 / (1 + 1e-8), 1e-12) << c.name;
    }
}

namespace {

double Bernstein3(int i, double t) {
    const double c[4] = {1, 3, 3, 1};
    return c[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
}

double Dot3(const FbxVector4& a, const FbxVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

TEST(SurfaceEvaluator, BezierPatchTessellatesOntoTheBernsteinSurface) {
    // A bicubic Bezier patch with a curved control net, converted to a mesh:
    // step 4 divides each of the three intervals between control points in
    // four, so every vertex is the Bernstein sum at (u, v) = (i / 12, j / 12),
    // and its normal is along the cross product of the partial derivatives.
    TestManager M;
    FbxPatch* patch = FbxPatch::Create(M.m, "bezier");
    patch->InitControlPoints(4, FbxPatch::eBezier, 4, FbxPatch::eBezier);
    patch->SetStep(4, 4);
    FbxVector4 c[4][4];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            c[j][i] = FbxVector4(i + 0.3 * j, j - 0.2 * i * i, std::sin(i + 2.0 * j), 1);
            patch->SetControlPointAt(c[j][i], j * 4 + i);
        }
    FbxGeometryConverter conv(M.m);
    FbxMesh* mesh = conv.ConvertPatchToMesh(patch);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 13 * 13);
    EXPECT_EQ(mesh->GetPolygonCount(), 12 * 12 * 2);
    FbxLayerElementNormal* normals = mesh->GetElementNormal(0);
    ASSERT_NE(normals, nullptr);
    for (int j = 0; j < 13; j++)
        for (int i = 0; i < 13; i++) {
            const double u = i / 12.0, v = j / 12.0, h = 1e-6;
            auto at = [&](double uu, double vv) {
                FbxVector4 p(0, 0, 0, 0);
                for (int b = 0; b < 4; b++)
                    for (int a = 0; a < 4; a++)
                        for (int k = 0; k < 3; k++) p[k] += Bernstein3(a, uu) * Bernstein3(b, vv) * c[b][a][k];
                return p;
            };
            const FbxVector4 want = at(u, v), got = mesh->GetControlPointAt(j * 13 + i);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-12) << i << "," << j;
            EXPECT_EQ(got[3], 1.0);
            // Central differences (one-sided at the borders) of the sum.
            const double u0 = std::max(u - h, 0.0), u1 = std::min(u + h, 1.0);
            const double v0 = std::max(v - h, 0.0), v1 = std::min(v + h, 1.0);
            FbxVector4 du, dv;
            for (int k = 0; k < 3; k++) {
                du[k] = (at(u1, v)[k] - at(u0, v)[k]) / (u1 - u0);
                dv[k] = (at(u, v1)[k] - at(u, v0)[k]) / (v1 - v0);
            }
            FbxVector4 n(dv[1] * du[2] - dv[2] * du[1], dv[2] * du[0] - dv[0] * du[2], dv[0] * du[1] - dv[1] * du[0]);
            const double len = std::sqrt(Dot3(n, n));
            const FbxVector4 got_n = normals->GetDirectArray().GetAt(j * 13 + i);
            EXPECT_NEAR(Dot3(got_n, n) / len, 1.0, 1e-6) << i << "," << j;
        }
}

TEST(SurfaceEvaluator, RationalNurbsSamplesLieOnTheirSurface) {
    // Each case is a NURBS whose exact surface is known: every converted
    // vertex is checked against it, and the normals against its normal.
    struct Case {
        const char* name;
        int u_order, u_count;
        std::vector<double> u_knots;
        std::vector<FbxVector4> u_points;  // x, y and the weight in w; V adds z
        int samples;
        // Distance of a vertex from the exact surface, and the exact unit
        // normal's agreement (|cos|) with the vertex normal.
        double (*off)(const FbxVector4&);
        double (*cosine)(const FbxVector4& p, const FbxVector4& n);
    };
    const double r2 = std::sqrt(0.5);
    const Case cases[] = {
        // A quarter of the unit cylinder: the rational quadratic arc.
        {"quarter cylinder",
         3,
         3,
         {0, 0, 0, 1, 1, 1},
         {FbxVector4(1, 0, 0, 1), FbxVector4(1, 1, 0, r2), FbxVector4(0, 1, 0, 1)},
         5,
         [](const FbxVector4& p) { return std::fabs(std::hypot(p[0], p[1]) - 1); },
         [](const FbxVector4& p, const FbxVector4& n) { return std::fabs(p[0] * n[0] + p[1] * n[1]); }},
        // Three quarter circles in one curve (double interior knots), the
        // weights of the arc repeated: a cylinder across three spans.
        {"three quarters",
         3,
         7,
         {0, 0, 0, 1, 1, 2, 2, 3, 3, 3},
         {FbxVector4(1, 0, 0, 1), FbxVector4(1, 1, 0, r2), FbxVector4(0, 1, 0, 1), FbxVector4(-1, 1, 0, r2),
          FbxVector4(-1, 0, 0, 1), FbxVector4(-1, -1, 0, r2), FbxVector4(0, -1, 0, 1)},
         13,
         [](const FbxVector4& p) { return std::fabs(std::hypot(p[0], p[1]) - 1); },
         [](const FbxVector4& p, const FbxVector4& n) { return std::fabs(p[0] * n[0] + p[1] * n[1]); }},
        // Order 5 (more than four control points per window): five points
        // along a parabola's Bezier form y = x^2 on [0, 1].
        {"quartic",
         5,
         5,
         {0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
         {FbxVector4(0, 0, 0, 1), FbxVector4(0.25, 0, 0, 1), FbxVector4(0.5, 1.0 / 6, 0, 1),
          FbxVector4(0.75, 0.5, 0, 1), FbxVector4(1, 1, 0, 1)},
         5,
         [](const FbxVector4& p) { return std::fabs(p[1] - p[0] * p[0]); },
         [](const FbxVector4& p, const FbxVector4& n) {
             return std::fabs(-2 * p[0] * n[0] + n[1]) / std::sqrt(4 * p[0] * p[0] + 1);
         }},
    };
    TestManager M;
    for (const Case& c : cases) {
        FbxNurbs* nurbs = FbxNurbs::Create(M.m, c.name);
        nurbs->SetOrder(c.u_order, 2);
        nurbs->InitControlPoints(c.u_count, FbxNurbs::eOpen, 2, FbxNurbs::eOpen);
        nurbs->SetStep(4, 2);
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < c.u_count; i++) {
                FbxVector4 p = c.u_points[i];
                p[2] = 2.0 * j;
                nurbs->SetControlPointAt(p, j * c.u_count + i);
            }
        std::copy(c.u_knots.begin(), c.u_knots.end(), nurbs->GetUKnotVector());
        const double kv[4] = {0, 0, 1, 1};
        std::copy(kv, kv + 4, nurbs->GetVKnotVector());
        FbxGeometryConverter conv(M.m);
        FbxMesh* mesh = conv.ConvertNurbsToMesh(nurbs);
        ASSERT_NE(mesh, nullptr) << c.name;
        ASSERT_EQ(mesh->GetControlPointsCount(), c.samples * 3) << c.name;
        FbxLayerElementNormal* normals = mesh->GetElementNormal(0);
        ASSERT_NE(normals, nullptr);
        for (int k = 0; k < c.samples * 3; k++) {
            const FbxVector4 p = mesh->GetControlPointAt(k);
            EXPECT_LT(c.off(p), 1e-12) << c.name << " sample " << k;
            // Rows of samples at v = j / (2 + 1e-8), the points' z being 2v.
            EXPECT_NEAR(p[2], 2.0 * (k / c.samples) / (2 + 1e-8), 1e-12) << c.name << " sample " << k;
            EXPECT_NEAR(c.cosine(p, normals->GetDirectArray().GetAt(k)), 1.0, 1e-9) << c.name << " sample " << k;
        }
        // The ends of the curve are its end control points; the last sample
        // lies just inside the last knot interval, a few 1e-9 short of it.
        const FbxVector4 last = mesh->GetControlPointAt(c.samples - 1);
        EXPECT_NEAR(last[0], c.u_points.back()[0], 1e-8) << c.name;
        EXPECT_NEAR(last[1], c.u_points.back()[1], 1e-8) << c.name;
    }
}

TEST(SurfaceEvaluator, BasisDerivativesAndHostileSizes) {
    // The derivative of every cubic and quintic function is its difference
    // quotient, on uneven knots with a double interior knot.
    const double knots[] = {0, 0, 0, 0, 0, 0, 0.5, 1.25, 1.25, 2, 2, 2, 2, 2, 2};
    for (int order : {2, 3, 4, 6})
        for (int i = 0; i + order < 15; i++)
            for (double x : {0.1, 0.4, 0.8, 1.1, 1.6, 1.9}) {
                const double h = 1e-6;
                const double fd = (FbxNurbsSurfaceEvaluator::BSplineBasis(x + h, i, order, knots) -
                                   FbxNurbsSurfaceEvaluator::BSplineBasis(x - h, i, order, knots)) /
                                  (2 * h);
                EXPECT_NEAR(FbxNurbsSurfaceEvaluator::BSplineBasisDerivative(x, i, order, knots), fd, 1e-5)
                    << "order " << order << " function " << i << " at " << x;
            }
    // Steps a file cannot mean are no samples, and the converter refuses
    // such a surface instead of asking for tables beyond any memory.
    TestManager M;
    FbxPatch* patch = FbxPatch::Create(M.m, "huge steps");
    patch->InitControlPoints(4, FbxPatch::eBezier, 4, FbxPatch::eBezier);
    patch->SetStep(1 << 30, 4);
    FbxGeometryConverter conv(M.m);
    EXPECT_EQ(conv.ConvertPatchToMesh(patch), nullptr);
    patch->SetStep(4000, 4000);
    EXPECT_EQ(conv.ConvertPatchToMesh(patch), nullptr);
    patch->SetStep(4, 4);
    EXPECT_NE(conv.ConvertPatchToMesh(patch), nullptr);
}
