// The scene checker on NURBS surfaces and curves: the surface mode and
// type checks report their values, and definitions the converter could
// not evaluate are reported as unexpected data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {

void SetKnots(double* knots, const std::vector<double>& values) {
    for (size_t i = 0; i < values.size(); i++) knots[i] = values[i];
}

// A cubic 4 x 4 open surface of either kind with clamped knots.
template <class Surface> Surface* CubicSurface(FbxScene* scene, const char* name) {
    Surface* s = Surface::Create(scene, name);
    s->SetOrder(4, 4);
    s->InitControlPoints(4, FbxNurbsParameters::eOpen, 4, FbxNurbsParameters::eOpen);
    SetKnots(s->GetUKnotVector(), {0, 0, 0, 0, 1, 1, 1, 1});
    SetKnots(s->GetVKnotVector(), {0, 0, 0, 0, 1, 1, 1, 1});
    return s;
}

// A cubic open curve on 4 points.
FbxNurbsCurve* CubicCurve(FbxScene* scene, const char* name, FbxNurbsCurve::EType type = FbxNurbsCurve::eOpen) {
    FbxNurbsCurve* c = FbxNurbsCurve::Create(scene, name);
    c->SetOrder(4);
    c->InitControlPoints(4, type);
    for (int i = 0; i < c->GetKnotCount(); i++) c->GetKnotVector()[i] = i;
    return c;
}

}  // namespace

