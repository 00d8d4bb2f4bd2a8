// The FBX 7 reader on files written by Blender and assimp: meshes match the
// figures the making tool printed, animation evaluates to the tool's own
// positions, and damaged files fail with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {
using fbx_file_test::CheckBlenderFigures;
using fbx_file_test::Data;
using fbx_file_test::Expected;
using fbx_file_test::FirstMesh;
using fbx_file_test::Manager;
using fbx_file_test::ReadExpected;
using fbx_file_test::ReadScene;

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string WriteTemp(const char* name, const std::string& text) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
}  // namespace

TEST(ReaderFbx7, BlenderMeshesMatchBlendersFigures) {
    const std::vector<Expected> cases = ReadExpected();
    ASSERT_EQ(cases.size(), 3u);
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.file);
        Manager m;
        std::string error;
        FbxScene* scene = ReadScene(m.m, Data(e.file.c_str()), &error);
        ASSERT_NE(scene, nullptr) << error;
        CheckBlenderFigures(scene, e);
    }
}

// Blender's start-up scene: the cube with its material, the camera and the
// light with their attributes, the child empty under the cube.
TEST(ReaderFbx7, BlenderSceneHasItsObjects) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, Data("blender_scene_binary.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* cube = scene->FindNodeByName("Cube");
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(FirstMesh(scene), nullptr);
    ASSERT_EQ(cube->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    EXPECT_STREQ(cube->GetSrcObject<FbxSurfaceMaterial>(0)->GetName(), "Material");
    FbxNode* camera = scene->FindNodeByName("Camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(camera->GetCamera(), nullptr);
    FbxNode* light = scene->FindNodeByName("Light");
    ASSERT_NE(light, nullptr);
    EXPECT_NE(light->GetLight(), nullptr);
    EXPECT_EQ(cube->GetParent(), scene->GetRootNode());
    // Integer properties (the axis system) and doubles of the settings.
    const FbxGlobalSettings& g = scene->GetGlobalSettings();
    EXPECT_EQ(g.UpAxis.Get(), 1);
    EXPECT_EQ(g.FrontAxis.Get(), 2);
    EXPECT_EQ(g.CoordAxis.Get(), 0);
    EXPECT_EQ(g.GetTimeMode(), FbxTime::eFrames24);
    FbxNode* pivot = scene->FindNodeByName("Pivot");
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot->GetParent(), cube);
}

TEST(ReaderFbx7, CameraAnimationEvaluatesToBlendersPositions) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, Data("blender_camera_anim.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* camera = scene->FindNodeByName("Shot");
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->GetCamera(), nullptr);
    ASSERT_NE(scene->GetCurrentAnimationStack(), nullptr);
    FbxAnimEvaluator* eval = scene->GetAnimationEvaluator();
    fbx_file_test::ExpectBlenderCameraPositions(eval, camera);
}

// assimp's binary and ASCII forms of the same OBJ box read to the same mesh:
// its 3 faces (a quad and two triangles), 10 corners, 3 UVs.
TEST(ReaderFbx7, AssimpBinaryAndAsciiReadAlike) {
    Manager m;
    std::string error;
    FbxScene* binary = ReadScene(m.m, Data("assimp_box_binary.fbx"), &error);
    ASSERT_NE(binary, nullptr) << error;
    FbxScene* ascii = ReadScene(m.m, Data("assimp_box_ascii.fbx"), &error);
    ASSERT_NE(ascii, nullptr) << error;
    FbxMesh* a = FirstMesh(binary);
    FbxMesh* b = FirstMesh(ascii);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetPolygonCount(), 3);
    EXPECT_EQ(a->GetPolygonSize(0), 4);
    EXPECT_EQ(a->GetPolygonVertexCount(), 10);
    EXPECT_EQ(a->GetElementUV(0)->GetDirectArray().GetCount(), 3);
    ASSERT_EQ(a->GetControlPointsCount(), b->GetControlPointsCount());
    ASSERT_EQ(a->GetPolygonVertexCount(), b->GetPolygonVertexCount());
    for (int i = 0; i < a->GetControlPointsCount(); i++)
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(a->GetControlPointAt(i)[k], b->GetControlPointAt(i)[k]);
    for (int i = 0; i < a->GetPolygonVertexCount(); i++)
        EXPECT_EQ(a->GetPolygonVertices()[i], b->GetPolygonVertices()[i]);
    // Properties read alike from typed binary values and ASCII tokens.
    EXPECT_EQ(binary->GetGlobalSettings().UpAxis.Get(), ascii->GetGlobalSettings().UpAxis.Get());
    EXPECT_EQ(ascii->GetGlobalSettings().UpAxis.Get(), 1);
    EXPECT_DOUBLE_EQ(binary->GetGlobalSettings().UnitScaleFactor.Get(),
                     ascii->GetGlobalSettings().UnitScaleFactor.Get());
    ASSERT_NE(a->GetElementMaterial(), nullptr);
    EXPECT_EQ(a->GetElementMaterial()->GetMappingMode(), FbxLayerElement::eAllSame);
    ASSERT_NE(a->GetElementVertexColor(), nullptr);
    EXPECT_EQ(a->GetElementVertexColor()->GetDirectArray().GetCount(), 10);
}

