// NURBS, NURBS surfaces and NURBS curves of FBX 6 and 7 files: their forms,
// weights and knot counts as each generation's reader takes them, the
// layers a surface keeps (UVs, materials), and grids that do not hold
// together left out with their fault named while the read goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

namespace {

using fbx_file_test::WriteTempFile;

// 4 x 3 points of weight w ("x,y,0,w" each).
std::string GridPoints(const char* w) {
    std::string s;
    for (int i = 0; i < 12; i++) s += (i ? "," : "") + std::to_string(i % 4) + "," + std::to_string(i / 4) + ",0," + w;
    return s;
}

std::string Knots(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? "," : "") + std::to_string(i);
    return s;
}

const char* const kUvAndMaterial =
    "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"AllSame\"\n"
    "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
    "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map\"\n"
    "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
    "\t\t\tUV: *24 {\n\t\t\t\ta: 0,0,1,0,2,0,3,0,0,1,1,1,2,1,3,1,0,2,1,2,2,2,3,2\n\t\t\t}\n\t\t}\n"
    "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
    "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
    "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n";

// An FBX 7.4 file with one 4 x 3 grid record of orders 4 and 3 ("Nurb" or
// "NurbsSurface") under model "Grid", which holds material "Paint".
std::string Fbx7Grid(const char* sub, const std::string& form, const char* weight, int u_knots, int v_knots,
                     const std::string& more = "") {
    const bool surface = std::string(sub) == "NurbsSurface";
    return std::string(
               "; FBX 7.4.0 project file\n"
               "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
               "Objects:  {\n\tGeometry: 10, \"Geometry::Grid\", \"") +
           sub + "\" {\n" + (surface ? "\t\tNurbsSurfaceVersion: 100\n" : "\t\tNurbVersion: 200\n") +
           (surface ? "\t\tNurbsSurfaceOrder: 4,3\n" : "\t\tNurbOrder: 4,3\n") + "\t\tDimensions: 4,3\n" + form +
           "\t\tStep: 4,4\n\t\tPoints: *48 {\n\t\t\ta: " + GridPoints(weight) + "\n\t\t}\n" +
           (surface ? ""
                    : "\t\tMultiplicityU: *4 {\n\t\t\ta: 1,1,1,1\n\t\t}\n\t\tMultiplicityV: *3 {\n\t\t\ta: "
                      "1,1,1\n\t\t}\n") +
           "\t\tKnotVectorU: *" + std::to_string(u_knots) + " {\n\t\t\ta: " + Knots(u_knots) + "\n\t\t}\n" +
           "\t\tKnotVectorV: *" + std::to_string(v_knots) + " {\n\t\t\ta: " + Knots(v_knots) + "\n\t\t}\n" + more +
           "\t}\n"
           "\tModel: 20, \"Model::Grid\", \"" +
           sub +
           "\" {\n\t}\n"
           "\tMaterial: 30, \"Material::Paint\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n\tC: \"OO\",30,20\n}\n";
}

// The grid of Fbx7Grid (both forms open, 6 V knots) in the FBX 6.1 model
// "Grid" ("Nurb") or in its geometry ("NurbsSurface"); without the U knot
// field for a negative count.
std::string Fbx6Grid(const char* sub, int u_knots) {
    const bool surface = std::string(sub) == "NurbsSurface";
    const std::string text = Fbx7Grid(sub, "\t\tForm: \"Open\",\"Open\"\n", "1", std::max(u_knots, 0), 6);
    std::string fields = text.substr(text.find("\t\tNurb"), text.find("\t}\n\tModel:") - text.find("\t\tNurb"));
    if (u_knots < 0) {
        const size_t at = fields.find("\t\tKnotVectorU");
        fields.erase(at, fields.find("\t\tKnotVectorV") - at);
    }
    return fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
        "Objects:  {\n\tModel: \"Model::Grid\", \"" +
        std::string(sub) + "\" {\n\t\tVersion: 232\n" + (surface ? "" : fields) + "\t}\n" +
        (surface ? "\tGeometry: \"Geometry::Grid\", \"NurbsSurface\" {\n" + fields + "\t}\n" : "") +
        "}\nConnections:  {\n\tConnect: \"OO\", \"Model::Grid\", \"Model::Scene\"\n" +
        (surface ? "\tConnect: \"OO\", \"Geometry::Grid\", \"Model::Grid\"\n" : "") + "}\n");
}