TEST(GeometryChecks, NurbsReports) {
    struct Case {
        const char* name;
        std::function<void(FbxScene*)> build;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"sound surface", [](FbxScene* s) { CubicSurface<FbxNurbsSurface>(s, "s"); }, {}},
        {"sound NURBS", [](FbxScene* s) { CubicSurface<FbxNurbs>(s, "n"); }, {}},
        {"sound curve", [](FbxScene* s) { CubicCurve(s, "c"); }, {}},
        {"curve of type 3",
         [](FbxScene* s) { CubicCurve(s, "c", (FbxNurbsCurve::EType)3); },
         {"NurbsCurve(c) Invalid NURBS  type (3)", "NurbsCurve(c)  contains unexpected data values"}},
        {"curve of order 0",
         [](FbxScene* s) { CubicCurve(s, "c")->SetOrder(0); },
         {"NurbsCurve(c)  contains unexpected data values"}},
        {"curve of order 25",
         [](FbxScene* s) { CubicCurve(s, "c")->SetOrder(25); },
         {"NurbsCurve(c)  contains unexpected data values"}},
        // The order has no message of its own.
        {"surface of order 25 in U",
         [](FbxScene* s) { CubicSurface<FbxNurbsSurface>(s, "s")->SetOrder(25, 4); },
         {"NurbsSurface(s)  contains unexpected data values"}},
        {"NURBS of order 0 in V",
         [](FbxScene* s) { CubicSurface<FbxNurbs>(s, "n")->SetOrder(4, 0); },
         {"Nurbs(n)  contains unexpected data values"}},
        {"surface mode 7",
         [](FbxScene* s) { CubicSurface<FbxNurbsSurface>(s, "s")->SetSurfaceMode(7); },
         {"NurbsSurface(s) Invalid surface mode(7)", "NurbsSurface(s)  contains unexpected data values"}},
        {"surface mode -1 and V type 5",
         [](FbxScene* s) {
             FbxNurbsSurface* n = CubicSurface<FbxNurbsSurface>(s, "s");
             n->SetSurfaceMode(-1);
             n->InitControlPoints(4, FbxNurbsParameters::eOpen, 4, (FbxNurbsParameters::EType)5);
             SetKnots(n->GetUKnotVector(), {0, 0, 0, 0, 1, 1, 1, 1});
             SetKnots(n->GetVKnotVector(), {0, 0, 0, 0, 1, 1, 1, 1});
         },
         {"NurbsSurface(s) Invalid surface mode(-1)", "NurbsSurface(s) Invalid NURBS V type (5)",
          "NurbsSurface(s)  contains unexpected data values"}},
        {"decreasing knots",
         [](FbxScene* s) {
             SetKnots(CubicSurface<FbxNurbsSurface>(s, "s")->GetVKnotVector(), {0, 0, 0, 0, 1, 1, 0.5, 1});
         },
         {"NurbsSurface(s)  contains unexpected data values"}},
        {"a knot repeated past the order",
         [](FbxScene* s) {
             SetKnots(CubicSurface<FbxNurbsSurface>(s, "s")->GetUKnotVector(), {0, 0, 0, 0, 1e-7, 1, 1, 1});
         },
         {"NurbsSurface(s)  contains unexpected data values"}},
        // A grid larger than its control points cannot be evaluated.
        {"surface short of control points",
         [](FbxScene* s) {
             FbxNurbsSurface* n = CubicSurface<FbxNurbsSurface>(s, "s");
             n->FbxGeometryBase::InitControlPoints(15);
         },
         {"NurbsSurface(s)  contains unexpected data values"}},
        {"NURBS short of control points",
         [](FbxScene* s) { CubicSurface<FbxNurbs>(s, "n")->FbxGeometryBase::InitControlPoints(15); },
         {"Nurbs(n)  contains unexpected data values"}},
    };
    for (const Case& c : cases) {
        TestManager M;
        FbxScene* scene = FbxScene::Create(M.m, "scene");
        c.build(scene);
        const std::vector<std::string>& want = c.messages;
        FbxStatus status;
        FbxArray<FbxString*> details;
        FbxSceneChecker checker(scene, &status, &details);
        EXPECT_EQ(checker.Validate(0x10, false), want.empty()) << c.name;
        std::vector<std::string> got;
        for (FbxString* d : details) {
            got.push_back(d->Buffer());
            delete d;
        }
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(GeometryChecks, ValidityPredicates) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    EXPECT_FALSE(IsValidNurbsDefinition(nullptr));
    EXPECT_FALSE(IsValidNurbsDefinition(FbxMesh::Create(scene, "mesh")));
    FbxNurbsSurface* s = CubicSurface<FbxNurbsSurface>(scene, "s");
    EXPECT_TRUE(IsValidNurbsDefinition(s));
    EXPECT_TRUE(s->IsValid());
    // Knot vectors never allocated.
    FbxNurbsSurface* bare = FbxNurbsSurface::Create(scene, "bare");
    bare->SetOrder(2, 2);
    EXPECT_FALSE(IsValidNurbsDefinition(bare));
    EXPECT_FALSE(bare->IsValid());
    for (int mode : {-1, 0, 4, 5}) EXPECT_EQ(IsValidSurfaceMode(mode), mode == 0 || mode == 4) << mode;
    // Knots near one another count within the order of knots after each
    // one, not along a chain of neighbours; any decrease fails.
    const struct {
        std::vector<double> u;
        bool valid;
    } knot_cases[] = {
        {{0, 0, 0, 0, 1, 1, 1, 1}, true},
        {{0, 0.6e-6, 1.2e-6, 1.8e-6, 2.4e-6, 1, 1, 1}, true},
        {{0, 0, 0, 0, 0, 1, 1, 1}, false},
        {{0, 0, 0, 0, 1, 1, 1, 0.5}, false},
    };
    for (const auto& c : knot_cases) {
        FbxNurbsSurface* k = CubicSurface<FbxNurbsSurface>(scene, "k");
        SetKnots(k->GetUKnotVector(), c.u);
        EXPECT_EQ(k->IsValidKnotVectors(), c.valid) << c.u[1] << " " << c.u[4] << " " << c.u[7];
    }
    // A periodic curve has room for 2 x order - 1 extra knots.
    FbxNurbsCurve* periodic = CubicCurve(scene, "p", FbxNurbsCurve::ePeriodic);
    EXPECT_EQ(periodic->GetKnotCount(), 11);
    EXPECT_TRUE(periodic->IsValid());
    // The checker's own checks report through it.
    FbxArray<FbxString*> details;
    FbxSceneChecker checker(scene, nullptr, &details);
    EXPECT_TRUE(checker.CheckSurfaceMode(3, "S "));
    EXPECT_FALSE(checker.CheckNurbsType(3, "S ", "V"));
    ASSERT_EQ(details.GetCount(), 1);
    EXPECT_STREQ(details[0]->Buffer(), "S Invalid NURBS V type (3)");
    for (FbxString* d : details) delete d;
}