// Doubles far outside the integer range convert to the range's bounds.
TEST(ReaderFbx7, HugeDoublesSaturateIntoIntegerProperties) {
    Manager m;
    FbxNode* node = FbxNode::Create(m.m, "n");
    FbxProperty wide = FbxProperty::Create(node, FbxLongLongDT(), "Wide");
    const double v = -1.94906e+289;
    ASSERT_TRUE(wide.Set(&v, eFbxDouble, false));
    EXPECT_EQ(wide.Get<int64_t>(), INT64_MIN);
    const double w = 1e300;
    ASSERT_TRUE(wide.Set(&w, eFbxDouble, false));
    EXPECT_EQ(wide.Get<int64_t>(), INT64_MAX);
}

// The FBX 6.1 ASCII layout (written by hand: no tool at hand writes it):
// geometry inside its model, "Properties60", objects connected by name,
// arrays as plain lists.
TEST(ReaderFbx7, Fbx6AsciiCubeReads) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, Data("handwritten_cube_fbx61.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetParent(), scene->GetRootNode());
    const FbxDouble3 t = box->LclTranslation.Get();
    EXPECT_DOUBLE_EQ(t.mData[0], 1.5);
    EXPECT_DOUBLE_EQ(t.mData[2], 3.0);
    EXPECT_DOUBLE_EQ(box->LclRotation.Get().mData[2], 90.0);
    FbxMesh* mesh = FbxCast<FbxMesh>(box->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    EXPECT_EQ(mesh->GetPolygonCount(), 6);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 24);
    ASSERT_NE(mesh->GetElementNormal(), nullptr);
    EXPECT_EQ(mesh->GetElementNormal()->GetDirectArray().GetCount(), 24);
    ASSERT_NE(mesh->GetElementUV(), nullptr);
    EXPECT_EQ(mesh->GetElementUV()->GetIndexArray().GetCount(), 24);
    EXPECT_STREQ(mesh->GetElementUV()->GetName(), "UVMap");
    ASSERT_EQ(box->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    EXPECT_NE(FbxCast<FbxSurfacePhong>(box->GetSrcObject<FbxSurfaceMaterial>(0)), nullptr);
    FbxNode* eye = scene->FindNodeByName("Eye");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->GetParent(), box);
    ASSERT_NE(eye->GetCamera(), nullptr);
    EXPECT_DOUBLE_EQ(eye->GetCamera()->FindProperty("FieldOfView").Get<double>(), 50.0);
    EXPECT_DOUBLE_EQ(scene->GetGlobalSettings().UnitScaleFactor.Get(), 100.0);
}