FbxNurbsParameters* GridOf(FbxScene& scene) {
    FbxNode* node = scene.FindNodeByName("Grid");
    if (!node) return nullptr;
    if (auto* n = FbxCast<FbxNurbs>(node->GetNodeAttribute())) return n;
    return FbxCast<FbxNurbsSurface>(node->GetNodeAttribute());
}

}  // namespace

// Forms in any case, the knots each kind asks, weights and what a surface's
// layers keep.
TEST(ReaderNurbs, Fbx7GridsAreReadOrLeftOutWithTheirFault) {
    const std::string open = "\t\tForm: \"OPEN\",\"open\"\n";
    struct Case {
        const char* name;
        std::string text;
        const char* fault;  // empty: read
        std::function<void(FbxScene&)> check;
    } cases[] = {
        {"a surface keeps its UVs and its material element", Fbx7Grid("NurbsSurface", open, "1", 8, 6, kUvAndMaterial),
         "",
         [](FbxScene& s) {
             auto* surface = FbxCast<FbxNurbsSurface>(s.FindNodeByName("Grid")->GetNodeAttribute());
             ASSERT_NE(surface, nullptr);
             ASSERT_NE(surface->GetElementUV(0), nullptr);
             EXPECT_EQ(surface->GetElementUV(0)->GetDirectArray().GetCount(), 12);
             ASSERT_NE(surface->GetElementMaterial(0), nullptr);
             EXPECT_EQ(surface->GetElementMaterial(0)->GetMappingMode(), FbxLayerElement::eAllSame);
             EXPECT_EQ(s.FindNodeByName("Grid")->GetMaterialCount(), 1);
         }},
        {"periodic and closed in other cases",
         Fbx7Grid("Nurb", "\t\tForm: \"periodic\",\"CLOSED\"\n", "1", 4 + 2 * 4 - 1, 3 + 3 + 1), "",
         [](FbxScene& s) {
             FbxNurbsParameters* g = GridOf(s);
             ASSERT_NE(g, nullptr);
             EXPECT_EQ(g->GetNurbsUType(), FbxNurbsParameters::ePeriodic);
             EXPECT_EQ(g->GetNurbsVType(), FbxNurbsParameters::eClosed);
         }},
        {"an unknown form", Fbx7Grid("NurbsSurface", "\t\tForm: \"Open\",\"Bent\"\n", "1", 8, 6),
         "[NurbsSurface] Unknown V Type", nullptr},
        {"a weight of 0.00001", Fbx7Grid("NurbsSurface", open, "0.00001", 8, 6),
         "[NurbsSurface] Invalid ControlPoint Weight component value", nullptr},
        {"a weight of 0.00002", Fbx7Grid("NurbsSurface", open, "0.00002", 8, 6), "", nullptr},
        {"a surface of one knot more", Fbx7Grid("NurbsSurface", open, "1", 9, 6),
         "[NurbsSurface] Bad number of elements in array (U Knot)", nullptr},
        {"a NURBS of one knot less", Fbx7Grid("Nurb", "\t\tForm: \"Open\",\"Open\"\n", "1", 8, 5),
         "[Nurbs] Bad number of elements in array (V Knots)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTempFile("grid7.fbx", c.text);
        Manager m;
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, path, status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        if (*c.fault) {
            EXPECT_EQ(fbx_file_test::FirstFault(status), c.fault);
            EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
            EXPECT_EQ(GridOf(*scene), nullptr);
            ASSERT_NE(scene->FindNodeByName("Grid"), nullptr);
        } else {
            EXPECT_FALSE(status.Error()) << status.GetErrorString();
            EXPECT_NE(GridOf(*scene), nullptr);
        }
        if (c.check) c.check(*scene);
    }
}

// Curves: without a form they count their knots as open ones; a point count
// that is no multiple of 4 refuses the curve before its knots.
TEST(ReaderNurbs, CurvesWithoutAFormOrWithBadPoints) {
    auto file = [](const std::string& fields) {
        return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
               "Objects:  {\n\tGeometry: 10, \"Geometry::Arc\", \"NurbsCurve\" {\n\t\tOrder: 2\n" +
               fields +
               "\t}\n\tModel: 20, \"Model::Arc\", \"NurbsCurve\" {\n\t}\n}\n"
               "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
    };
    Manager m;
    FbxStatus status;
    FbxScene* scene =
        ReadScene(m.m,
                  WriteTempFile("curve_no_form.fbx", file("\t\tPoints: *12 {\n\t\t\ta: 0,0,0,1,1,0,0,1,2,0,0,1\n"
                                                          "\t\t}\n\t\tKnotVector: *5 {\n\t\t\ta: 0,0,1,2,2\n\t\t}\n")),
                  status);
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    auto* curve = FbxCast<FbxNurbsCurve>(scene->FindNodeByName("Arc")->GetNodeAttribute());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetControlPointsCount(), 3);
    EXPECT_EQ(curve->GetKnotCount(), 5);

    scene = ReadScene(
        m.m,
        WriteTempFile("curve_ten.fbx", file("\t\tForm: \"Open\"\n\t\tPoints: *10 {\n\t\t\ta: 0,0,0,1,1,0,0,1,2,0"
                                            "\n\t\t}\n\t\tKnotVector: *1 {\n\t\t\ta: 0\n\t\t}\n")),
        status);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(fbx_file_test::FirstFault(status), "[NurbsCurve] Bad number of elements in array (ControlPoints)");
    EXPECT_STREQ(status.GetErrorString(), "[NurbsCurve] Bad number of elements in array (ControlPoints)");
    EXPECT_EQ(scene->FindNodeByName("Arc")->GetNodeAttribute(), nullptr);
}

