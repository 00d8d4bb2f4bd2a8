// A NURBS surface's trim nodes (nodes holding a 2D curve in the surface's
// parameter space) travel with its copies, and a flipped copy turns their
// curves with the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {

// A 2 x 3 bilinear grid with one trim node whose 2D curve runs through
// (u, v) = (0.1, 0.7), (0.4, 0.9).
FbxNurbsSurface* TrimmedSurface(FbxManager* m, FbxNurbsCurve** curve_out = nullptr) {
    FbxNurbsSurface* s = FbxNurbsSurface::Create(m, "surface");
    s->SetOrder(2, 2);
    s->InitControlPoints(2, FbxNurbsSurface::eOpen, 3, FbxNurbsSurface::eOpen);
    for (int v = 0; v < 3; v++)
        for (int u = 0; u < 2; u++) s->SetControlPointAt(FbxVector4(u, v, 0, 1), v * 2 + u);
    const double u_knots[] = {0, 0, 1, 1}, v_knots[] = {0, 0, 0.5, 1, 1};
    std::copy(std::begin(u_knots), std::end(u_knots), s->GetUKnotVector());
    std::copy(std::begin(v_knots), std::end(v_knots), s->GetVKnotVector());
    FbxNurbsCurve* c = FbxNurbsCurve::Create(m, "trim curve");
    c->SetOrder(2);
    c->SetDimension(FbxNurbsCurve::e2D);
    c->InitControlPoints(2, FbxNurbsCurve::eOpen);
    c->SetControlPointAt(FbxVector4(0.1, 0.7, 0, 1), 0);
    c->SetControlPointAt(FbxVector4(0.4, 0.9, 0, 1), 1);
    FbxNode* trim = FbxNode::Create(m, "trim");
    trim->SetNodeAttribute(c);
    EXPECT_TRUE(s->AddNode(trim));
    if (curve_out) *curve_out = c;
    return s;
}

FbxNurbsCurve* TrimCurve(const FbxNurbsSurface* s, int i) {
    const FbxNode* n = s->GetSrcObject<FbxNode>(i);
    return n ? n->GetNurbsCurve() : nullptr;
}

}  // namespace

TEST(TrimmedSurfaceCopy, CarriesItsOwnTrimNodes) {
    TestManager M;
    FbxNurbsCurve* source_curve = nullptr;
    FbxNurbsSurface* s = TrimmedSurface(M.m, &source_curve);
    FbxNurbsSurface* copy = FbxNurbsSurface::Create(M.m, "copy");
    // Copying twice replaces the trim nodes rather than adding to them.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        copy->Copy(*s);
        ASSERT_EQ(copy->GetSrcObjectCount<FbxNode>(), 1);
        EXPECT_NE(copy->GetSrcObject<FbxNode>(0), s->GetSrcObject<FbxNode>(0));
        EXPECT_STREQ(copy->GetSrcObject<FbxNode>(0)->GetName(), "trim");
        FbxNurbsCurve* c = TrimCurve(copy, 0);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c, source_curve);
        ASSERT_EQ(c->GetControlPointsCount(), 2);
        EXPECT_EQ(c->GetDimension(), FbxNurbsCurve::e2D);
        EXPECT_DOUBLE_EQ(c->GetControlPointAt(1)[0], 0.4);
        EXPECT_DOUBLE_EQ(c->GetControlPointAt(1)[1], 0.9);
    }
    // An untrimmed source leaves the copy untrimmed.
    FbxNurbsSurface* plain = FbxNurbsSurface::Create(M.m, "plain");
    copy->Copy(*plain);
    EXPECT_EQ(copy->GetSrcObjectCount<FbxNode>(), 0);
}

TEST(TrimmedSurfaceCopy, FlippingSwapsTheTrimCurvesOfTheCopyOnly) {
    struct Case {
        bool swap_uv, swap_clusters;
        bool swapped;  // trim curve coordinates exchanged
    } cases[] = {{true, false, true}, {true, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.swap_uv << c.swap_clusters);
        TestManager M;
        FbxNurbsCurve* source_curve = nullptr;
        FbxNurbsSurface* s = TrimmedSurface(M.m, &source_curve);
        FbxGeometryConverter converter(M.m);
        FbxNurbsSurface* flipped = converter.FlipNurbsSurface(s, c.swap_uv, c.swap_clusters);
        ASSERT_NE(flipped, nullptr);
        FbxNurbsCurve* curve = TrimCurve(flipped, 0);
        ASSERT_NE(curve, nullptr);
        const FbxVector4 p0 = curve->GetControlPointAt(0), p1 = curve->GetControlPointAt(1);
        EXPECT_DOUBLE_EQ(p0[0], c.swapped ? 0.7 : 0.1);
        EXPECT_DOUBLE_EQ(p0[1], c.swapped ? 0.1 : 0.7);
        EXPECT_DOUBLE_EQ(p1[0], c.swapped ? 0.9 : 0.4);
        EXPECT_DOUBLE_EQ(p1[1], c.swapped ? 0.4 : 0.9);
        // The source keeps its trim as it was.
        EXPECT_DOUBLE_EQ(source_curve->GetControlPointAt(0)[0], 0.1);
        EXPECT_DOUBLE_EQ(source_curve->GetControlPointAt(0)[1], 0.7);
    }
}