TEST(ReaderFbx7, StatisticsListTheDefinitions) {
    Manager m;
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(Data("assimp_box_ascii.fbx").c_str())) << status.GetErrorString();
    FbxStatistics stats;
    ASSERT_TRUE(reader.GetStatistics(&stats));
    EXPECT_EQ(stats.GetCount("Model"), 2);
    EXPECT_EQ(stats.GetCount("Geometry"), 1);
    EXPECT_EQ(stats.GetCount("Material"), 2);
    int major = 0, minor = 0, revision = 0;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(major * 1000 + minor * 100 + revision, 7500);
    EXPECT_FALSE(reader.GetReadOptions(false));
    EXPECT_TRUE(reader.FileClose());
    EXPECT_FALSE(reader.FileClose());
    EXPECT_STREQ(status.GetErrorString(), "File not opened");
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(status.GetErrorString(), "Invalid document handle");
}

// Damaged copies of the ASCII box: a strict read stands and names what it
// left out or emptied (a mesh with an index of no control point, a UV set
// with an index past its UVs); a relaxed read keeps what it can.
TEST(ReaderFbx7, DamagedFilesFailWithAMessage) {
    const std::string text = ReadText(Data("assimp_box_ascii.fbx"));
    ASSERT_NE(text.find("a: 0,1,2,-4,4,5,-7,7,8,-10"), std::string::npos);
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* message;
        FbxStatus::EStatusCode code;
        bool mesh_kept;
    } cases[] = {
        {"index", "a: 0,1,2,-4,4,5,-7,7,8,-10", "a: 0,1,2,-4,4,5,-7,7,80,-10",
         "[Mesh] Bad value in array (PolygonVertexIndex) would cause an out of bounds access",
         FbxStatus::eIndexOutOfRange, false},
        {"uvindex", "a: 0,1,2,0,1,0,0,0,0,0", "a: 0,1,2,0,1,0,0,0,0,7",
         "[LayerElement] Bad value in array (UVIndex) would cause an out of bounds access", FbxStatus::eIndexOutOfRange,
         true},
        // Nine whole points: the indices of the tenth name no control point.
        {"vertices", "Vertices: *30 {\n\t\t\ta: 0.000000,0.000000,0.000000,",
         "Vertices: *29 {\n\t\t\ta: 0.000000,0.000000,",
         "[Mesh] Bad value in array (PolygonVertexIndex) would cause an out of bounds access",
         FbxStatus::eIndexOutOfRange, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = text;
        const size_t at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, std::strlen(c.from), c.to);
        const std::string path = WriteTemp((std::string("damaged_") + c.name + ".fbx").c_str(), damaged);
        Manager m;
        FbxStatus status;
        FbxScene* strict = ReadScene(m.m, path, status);
        ASSERT_NE(strict, nullptr) << status.GetErrorString();
        EXPECT_EQ(status.GetCode(), c.code);
        EXPECT_TRUE(fbx_file_test::Said(status, c.message)) << status.GetErrorString();
        EXPECT_EQ(FirstMesh(strict) != nullptr, c.mesh_kept);
        if (c.mesh_kept) {
            // The bad set is emptied; the mesh keeps its polygons.
            EXPECT_EQ(FirstMesh(strict)->GetPolygonCount(), 3);
            ASSERT_NE(FirstMesh(strict)->GetElementUV(0), nullptr);
            EXPECT_EQ(FirstMesh(strict)->GetElementUV(0)->GetDirectArray().GetCount(), 0);
        }
        FbxScene* relaxed = ReadScene(m.m, path, status, false);
        ASSERT_NE(relaxed, nullptr);
        EXPECT_NE(FirstMesh(relaxed), nullptr);
    }
    Manager m;
    std::string error;
    const std::string bytes = ReadText(Data("blender_cube.fbx"));
    EXPECT_EQ(ReadScene(m.m, WriteTemp("truncated.fbx", bytes.substr(0, bytes.size() / 2)), &error), nullptr);
    EXPECT_FALSE(error.empty());
    // A record that claims far more values than its bytes hold.
    std::string claims = bytes;
    const uint32_t huge = 0x20000000;
    std::memcpy(&claims[27 + 4], &huge, 4);
    EXPECT_EQ(ReadScene(m.m, WriteTemp("claims.fbx", claims), &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadScene(m.m, testing::TempDir() + "/no-such-file.fbx", &error), nullptr);
    EXPECT_NE(error.find("Unable to open file"), std::string::npos) << error;
}