// FBX 6 keeps an old NURBS of more knots than it needs (the surplus
// ignored); a NURBS surface (a geometry record of its own) must hold
// exactly its knots.
TEST(ReaderNurbs, Fbx6NurbsTakeAtLeastTheirKnots) {
    for (const char* sub : {"Nurb", "NurbsSurface"}) {
        SCOPED_TRACE(sub);
        const bool surface = std::string(sub) == "NurbsSurface";
        Manager m;
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, WriteTempFile("grid6.fbx", Fbx6Grid(sub, 9)), status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        ASSERT_NE(scene->FindNodeByName("Grid"), nullptr);
        FbxNurbsParameters* g = GridOf(*scene);
        if (surface) {
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(fbx_file_test::FirstFault(status), "[NurbsSurface] Bad number of elements in array (U Knot)");
        } else {
            ASSERT_NE(g, nullptr) << status.GetErrorString();
            EXPECT_FALSE(status.Error()) << status.GetErrorString();
            EXPECT_EQ(g->GetUKnotVector()[7], 7.0);
        }
    }
}

// An FBX 6 grid without a U knot field is no fault of its knot count: a
// NURBS is read with its V knots in place; the scene check judges the knots
// a surface is left with.
TEST(ReaderNurbs, Fbx6GridsWithoutAKnotFieldHaveNoKnotCountFault) {
    for (const char* sub : {"Nurb", "NurbsSurface"}) {
        SCOPED_TRACE(sub);
        Manager m;
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, WriteTempFile("grid6_no_knots.fbx", Fbx6Grid(sub, -1)), status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        const bool surface = std::string(sub) == "NurbsSurface";
        EXPECT_FALSE(fbx_file_test::Said(status, surface ? "[NurbsSurface] Bad number of elements in array (U Knot)"
                                                         : "[Nurbs] Bad number of elements in array (U Knot)"));
        if (surface) continue;
        FbxNurbsParameters* g = GridOf(*scene);
        ASSERT_NE(g, nullptr) << status.GetErrorString();
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        EXPECT_EQ(g->GetVKnotVector()[5], 5.0);
    }
}

// A NURBS of an FBX 6 model keeps its blend-shape targets in place, as a
// mesh does: one channel per "Shape", the points moved by its offsets.
TEST(ReaderNurbs, Fbx6NurbsKeepTheirShapes) {
    std::string text = Fbx7Grid("Nurb", "\t\tForm: \"Open\",\"Open\"\n", "1", 8, 6);
    text = fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
        "Objects:  {\n\tModel: \"Model::Grid\", \"Nurb\" {\n\t\tVersion: 232\n"
        "\t\tNodeAttributeName: \"Geometry::Grid\"\n" +
        text.substr(text.find("\t\tNurb"), text.find("\t}\n\tModel:") - text.find("\t\tNurb")) +
        "\t\tShape: \"Bump.Up\" {\n\t\t\tIndexes: 5\n\t\t\tVertices: 0,0,2\n\t\t}\n"
        "\t}\n}\nConnections:  {\n\tConnect: \"OO\", \"Model::Grid\", \"Model::Scene\"\n}\n");
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(m.m, WriteTempFile("grid6shape.fbx", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* node = scene->FindNodeByName("Grid");
    ASSERT_NE(node, nullptr);
    auto* nurbs = FbxCast<FbxNurbs>(node->GetNodeAttribute());
    ASSERT_NE(nurbs, nullptr) << status.GetErrorString();
    ASSERT_EQ(nurbs->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    auto* blend = static_cast<FbxBlendShape*>(nurbs->GetDeformer(0, FbxDeformer::eBlendShape));
    EXPECT_STREQ(blend->GetName(), "Bump");
    ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
    EXPECT_STREQ(blend->GetBlendShapeChannel(0)->GetName(), "Up");
    FbxShape* shape = blend->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->GetControlPointsCount(), 12);
    EXPECT_EQ(shape->GetControlPointAt(5)[2], 2.0);
    EXPECT_EQ(shape->GetControlPointAt(5)[0], nurbs->GetControlPointAt(5)[0]);
}

// A strict FBX 6 read hands a NURBS it read to the scene check: a surface
// display mode of no kind leaves it out, with the check's message; a
// relaxed read keeps it.
TEST(ReaderNurbs, Fbx6StrictReadsCheckTheirNurbs) {
    std::string text = Fbx7Grid("Nurb", "\t\tForm: \"Open\",\"Open\"\n\t\tSurfaceDisplay: 9,4,4\n", "1", 8, 6);
    text = fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
        "Objects:  {\n\tModel: \"Model::Grid\", \"Nurb\" {\n\t\tVersion: 232\n"
        "\t\tNodeAttributeName: \"Geometry::Grid\"\n" +
        text.substr(text.find("\t\tNurb"), text.find("\t}\n\tModel:") - text.find("\t\tNurb")) +
        "\t}\n}\nConnections:  {\n\tConnect: \"OO\", \"Model::Grid\", \"Model::Scene\"\n}\n");
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "relaxed");
        Manager m;
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, WriteTempFile("grid6check.fbx", text), status, strict);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        FbxNode* node = scene->FindNodeByName("Grid");
        ASSERT_NE(node, nullptr);
        if (strict) {
            EXPECT_EQ(node->GetNodeAttribute(), nullptr);
            EXPECT_NE(std::string(status.GetErrorString()).find("Nurbs(Grid)  contains unexpected data values"),
                      std::string::npos)
                << status.GetErrorString();
        } else {
            EXPECT_NE(FbxCast<FbxNurbs>(node->GetNodeAttribute()), nullptr) << status.GetErrorString();
        }
    }
}

// A strict FBX 7 read hands its NURBS and NURBS surfaces to the scene check
// too: one it refuses (display mode 9) is left out with the check's
// message and the read stands; a relaxed read keeps it.
TEST(ReaderNurbs, Fbx7StrictReadsCheckTheirNurbs) {
    for (const char* sub : {"Nurb", "NurbsSurface"}) {
        const std::string text = Fbx7Grid(sub, "\t\tForm: \"Open\",\"Open\"\n\t\tSurfaceDisplay: 9,4,4\n", "1", 8, 6);
        for (bool strict : {true, false}) {
            SCOPED_TRACE(std::string(sub) + (strict ? " strict" : " relaxed"));
            Manager m;
            FbxStatus status;
            FbxScene* scene = ReadScene(m.m, WriteTempFile("grid7check.fbx", text), status, strict);
            ASSERT_NE(scene, nullptr) << status.GetErrorString();
            FbxNode* node = scene->FindNodeByName("Grid");
            ASSERT_NE(node, nullptr);
            if (strict) {
                EXPECT_EQ(node->GetNodeAttribute(), nullptr);
                // The check's own message is the last word on it.
                EXPECT_NE(std::string(status.GetErrorString()).find("(Grid)  contains unexpected data values"),
                          std::string::npos)
                    << status.GetErrorString();
            } else {
                EXPECT_NE(node->GetNodeAttribute(), nullptr) << status.GetErrorString();
            }
        }
    }
}
