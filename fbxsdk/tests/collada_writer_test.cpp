// The Collada writer: scenes written and read back by the Collada reader,
// and the figures that assimp and Blender's Collada importer report for the
// writer's files.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/collada/fbxcolladautils.h"
#include "fbxsdk/fileio/collada/fbxreadercollada.h"
#include "fbxsdk/fileio/collada/fbxwritercollada.h"
#include "fbxsdk/fileio/common/fbxentryview.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/fileio/fbxrenaming.h"
#include "fbxsdk/scene/fbxdisplaylayer.h"
#include "format_test_helpers.h"

using namespace fbxsdk;
using namespace format_test;

namespace {
std::string Temp(const char* name) { return testing::TempDir() + name; }


bool WriteScene(FbxManager* manager, FbxScene* scene, const std::string& path, std::string* error = nullptr,
                std::vector<std::string>* messages = nullptr, FbxIOSettings* settings = nullptr) {
    FbxWriterCollada writer(*manager, 0);
    writer.SetIOSettings(settings);
    const bool ok = writer.FileCreate(path.c_str()) && writer.Write(scene);
    if (error) *error = writer.GetStatus().GetErrorString();
    if (messages) *messages = writer.GetMessages();
    writer.FileClose();
    return ok;
}

FbxScene* ReadScene(FbxManager* manager, const std::string& path, std::string* error = nullptr) {
    return ReadWith<FbxReaderCollada>(manager, path, error, [](FbxReaderCollada&) {});
}

void ExpectNear3(const FbxDouble3& v, double x, double y, double z, double tolerance = 1e-5) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

// The post-rotation a light or camera node got from its attribute is in the
// source pivot set; its property follows when the set is written out.
FbxDouble3 SourcePostRotation(FbxNode* node) {
    const FbxVector4 v = node->GetPostRotation(FbxNode::eSourcePivot);
    return FbxDouble3(v[0], v[1], v[2]);
}

// A cube of six quads (two materials, three faces each) with normals and
// UVs by polygon vertex, a spot light, a camera and an animated translation.
FbxScene* MakeScene(FbxManager* manager) {
    FbxScene* scene = FbxScene::Create(manager, "written");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    FbxMesh* mesh = AddTwoMaterialCube(scene, box);
    FbxLayerElementNormal* n = mesh->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    n->SetReferenceMode(FbxLayerElement::eDirect);
    FbxLayerElementUV* uv = mesh->CreateElementUV("map");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) uv->GetDirectArray().Add(FbxVector2(c[0], c[1]));
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (int f = 0; f < 6; f++)
        for (int k = 0; k < 4; k++) {
            n->GetDirectArray().Add(FbxVector4(normals[f][0], normals[f][1], normals[f][2]));
            uv->GetIndexArray().Add(k);
        }
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "bricks");
    texture->SetFileName("/textures/bricks wall.png");
    box->GetSrcObject<FbxSurfaceMaterial>(1)->FindProperty("DiffuseColor").ConnectSrcObject(texture);
    box->LclTranslation.Set(FbxDouble3(1, 2, 3));
    box->LclRotation.Set(FbxDouble3(10, 20, 30));
    box->LclScaling.Set(FbxDouble3(1, 2, 1));

    FbxNode* lamp = FbxNode::Create(scene, "Lamp");
    scene->GetRootNode()->AddChild(lamp);
    FbxLight* light = FbxLight::Create(scene, "LampLight");
    light->LightType.Set(FbxLight::eSpot);
    light->FindProperty("Color").Set(FbxDouble3(1, 0.5, 0.25));
    light->OuterAngle.Set(40.0);
    lamp->SetNodeAttribute(light);
    lamp->LclTranslation.Set(FbxDouble3(0, 5, 0));

    FbxNode* cam = FbxNode::Create(scene, "Cam");
    scene->GetRootNode()->AddChild(cam);
    FbxCamera* camera = FbxCamera::Create(scene, "CamCamera");
    camera->FindProperty("FieldOfView").Set(45.0);
    camera->FindProperty("ApertureMode").Set(1);
    camera->SetNearPlane(0.5);
    camera->SetFarPlane(500.0);
    cam->SetNodeAttribute(camera);
    cam->LclTranslation.Set(FbxDouble3(0, 0, 10));

    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    scene->SetCurrentAnimationStack(stack);
    FbxAnimCurveNode* cn = box->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* x = cn->CreateCurve(cn->GetName(), 0u);
    x->KeyModifyBegin();
    for (auto [t, v] : {std::pair<double, float>{0.0, 1.0f}, {1.0, 5.0f}}) {
        FbxTime time;
        time.SetSecondDouble(t);
        x->KeySet(x->KeyAdd(time), time, v, FbxAnimCurveDef::eInterpolationLinear);
    }
    x->KeyModifyEnd();
    // The camera's field of view and the light's green, keyed the same way.
    auto key = [&](FbxProperty property, unsigned channel, float a, float b) {
        FbxAnimCurveNode* node = property.GetCurveNode(layer, true);
        FbxAnimCurve* c = node->CreateCurve(node->GetName(), channel);
        for (auto [t, v] : {std::pair<double, float>{0.0, a}, {1.0, b}}) {
            FbxTime time;
            time.SetSecondDouble(t);
            c->KeySet(c->KeyAdd(time), time, v, FbxAnimCurveDef::eInterpolationLinear);
        }
    };
    key(camera->FindProperty("FieldOfView"), 0, 45.0f, 30.0f);
    key(light->FindProperty("Color"), 1, 0.5f, 0.0f);
    return scene;
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}
}  // namespace

// Written with the transform stack and the polygons as they are, and read
// back: nodes, transforms, the mesh with its two material primitives,
// layers, the light, the camera and the translation curve.
// Layer-element arrays copied as plain arrays for the writer's sources: the
// item type must be the array's data type.
TEST(ColladaWriter, LayerElementArraysCopyAsPlainArrays) {
    FbxLayerElementArrayTemplate<FbxVector4> normals;
    normals.Add(FbxVector4(0, 0, 1));
    normals.Add(FbxVector4(1, 0, 0));
    FbxArray<FbxVector2> wrong;
    wrong.Add(FbxVector2(9, 9));
    normals.CopyTo(wrong);
    EXPECT_EQ(wrong.GetCount(), 0);
    EXPECT_EQ(normals.GetStatus(), FbxLayerElementArray::TypeMismatch);
    FbxArray<FbxVector4> copied;
    normals.CopyTo(copied);
    EXPECT_EQ(normals.GetStatus(), FbxLayerElementArray::Ok);
    ASSERT_EQ(copied.GetCount(), 2);
    EXPECT_EQ(copied[1][0], 1.0);
    EXPECT_EQ(copied[0][2], 1.0);

    FbxLayerElementArrayTemplate<FbxColor> colors;
    for (double r : {0.25, 0.5, 0.75}) colors.Add(FbxColor(r, 0.1, 0.2, 0.5));
    FbxArray<FbxColor> c;
    colors.CopyTo(c);
    ASSERT_EQ(c.GetCount(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(c[i].mRed, 0.25 * (i + 1));
        EXPECT_EQ(c[i].mAlpha, 0.5);
    }
    FbxLayerElementArrayTemplate<FbxVector2> empty;
    FbxArray<FbxVector2> none;
    none.Add(FbxVector2(1, 1));
    empty.CopyTo(none);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(empty.GetStatus(), FbxLayerElementArray::Ok);
}

// A node's display layer and look-at target are written and read back.
TEST(ColladaWriter, DisplayLayersAndTargetsRoundTrip) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "aim");
    FbxNode* camera = FbxNode::Create(scene, "Watcher");
    FbxNode* goal = FbxNode::Create(scene, "Goal");
    scene->GetRootNode()->AddChild(camera);
    scene->GetRootNode()->AddChild(goal);
    FbxNodeSetTarget(camera, goal);
    FbxDisplayLayer::FindOrCreate(scene, "Rig")->Add(goal);
    const std::string path = Temp("aim.dae");
    std::string error;
    ASSERT_TRUE(WriteScene(manager, scene, path, &error)) << error;
    FbxScene* back = ReadScene(manager, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode *w = back->FindNodeByName("Watcher"), *g = back->FindNodeByName("Goal");
    ASSERT_TRUE(w && g);
    EXPECT_EQ(FbxNodeGetTarget(w), g);
    ASSERT_NE(FbxDisplayLayer::Of(g), nullptr);
    EXPECT_STREQ(FbxDisplayLayer::Of(g)->GetName(), "Rig");
    EXPECT_EQ(FbxDisplayLayer::Of(w), nullptr);
    std::remove(path.c_str());
    manager->Destroy();
}

TEST(ColladaWriter, SceneRoundTrip) {
    Manager m;
    std::string error;
    const std::string path = Temp("collada_round_trip.dae");
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Collada|Triangulate", false);
    settings.SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", false);
    ASSERT_TRUE(WriteScene(m.m, MakeScene(m.m), path, &error, nullptr, &settings)) << error;
    FbxScene* scene = ReadScene(m.m, path, &error);
    ASSERT_NE(scene, nullptr) << error;
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 3);

    FbxNode* box = Find(scene, "Box");
    ASSERT_NE(box, nullptr);
    ExpectNear3(box->LclTranslation.Get(), 1, 2, 3);
    ExpectNear3(box->LclRotation.Get(), 10, 20, 30);
    ExpectNear3(box->LclScaling.Get(), 1, 2, 1);
    FbxMesh* mesh = FbxCast<FbxMesh>(box->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    ASSERT_EQ(mesh->GetPolygonCount(), 6);
    for (int p = 0; p < 6; p++) EXPECT_EQ(mesh->GetPolygonSize(p), 4);
    EXPECT_EQ(mesh->GetPolygonVertex(3, 2), 7);
    ASSERT_EQ(box->GetSrcObjectCount<FbxSurfaceMaterial>(), 2);
    EXPECT_STREQ(box->GetSrcObject<FbxSurfaceMaterial>(0)->GetName(), "Red");
    EXPECT_NE(FbxCast<FbxSurfacePhong>(box->GetSrcObject<FbxSurfaceMaterial>(0)), nullptr);
    EXPECT_NE(FbxCast<FbxSurfaceLambert>(box->GetSrcObject<FbxSurfaceMaterial>(1)), nullptr);
    EXPECT_EQ(FbxCast<FbxSurfacePhong>(box->GetSrcObject<FbxSurfaceMaterial>(1)), nullptr);
    // The blue material's diffuse map, its absolute path kept.
    FbxProperty diffuse = box->GetSrcObject<FbxSurfaceMaterial>(1)->FindProperty("DiffuseColor");
    ASSERT_EQ(diffuse.GetSrcObjectCount(), 1);
    FbxFileTexture* map = FbxCast<FbxFileTexture>(diffuse.GetSrcObject(0));
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->GetFileName(), "/textures/bricks wall.png");
    FbxLayerElementMaterial* materials = mesh->GetElementMaterial();
    ASSERT_NE(materials, nullptr);
    ASSERT_EQ(materials->GetIndexArray().GetCount(), 6);
    for (int p = 0; p < 6; p++) EXPECT_EQ(materials->GetIndexArray().GetAt(p), p < 3 ? 0 : 1) << p;
    // Normal and UV of face 4's third corner.
    FbxVector4 normal;
    ASSERT_TRUE(mesh->GetPolygonVertexNormal(4, 2, normal));
    ExpectNear3(FbxDouble3(normal[0], normal[1], normal[2]), 0, 1, 0);
    FbxLayerElementUV* uv = mesh->GetElementUV(0);
    ASSERT_NE(uv, nullptr);
    const FbxVector2 corner = uv->GetDirectArray().GetAt(uv->GetIndexArray().GetAt(4 * 4 + 2));
    EXPECT_DOUBLE_EQ(corner[0], 1);
    EXPECT_DOUBLE_EQ(corner[1], 1);

    FbxNode* lamp = Find(scene, "Lamp");
    ASSERT_NE(lamp, nullptr);
    FbxLight* light = FbxCast<FbxLight>(lamp->GetNodeAttribute());
    ASSERT_NE(light, nullptr);
    ExpectNear3(SourcePostRotation(lamp), 0, 0, 0);
    EXPECT_EQ(light->LightType.Get(), FbxLight::eSpot);
    ExpectNear3(light->FindProperty("Color").Get<FbxDouble3>(), 1, 0.5, 0.25);
    EXPECT_NEAR(light->OuterAngle.Get(), 40.0, 1e-6);
    FbxNode* cam = Find(scene, "Cam");
    ASSERT_NE(cam, nullptr);
    ExpectNear3(SourcePostRotation(cam), 0, 0, 0);
    FbxCamera* camera = FbxCast<FbxCamera>(cam->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->FindProperty("FieldOfView").Get<double>(), 45.0, 1e-6);
    EXPECT_NEAR(camera->FindProperty("NearPlane").Get<double>(), 0.5, 1e-6);
    ExpectNear3(cam->LclTranslation.Get(), 0, 0, 10);

    FbxAnimCurveNode* t = box->LclTranslation.GetCurveNode(scene->GetCurrentAnimationStack()->GetLayer(0));
    ASSERT_NE(t, nullptr);
    FbxAnimCurve* x = t->GetCurve(0);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 5.0f);
    EXPECT_NEAR(x->KeyGetTime(1).GetSecondDouble(), 1.0, 1e-6);
    EXPECT_EQ(x->KeyGetInterpolation(1), FbxAnimCurveDef::eInterpolationLinear);
    FbxAnimLayer* layer = scene->GetCurrentAnimationStack()->GetLayer(0);
    FbxAnimCurveNode* fov = camera->FindProperty("FieldOfView").GetCurveNode(layer);
    ASSERT_NE(fov, nullptr);
    ASSERT_NE(fov->GetCurve(0), nullptr);
    EXPECT_FLOAT_EQ(fov->GetCurve(0)->KeyGetValue(1), 30.0f);
    FbxAnimCurveNode* colour = light->FindProperty("Color").GetCurveNode(layer);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(colour->GetCurve(1), nullptr);
    EXPECT_FLOAT_EQ(colour->GetCurve(1)->KeyGetValue(1), 0.0f);
}

// Blender's skinned export read, written and read again keeps the joints,
// the weights and the bone's curves.
TEST(ColladaWriter, SkinRoundTrip) {
    Manager m;
    std::string error;
    FbxScene* first = ReadScene(m.m, std::string(CINDROVA_TEST_DATA) + "/collada/blender_skinned.dae", &error);
    ASSERT_NE(first, nullptr) << error;
    const std::string path = Temp("collada_skin_round_trip.dae");
    ASSERT_TRUE(WriteScene(m.m, first, path, &error)) << error;
    FbxScene* second = ReadScene(m.m, path, &error);
    ASSERT_NE(second, nullptr) << error;
    FbxNode* cube = Find(second, "Cube");
    ASSERT_NE(cube, nullptr);
    FbxMesh* mesh = FbxCast<FbxMesh>(cube->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 12);
    FbxSkin* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    EXPECT_STREQ(skin->GetCluster(1)->GetLink()->GetName(), "Bone.001");
    std::vector<double> sum(8, 0.0);
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < skin->GetCluster(c)->GetControlPointIndicesCount(); i++)
            sum[skin->GetCluster(c)->GetControlPointIndices()[i]] += skin->GetCluster(c)->GetControlPointWeights()[i];
    for (double w : sum) EXPECT_NEAR(w, 1.0, 1e-5);
    FbxNode* bone = Find(second, "Bone.001");
    ASSERT_NE(bone, nullptr);
    FbxAnimCurveNode* r = bone->LclRotation.GetCurveNode(second->GetCurrentAnimationStack()->GetLayer(0));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->GetCurve(0), nullptr);
    // By default the bone's curves go as one matrix channel sampled at 30
    // frames a second over the keys' span (0.0417 s to 0.4167 s).
    FbxAnimCurve* x = r->GetCurve(0);
    ASSERT_EQ(x->KeyGetCount(), 13);
    EXPECT_NEAR(x->KeyGetTime(12).GetSecondDouble(), 0.4166666, 1e-4);
    EXPECT_NEAR(x->KeyGetValue(12), 45.8366, 1e-2);
    EXPECT_NEAR(x->KeyGetValue(0), 0.0, 1e-3);
}

// The document's skeleton: the libraries in schema order between the asset
// and the scene, and by default one primitive of triangles per material
// and one matrix per node.
TEST(ColladaWriter, DocumentLayout) {
    Manager m;
    const std::string path = Temp("collada_layout.dae");
    std::vector<std::string> messages;
    ASSERT_TRUE(WriteScene(m.m, MakeScene(m.m), path, nullptr, &messages));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const char* order[] = {"<asset>",
                           "<library_materials>",
                           "<library_effects>",
                           "<library_geometries>",
                           "<library_animations>",
                           "<library_lights>",
                           "<library_cameras>",
                           "<library_visual_scenes>",
                           "<scene>"};
    size_t last = 0;
    for (const char* tag : order) {
        const size_t at = s.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        EXPECT_GT(at, last) << tag;
        last = at;
    }
    EXPECT_EQ(CountOf(s, "<triangles "), 2);
    EXPECT_EQ(CountOf(s, "<polylist "), 0);
    EXPECT_EQ(CountOf(s, "<matrix sid=\"matrix\">"), 3);
    EXPECT_NE(s.find("version=\"1.4.1\""), std::string::npos);
    EXPECT_NE(s.find("<up_axis>Y_UP</up_axis>"), std::string::npos);
}

TEST(ColladaWriter, Failures) {
    Manager m;
    FbxWriterCollada writer(*m.m, 0);
    // A folder that cannot be made: its place holds a file.
    const std::string blocker = Temp("collada_blocker");
    std::fclose(std::fopen(blocker.c_str(), "w"));
    EXPECT_FALSE(writer.FileCreate((blocker + "/x.dae").c_str()));
    EXPECT_STREQ(writer.GetStatus().GetErrorString(), "File not opened");
    EXPECT_TRUE(writer.FileClose());
    FbxWriterCollada second(*m.m, 0);
    ASSERT_TRUE(second.FileCreate(Temp("collada_failures.dae").c_str()));
    EXPECT_FALSE(second.Write(nullptr));
    EXPECT_STREQ(second.GetStatus().GetErrorString(), "Invalid document handle");
}

// Blender's start-up scene read, written and read again: each node's
// global transform, post-rotation included, and the camera and light.
TEST(ColladaWriter, BlenderSceneRoundTripKeepsGlobalTransforms) {
    Manager m;
    std::string error;
    FbxScene* first = ReadScene(m.m, std::string(CINDROVA_TEST_DATA) + "/collada/blender_default.dae", &error);
    ASSERT_NE(first, nullptr) << error;
    const std::string path = Temp("collada_blender_round_trip.dae");
    ASSERT_TRUE(WriteScene(m.m, first, path, &error)) << error;
    FbxScene* second = ReadScene(m.m, path, &error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(second->GetGlobalSettings().GetAxisSystem(), first->GetGlobalSettings().GetAxisSystem());
    for (const char* name : {"Camera", "Light", "Cube"}) {
        FbxNode* a = Find(first, name);
        FbxNode* b = Find(second, name);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_NE(b, nullptr) << name;
        const FbxAMatrix ga = a->EvaluateGlobalTransform(), gb = b->EvaluateGlobalTransform();
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) EXPECT_NEAR(ga.mData[r][c], gb.mData[r][c], 1e-4) << name << r << c;
    }
    FbxMesh* mesh = FbxCast<FbxMesh>(Find(second, "Cube")->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 12);
    EXPECT_NEAR(
        FbxCast<FbxCamera>(Find(second, "Camera")->GetNodeAttribute())->FindProperty("FieldOfView").Get<double>(),
        39.59775, 1e-4);
}

// Names Collada ids do not allow are escaped, a name met twice gets a
// suffix, and both read back as they were.
TEST(ColladaWriter, NamesAreEncodedAndDecoded) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "names");
    const char* names[] = {"My Node \xc3\xbc", "Twin", "Twin", "1st"};
    for (const char* name : names) {
        FbxNode* node = FbxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        AddTwoMaterialCube(scene, node);
    }
    const std::string path = Temp("collada_names.dae");
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<node name=\"MyFBXASC032NodeFBXASC032FBXASC195FBXASC188\" "
                              "id=\"MyFBXASC032NodeFBXASC032FBXASC195FBXASC188\""),
              std::string::npos);
    EXPECT_NE(text.str().find("<node name=\"Twin_ncl1_1\" id=\"Twin_ncl1_1\""), std::string::npos);
    EXPECT_NE(text.str().find("<node name=\"FBXASC049st\" id=\"FBXASC049st\""), std::string::npos);
    EXPECT_NE(text.str().find("id=\"FBXASC049st\""), std::string::npos);
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->GetRootNode()->GetChildCount(), 4);
    for (int i = 0; i < 4; i++) {
        FbxNode* node = back->GetRootNode()->GetChild(i);
        EXPECT_STREQ(node->GetName(), names[i]);
        EXPECT_NE(FbxCast<FbxMesh>(node->GetNodeAttribute()), nullptr) << names[i];
    }
}

// The Collada names of single records: escapes, the count of a name met
// before (compared with case), and what decoding takes back.
TEST(ColladaNames, RecordsEncodeAndDecode) {
    struct Case {
        std::vector<const char*> names, encoded;
        std::vector<bool> suffixed;
    } cases[] = {
        {{"my mesh", "1box", "_a", "-b", ".c", "a:b"},
         {"myFBXASC032mesh", "FBXASC049box", "_a", "-b", ".c", "aFBXASC058b"},
         {false, false, false, false, false, false}},
        {{"box", "box", "box", "Box"}, {"box", "box_ncl1_1", "box_ncl1_2", "Box"}, {false, true, true, false}},
        {{"\xc3\xbc"}, {"FBXASC195FBXASC188"}, {false}},
    };
    for (const Case& c : cases) {
        FbxRenamingStrategyCollada strategy;
        for (size_t i = 0; i < c.names.size(); i++) {
            FbxName record(c.names[i]);
            record.SetNameSpace("ns");
            EXPECT_EQ(strategy.EncodeName(record), c.suffixed[i]) << c.names[i];
            EXPECT_STREQ(record.GetCurrentName(), c.encoded[i]);
            EXPECT_STREQ(record.GetNameSpace(), "");
        }
    }
    struct Decoded {
        const char* in;
        const char* out;
        bool changed;
    } decoded[] = {
        {"myFBXASC032mesh", "my mesh", false}, {"box_ncl1_1", "box", true},        {"Cube(12)", "Cube", true},
        {"cube_ncl2_lu1", "Cube", true},       {"FBXCHR000fc", "\xc3\xbc", false}, {"plain", "plain", false},
    };
    FbxRenamingStrategyCollada strategy;
    for (const Decoded& d : decoded) {
        FbxName record(d.in);
        EXPECT_EQ(strategy.DecodeName(record), d.changed) << d.in;
        EXPECT_STREQ(record.GetCurrentName(), d.out) << d.in;
    }
}

// A name shared by several objects stays with the first of them in the
// scene, wherever the document writes it; the walks over the scene name
// every object and empty its name space.
TEST(ColladaNames, TheSceneOrderDecidesWhoKeepsAName) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "order");
    FbxNode* rig = FbxNode::Create(scene, "Rig");
    FbxNode* inner = FbxNode::Create(scene, "Box");
    FbxNode* outer = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(outer);
    scene->GetRootNode()->AddChild(rig);
    rig->AddChild(inner);
    for (FbxNode* node : {inner, outer}) AddTwoMaterialCube(scene, node);
    const std::string path = Temp("collada_name_order.dae");
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    EXPECT_STREQ(outer->GetName(), "Box");  // the scene keeps its names
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const size_t first = text.str().find("<node name=\"Box_ncl1_1\" id=\"Box_ncl1_1\""),
                 second = text.str().find("<node name=\"Box\" id=\"Box\"");
    ASSERT_NE(first, std::string::npos) << text.str();
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);  // written first, named second
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_STREQ(back->GetRootNode()->GetChild(0)->GetName(), "Box");
    EXPECT_STREQ(back->GetRootNode()->GetChild(1)->GetChild(0)->GetName(), "Box");

    FbxRenamingStrategyCollada encoder;
    rig->SetNameSpace("ns");
    rig->SetName("a rig");
    EXPECT_TRUE(encoder.EncodeSceneNames(scene));
    EXPECT_STREQ(rig->GetName(), "aFBXASC032rig");
    EXPECT_STREQ(rig->GetNameSpace(), "");
    EXPECT_STREQ(outer->GetName(), "Box_ncl1_1");
    FbxRenamingStrategyCollada decoder;
    EXPECT_TRUE(decoder.DecodeSceneNames(scene));
    EXPECT_TRUE(decoder.DecodeSceneNames(nullptr));
    EXPECT_STREQ(rig->GetName(), "a rig");
    EXPECT_STREQ(outer->GetName(), "Box");
}

// The arrays and accessors of written sources: sixteen values a line, name
// lines broken after 70 characters, no "stride" of 1, unnamed params typed.
TEST(ColladaSources, ArraysAndAccessorsAsWritten) {
    xmlNode* parent = xmlNewNode(nullptr, (const xmlChar*)"source");
    auto text = [](xmlNode* n) { return ColladaGetText(n).Std(); };
    std::vector<double> values;
    for (int i = 0; i < 17; i++) values.push_back(i);
    xmlNode* floats = ColladaAddFloatArray(parent, "f-array", values);
    std::string expected = "\n\n0.000000";
    for (int i = 1; i < 16; i++) expected += " " + ColladaDoubleText(i);
    expected += "\n16.000000";
    EXPECT_EQ(text(floats), expected);
    EXPECT_EQ(ColladaGetAttribute(floats, "count").Std(), "17");
    EXPECT_EQ(text(ColladaAddFloatArray(parent, "e", {})), "\n");
    const std::string n30(30, 'n');
    xmlNode* names = ColladaAddNameArray(parent, "n-array", {n30, n30, n30, n30});
    EXPECT_EQ(text(names), "\n " + n30 + " " + n30 + "\n" + n30 + " " + n30);
    EXPECT_STREQ((const char*)names->name, "Name_array");
    for (const auto& [type, tag] : std::vector<std::pair<std::string, std::string>>{{"float", "float_array"},
                                                                                    {"name", "Name_array"},
                                                                                    {"int", "int_array"},
                                                                                    {"bool", "bool_array"},
                                                                                    {"IDREF", "IDREF_array"},
                                                                                    {"half", ""}})
        EXPECT_EQ(ColladaArrayElementName(type), tag);
    xmlNode* other = ColladaAddArray(parent, "half", "1", "h", 1);
    EXPECT_STREQ((const char*)other->name, "array");
    EXPECT_EQ(ColladaGetAttribute(other, "type").Std(), "half");
    xmlNode* one = ColladaAddAccessor(parent, "#a", 10, 1, "TIME", "float");
    EXPECT_FALSE(ColladaHasAttribute(one, "stride"));
    EXPECT_EQ(ColladaGetAttribute(ColladaFindChildElement(one, "param"), "name").Std(), "TIME");
    xmlNode* three = ColladaAddAccessor(parent, "#b", 4, 3, "", "float4x4");
    EXPECT_EQ(ColladaGetAttribute(three, "stride").Std(), "3");
    EXPECT_FALSE(ColladaHasAttribute(ColladaFindChildElement(three, "param"), "name"));
    xmlFreeNode(parent);
}

// The typed sources: the array's text and count, and the accessor's
// source, count, stride and params.
TEST(ColladaSources, TypedSourcesAsWritten) {
    xmlNode* parent = xmlNewNode(nullptr, (const xmlChar*)"mesh");
    FbxAMatrix moved;
    moved.SetT(FbxVector4(7, 8, 9));
    const std::string one = ColladaDoubleText(1), zero = ColladaDoubleText(0), half = ColladaDoubleText(0.5);
    std::string stored = "\n", transposed = "\n";  // a matrix of 16 values on a line of its own
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++) {
            stored += (a || b ? " " : "") + ColladaDoubleText(moved.mData[a][b]);
            transposed += (a || b ? " " : "") + ColladaDoubleText(moved.mData[b][a]);
        }
    // accessor: its count, "/" and its stride ("" when not written); params:
    // name ":" type each, apart by spaces.
    const struct {
        const char* what;
        xmlNode* source;
        std::string text, count, accessor, params;
    } cases[] = {
        {"xyz", ColladaAddVector3Source(parent, "p", {FbxVector4(1, 0.5, 0, 9)}),
         "\n" + one + " " + half + " " + zero + "\n", "3", "1/3", "X:float Y:float Z:float"},
        {"st", ColladaAddVector2Source(parent, "uv", {FbxVector2(0.5, 1), FbxVector2(0, 0)}),
         "\n" + half + " " + one + "\n" + zero + " " + zero + "\n", "4", "2/2", "S:float T:float"},
        {"rgba", ColladaAddColorSource(parent, "c", {FbxColor(1, 0.5, 0, 1)}),
         "\n" + one + " " + half + " " + zero + " " + one + "\n", "4", "1/4", "R:double G:double B:double A:double"},
        {"matrix", ColladaAddMatrixSource(parent, "m", {moved}), "\n" + stored, "16", "1/16", ":float4x4"},
        {"transposed", ColladaAddMatrixSourceTransposed(parent, "mt", {moved}), "\n" + transposed, "16", "1/16",
         ":float4x4"},
        {"names", ColladaAddNameSource(parent, "j", {"hip", "knee"}, "IDREF", false), "\n hip knee", "2", "2/",
         ":IDREF"},
        {"time", ColladaAddFloatSource(parent, "t", {"TIME"}, std::vector<double>(10, 0.5)), "", "10", "10/",
         "TIME:float"},
        {"unnamed", ColladaAddFloatSource(parent, "w", {}, {1, 0.5}), "\n\n" + one + " " + half, "2", "2/", ":float"},
        {"pairs", ColladaAddFloatSource(parent, "tan", {"X", "Y"}, {1, 0.5, 0, 0}), "", "4", "2/2", "X:float Y:float"},
        {"animation floats", ColladaAddAnimationFloatSource(parent, "af", {1, 0.5, 0, 1}, 2, 2),
         one + " " + half + " " + zero + " " + one, "4", "2/2", ":float :float"},
        {"animation names", ColladaAddAnimationNameSource(parent, "an", {"LINEAR", "STEP"}, 2, 1), "LINEAR STEP", "2",
         "2/1", ":name"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.source, nullptr) << c.what;
        const std::string id = ColladaGetAttribute(c.source, "id").Std();
        xmlNode* array = ColladaFindChildElement(c.source, "float_array");
        if (!array) array = ColladaFindChildElement(c.source, "Name_array");
        ASSERT_NE(array, nullptr) << c.what;
        EXPECT_EQ(ColladaGetAttribute(array, "id").Std(), id + "-array") << c.what;
        if (!c.text.empty()) {
            EXPECT_EQ(ColladaGetText(array).Std(), c.text) << c.what;
        }
        EXPECT_EQ(ColladaGetAttribute(array, "count").Std(), c.count) << c.what;
        // Only a name source asked for it has the MAYA technique.
        xmlNode* technique = ColladaFindChildElement(c.source, "technique_common");
        if (std::string(c.what) == "names") {
            EXPECT_EQ(technique, nullptr);
            technique = ColladaFindTechnique(c.source, "MAYA");
        }
        ASSERT_NE(technique, nullptr) << c.what;
        std::vector<xmlNode*> accessors;
        ColladaCollectChildren(technique, "accessor", accessors);
        ASSERT_EQ(accessors.size(), 1u) << c.what;
        xmlNode* a = accessors[0];
        EXPECT_EQ(ColladaGetAttribute(a, "source").Std(), "#" + id + "-array") << c.what;
        const std::string stride = ColladaHasAttribute(a, "stride") ? ColladaGetAttribute(a, "stride").Std() : "";
        EXPECT_EQ(ColladaGetAttribute(a, "count").Std() + "/" + stride, c.accessor) << c.what;
        std::vector<xmlNode*> params;
        ColladaCollectChildren(a, "param", params);
        std::string got;
        for (xmlNode* param : params) {
            // An unnamed param carries no "name" at all.
            EXPECT_TRUE(!ColladaHasAttribute(param, "name") || !ColladaGetAttribute(param, "name").Std().empty());
            got += (got.empty() ? "" : " ") + ColladaGetAttribute(param, "name").Std() + ":" +
                   ColladaGetAttribute(param, "type").Std();
        }
        EXPECT_EQ(got, c.params) << c.what;
    }
    // A written source reads back through the reader's view.
    xmlNode* positions = ColladaFindChildByAttribute(parent, "id", "uv");
    const ColladaSourceView view = ColladaReadFloatSource(positions);
    EXPECT_EQ(view.count, 2);
    EXPECT_EQ(view.stride, 2);
    EXPECT_FALSE(view.corrupted);
    EXPECT_EQ(ColladaAddAnimationFloatSource(nullptr, "x", {1}, 1, 1), nullptr);
    xmlFreeNode(parent);
}

// Blender's textured plane read, written and read again keeps the image
// behind the material's diffuse colour.
TEST(ColladaWriter, TextureRoundTrip) {
    Manager m;
    std::string error;
    FbxScene* first = ReadScene(m.m, std::string(CINDROVA_TEST_DATA) + "/collada/blender_textured.dae", &error);
    ASSERT_NE(first, nullptr) << error;
    const std::string path = Temp("collada_texture_round_trip.dae");
    ASSERT_TRUE(WriteScene(m.m, first, path, &error)) << error;
    FbxScene* second = ReadScene(m.m, path, &error);
    ASSERT_NE(second, nullptr) << error;
    FbxNode* plane = Find(second, "Plane");
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(plane->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    FbxProperty diffuse = plane->GetSrcObject<FbxSurfaceMaterial>(0)->FindProperty("DiffuseColor");
    ASSERT_EQ(diffuse.GetSrcObjectCount(), 1);
    FbxFileTexture* texture = FbxCast<FbxFileTexture>(diffuse.GetSrcObject(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->GetFileName()), Absolute(std::string(CINDROVA_TEST_DATA) + "/collada/red.png"));
}

namespace {
// The file's text without the indentation between elements.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string out;
    const std::string s = text.str();
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '>') {
            size_t j = i + 1;
            while (j < s.size() && std::isspace((unsigned char)s[j])) j++;
            if (j < s.size() && s[j] == '<') {
                out += '>';
                i = j - 1;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A one-triangle mesh on a new node under the root.
FbxMesh* AddTriangleNode(FbxScene* scene, const char* name) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i == 1, i == 2, 0), i);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    return mesh;
}

// A blend shape on the mesh with one channel whose shape raises every
// control point by one along Z.
FbxBlendShapeChannel* AddRaisedShape(FbxMesh* mesh, const char* name) {
    FbxScene* scene = mesh->GetScene();
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "");
    mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "");
    FbxShape* shape = FbxShape::Create(scene, name);
    shape->InitControlPoints(mesh->GetControlPointsCount());
    for (int i = 0; i < mesh->GetControlPointsCount(); i++)
        shape->SetControlPointAt(mesh->GetControlPointAt(i) + FbxVector4(0, 0, 1), i);
    channel->AddTargetShape(shape);
    blend->AddBlendShapeChannel(channel);
    return channel;
}

FbxLayerElementTexture* TextureElement(FbxMesh* mesh, FbxLayerElement::EType channel) {
    if (!mesh->GetLayer(0)) mesh->CreateLayer();
    return (FbxLayerElementTexture*)mesh->GetLayer(0)->CreateLayerElementOfType(channel, false);
}

// A file texture on layer 0's channel of the mesh.
FbxFileTexture* AddLayerTexture(FbxMesh* mesh, FbxLayerElement::EType channel, bool use_material) {
    FbxFileTexture* texture = FbxFileTexture::Create(mesh->GetScene(), "bricks");
    texture->SetFileName("/textures/bricks.png");
    texture->SetMaterialUse(use_material ? FbxFileTexture::eModelMaterial : FbxFileTexture::eDefaultMaterial);
    texture->SetWrapMode(FbxTexture::eClamp, FbxTexture::eRepeat);
    texture->SetBlendMode(FbxTexture::eTranslucent);
    auto* e = TextureElement(mesh, channel);
    e->SetMappingMode(FbxLayerElement::eAllSame);
    e->SetReferenceMode(FbxLayerElement::eDirect);
    e->GetDirectArray().Add(texture);
    return texture;
}

// A triangle node whose texture is mapped by polygon vertex and whose
// mesh has a material element but no material: the texture has nowhere to
// go, and the mesh's export fails.
void AddTextureWithoutMaterial(FbxScene* scene, const char* name) {
    FbxMesh* mesh = AddTriangleNode(scene, name);
    AddLayerTexture(mesh, FbxLayerElement::eTextureDiffuse, true);
    mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse)->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    mesh->CreateElementMaterial()->SetMappingMode(FbxLayerElement::eByPolygonVertex);
}

// A material of no shading class with the model and the colours given.
FbxSurfaceMaterial* AddModelMaterial(FbxMesh* mesh, const char* name, const char* model, FbxDouble3 diffuse) {
    FbxSurfaceMaterial* m = FbxSurfaceMaterial::Create(mesh->GetScene(), name);
    m->ShadingModel.Set(FbxString(model));
    FbxProperty::Create(m, FbxColor3DT(), "DiffuseColor").Set(diffuse);
    FbxProperty::Create(m, FbxDoubleDT(), "DiffuseFactor").Set(0.5);
    mesh->GetNode(0)->ConnectSrcObject(m);
    FbxLayerElementMaterial* me = mesh->CreateElementMaterial();
    me->SetMappingMode(FbxLayerElement::eAllSame);
    me->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    me->GetIndexArray().Add(0);
    return m;
}
}  // namespace

// What the writer says about what Collada cannot hold, and what it still
// writes of the scene.
TEST(ColladaWriter, WarningsAndErrorsOnWhatColladaCannotHold) {
    struct Case {
        const char* what;
        std::function<void(FbxScene*)> make;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"marker",
         [](FbxScene* s) {
             FbxNode* n = FbxNode::Create(s, "m");
             n->SetNodeAttribute(FbxMarker::Create(s, ""));
             s->GetRootNode()->AddChild(n);
         },
         {"Warning: 'Marker' type not supported by COLLADA. Only the transform data of node: 'm' will be saved."}},
        {"camera switcher",
         [](FbxScene* s) {
             FbxNode* n = FbxNode::Create(s, "sw");
             n->SetNodeAttribute(FbxCameraSwitcher::Create(s, ""));
             s->GetRootNode()->AddChild(n);
         },
         {"Warning: 'CameraSwitcher' type not supported by COLLADA. Only the transform data of node: 'sw' will be "
          "saved."}},
        {"empty patch",
         [](FbxScene* s) {
             FbxNode* n = FbxNode::Create(s, "p");
             n->SetNodeAttribute(FbxPatch::Create(s, ""));
             s->GetRootNode()->AddChild(n);
         },
         {"Warning: Nurbs and Patches not supported by COLLADA. Node 'p' will be triangulated.",
          "ERROR: Could not get mesh for node p"}},
        {"polygon groups",
         [](FbxScene* s) { AddTriangleNode(s, "box")->CreateElement(FbxLayerElement::ePolygonGroup); },
         {"Warning: Polygon groups are not supported (node box)"}},
        {"normals by polygon",
         [](FbxScene* s) {
             FbxLayerElementNormal* n = AddTriangleNode(s, "box")->CreateElementNormal();
             n->SetMappingMode(FbxLayerElement::eByPolygon);
             n->GetDirectArray().Add(FbxVector4(0, 0, 1));
         },
         {"Warning: layer element type not supported for normals: 3"}},
        {"cluster without link",
         [](FbxScene* s) {
             FbxMesh* mesh = AddTriangleNode(s, "box");
             FbxNode* bone = FbxNode::Create(s, "bone");
             bone->SetNodeAttribute(FbxSkeleton::Create(s, ""));
             s->GetRootNode()->AddChild(bone);
             FbxSkin* skin = FbxSkin::Create(s, "");
             FbxCluster* linked = FbxCluster::Create(s, "");
             linked->SetLink(bone);
             linked->AddControlPointIndex(0, 1.0);
             skin->AddCluster(FbxCluster::Create(s, ""));
             skin->AddCluster(linked);
             mesh->AddDeformer(skin);
         },
         {"Warning: Not able to export all links for mesh box"}},
        {"empty texture entry",
         [](FbxScene* s) {
             auto* e = TextureElement(AddTriangleNode(s, "box"), FbxLayerElement::eTextureDiffuse);
             e->GetDirectArray().Add((FbxObject*)nullptr);
         },
         {"Warning: Could not find texture 0 of layer 0 in mesh for node box."}},
        {"texture without a material",
         [](FbxScene* s) { AddTextureWithoutMaterial(s, "box"); },
         {"Warning: Mapping mode not supported for textures: 2",
          "ERROR: Could not find a material to export the texture 0 of layer 0 in mesh box."}},
        {"texture on a constant effect",
         [](FbxScene* s) {
             FbxMesh* mesh = AddTriangleNode(s, "box");
             AddModelMaterial(mesh, "flat", "constant", FbxDouble3(1, 1, 1));
             AddLayerTexture(mesh, FbxLayerElement::eTextureDiffuse, true);
         },
         {"Warning: Could not find phong node in library effect #flat-fx. Could not export texture bricks-image."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "warned");
        c.make(scene);
        std::vector<std::string> messages;
        WriteScene(m.m, scene, Temp("collada_warned.dae"), nullptr, &messages);
        for (const std::string& expected : c.messages)
            EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end())
                << expected << "\nin:\n"
                << ::testing::PrintToString(messages);
    }
    std::remove(Temp("collada_warned.dae").c_str());
}

// The stack written is the one the scene names active, else its current or
// first one; a scene without stacks is written with an empty "dummy" one.
// An unnamed scene takes the name of the file it came from, else "dummy".
// Neither the stack nor the name is left in the caller's scene.
TEST(ColladaWriter, AnimationStackAndSceneName) {
    auto keyed = [](FbxScene* scene, FbxMesh* mesh, const char* stack_name, float value) {
        FbxAnimStack* stack = FbxAnimStack::Create(scene, stack_name);
        FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
        FbxNode* node = mesh->GetNode(0);
        FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
        FbxAnimCurve* x = cn->CreateCurve(cn->GetName(), 0u);
        for (double t : {0.0, 1.0}) {
            FbxTime time;
            time.SetSecondDouble(t);
            x->KeySet(x->KeyAdd(time), time, (float)(value * t), FbxAnimCurveDef::eInterpolationLinear);
        }
        return stack;
    };
    const std::string path = Temp("collada_stacks.dae");
    {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxMesh* mesh = AddTriangleNode(scene, "box");
        keyed(scene, mesh, "First", 2.0f);
        keyed(scene, mesh, "Second", 7.0f);
        FbxProperty::Create(scene, FbxStringDT(), "ActiveAnimStackName").Set(FbxString("Second"));
        scene->GetDocumentInfo()->Original_FileName.Set(FbxString("C:/work/model.fbx"));
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", false);
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
        const std::string text = FileText(path);
        EXPECT_NE(text.find("<visual_scene id=\"model\" name=\"model\">"), std::string::npos);
        EXPECT_NE(text.find("<instance_visual_scene url=\"#model\"/>"), std::string::npos);
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* box = Find(back, "box");
        ASSERT_NE(box, nullptr);
        FbxAnimCurveNode* cn = box->LclTranslation.GetCurveNode(back->GetCurrentAnimationStack()->GetLayer(0));
        ASSERT_NE(cn, nullptr);
        ASSERT_NE(cn->GetCurve(0), nullptr);
        EXPECT_FLOAT_EQ(cn->GetCurve(0)->KeyGetValue(1), 7.0f);
    }
    {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        AddTriangleNode(scene, "box");
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 0);
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimLayer>(), 0);
        EXPECT_STREQ(scene->GetName(), "");
        EXPECT_NE(FileText(path).find("<visual_scene id=\"dummy\" name=\"dummy\">"), std::string::npos);
    }
    std::remove(path.c_str());
}

// Textures held by a mesh's layers reach the effects of the materials
// their polygons use, or a material made for a texture that ignores them,
// with their wrapping and blending; materials of no shading class go out
// by their shading model.
TEST(ColladaWriter, LayerTexturesAndShadingModels) {
    const std::string path = Temp("collada_layer_textures.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "textured");
    FbxMesh* mesh = AddTriangleNode(scene, "box");
    AddModelMaterial(mesh, "shiny", "blinn", FbxDouble3(1, 0.5, 0));
    AddLayerTexture(mesh, FbxLayerElement::eTextureDiffuse, true);
    FbxFileTexture* own = AddLayerTexture(mesh, FbxLayerElement::eTextureAmbient, false);
    own->SetName("dirt");
    own->SetWrapMode(FbxTexture::eRepeat, FbxTexture::eClamp);
    own->SetBlendMode(FbxTexture::eAdditive);
    std::string error;
    std::vector<std::string> messages;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error, &messages)) << error;
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    const std::string text = FileText(path);
    // The blinn effect: colour x factor, the texture instead of the colour.
    const size_t shiny = text.find("<effect id=\"shiny-fx\"");
    ASSERT_NE(shiny, std::string::npos);
    const std::string effect = text.substr(shiny, text.find("</effect>", shiny) - shiny);
    EXPECT_NE(effect.find("<blinn>"), std::string::npos) << effect;
    EXPECT_EQ(effect.find("0.500000 0.250000 0.000000"), std::string::npos) << effect;
    EXPECT_NE(effect.find("<diffuse><texture texture=\"bricks-image-sampler\" texcoord=\"CHANNEL0\">"),
              std::string::npos)
        << effect;
    EXPECT_NE(effect.find("<wrapU sid=\"wrapU0\">FALSE</wrapU>"), std::string::npos) << effect;
    EXPECT_NE(effect.find("<wrapV sid=\"wrapV0\">TRUE</wrapV>"), std::string::npos) << effect;
    EXPECT_NE(effect.find("<blend_mode>NONE</blend_mode>"), std::string::npos) << effect;
    // The material made for the texture that ignores the mesh's materials.
    EXPECT_NE(text.find("<material id=\"dirt-ambient-Material\""), std::string::npos);
    const size_t dirt = text.find("<effect id=\"dirt-ambient-Material-fx\"");
    ASSERT_NE(dirt, std::string::npos);
    const std::string own_effect = text.substr(dirt, text.find("</effect>", dirt) - dirt);
    EXPECT_NE(own_effect.find("<phong>"), std::string::npos) << own_effect;
    EXPECT_NE(own_effect.find("<ambient><texture texture=\"dirt-image-sampler\""), std::string::npos) << own_effect;
    EXPECT_NE(own_effect.find("<blend_mode>ADD</blend_mode>"), std::string::npos) << own_effect;

    // Read back: the blinn material's diffuse holds the texture, wrapping
    // and blending as written.
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* box = Find(back, "box");
    ASSERT_NE(box, nullptr);
    FbxSurfaceMaterial* material = nullptr;
    for (int i = 0; i < box->GetMaterialCount(); i++)
        if (std::string(box->GetMaterial(i)->GetName()) == "shiny") material = box->GetMaterial(i);
    ASSERT_NE(material, nullptr);
    auto* texture = FbxCast<FbxFileTexture>(material->FindProperty("DiffuseColor").GetSrcObject(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWrapModeU(), FbxTexture::eClamp);
    EXPECT_EQ(texture->GetWrapModeV(), FbxTexture::eRepeat);
    EXPECT_EQ(texture->GetBlendMode(), FbxTexture::eTranslucent);
    std::remove(path.c_str());
}

// A morph target is written as the base mesh with the shape's points and
// normals: the base's layers give it the same sources and inputs, and its
// polygons are triangles when the export triangulates.
TEST(ColladaWriter, MorphTargetsCarryTheBaseMeshLayers) {
    for (const bool triangulate : {false, true}) {
        SCOPED_TRACE(triangulate);
        const std::string path = Temp("collada_morph_layers.dae");
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "morphed");
        FbxMesh* mesh = AddTriangleNode(scene, "box");
        FbxLayerElementNormal* normals = mesh->CreateElementNormal();
        normals->SetMappingMode(FbxLayerElement::eByControlPoint);
        for (int i = 0; i < 3; i++) normals->GetDirectArray().Add(FbxVector4(0, 0, 1));
        FbxLayerElementUV* uvs = mesh->CreateElementUV("map");
        uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        for (int i = 0; i < 3; i++) uvs->GetDirectArray().Add(FbxVector2(0.25 * i, 0.5));
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "");
        mesh->AddDeformer(blend);
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "c");
        FbxShape* shape = FbxShape::Create(scene, "s");
        shape->InitControlPoints(3);
        shape->InitNormals(3);
        FbxLayerElementArrayTemplate<FbxVector4>* shape_normals = nullptr;
        ASSERT_TRUE(shape->GetNormals(&shape_normals));
        for (int i = 0; i < 3; i++) {
            shape->SetControlPointAt(mesh->GetControlPointAt(i) + FbxVector4(0, 0, 2), i);
            shape_normals->SetAt(i, FbxVector4(0, -1, 0));
        }
        channel->AddTargetShape(shape);
        blend->AddBlendShapeChannel(channel);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Collada|Triangulate", triangulate);
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
        const std::string text = FileText(path);
        const size_t target = text.find("<geometry id=\"s-lib\"");
        ASSERT_NE(target, std::string::npos) << text;
        const std::string g = text.substr(target, text.find("</geometry>", target) - target);
        EXPECT_NE(g.find("<float_array id=\"s-Normal0-array\" count=\"9\">\n0.000000 -1.000000 0.000000"),
                  std::string::npos)
            << g;
        EXPECT_NE(g.find("<float_array id=\"s-UV0-array\" count=\"6\">"), std::string::npos) << g;
        EXPECT_NE(g.find("<input semantic=\"NORMAL\" source=\"#s-Normal0\"/>"), std::string::npos) << g;
        EXPECT_NE(g.find("<input semantic=\"TEXCOORD\" offset=\"1\" set=\"0\" source=\"#s-UV0\"/>"), std::string::npos)
            << g;
        EXPECT_NE(g.find(triangulate ? "<triangles count=\"1\">" : "<polylist count=\"1\">"), std::string::npos) << g;
        EXPECT_NE(g.find("<p> 0 0 1 1 2 2</p>"), std::string::npos) << g;
        // The base keeps its own normals.
        EXPECT_NE(text.find("<float_array id=\"box-Normal0-array\" count=\"9\">\n0.000000 0.000000 1.000000"),
                  std::string::npos);
        std::remove(path.c_str());
    }
}

// Morph targets are geometries named after their shapes: a shape name met
// again on another mesh, or naming a node, is made unique first. A shape of
// another point count still gives its target, the mesh's own points
// standing in for those it lacks. Every morph reads back with its own
// shape's points.
TEST(ColladaWriter, MorphTargetsAreNamedAfterTheirShapes) {
    const std::string path = Temp("collada_morph_names.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "morphed");
    struct Case {
        const char *node, *shape;
        int points;  // the shape's control points (the mesh has 3)
        const char* target;
    };
    const Case cases[] = {
        {"box", "smile", 3, "smile-lib"},
        {"cone", "smile", 3, "smile_ncl1_1-lib"},  // another mesh's shape of that name
        {"disc", "box", 3, "box_ncl1_1-lib"},      // a node's name
        {"few", "short", 2, "short-lib"},
        {"many", "long", 5, "long-lib"},
    };
    for (const Case& c : cases) {
        FbxMesh* mesh = AddTriangleNode(scene, c.node);
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "");
        mesh->AddDeformer(blend);
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "");
        FbxShape* shape = FbxShape::Create(scene, c.shape);
        shape->InitControlPoints(c.points);
        for (int i = 0; i < c.points; i++) shape->SetControlPointAt(FbxVector4(i, 10.0 + (double)(&c - cases), 0), i);
        channel->AddTargetShape(shape);
        blend->AddBlendShapeChannel(channel);
    }
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::string text = FileText(path);
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_NE(text.find("<geometry id=\"" + std::string(c.target) + "\""), std::string::npos) << text;
        FbxNode* node = Find(back, c.node);
        ASSERT_NE(node, nullptr);
        auto* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        auto* blend = FbxCast<FbxBlendShape>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
        ASSERT_NE(blend, nullptr);
        ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
        FbxShape* shape = blend->GetBlendShapeChannel(0)->GetTargetShape(0);
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->GetControlPointsCount(), 3);
        for (int i = 0; i < 3; i++) {
            const FbxVector4 expected =
                i < c.points ? FbxVector4(i, 10.0 + (double)(&c - cases), 0) : mesh->GetControlPointAt(i);
            for (int a = 0; a < 3; a++) EXPECT_NEAR(shape->GetControlPointAt(i)[a], expected[a], 1e-5) << i;
        }
    }
    std::remove(path.c_str());
}

// An element Collada cannot index by polygon vertex is warned about at
// each polygon vertex it is written for.
TEST(ColladaWriter, UnsupportedMappingWarnedPerPolygonVertex) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "warned");
    FbxLayerElementNormal* n = AddTriangleNode(scene, "box")->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByPolygon);
    n->GetDirectArray().Add(FbxVector4(0, 0, 1));
    std::vector<std::string> messages;
    const std::string path = Temp("collada_warned_vertices.dae");
    WriteScene(m.m, scene, path, nullptr, &messages);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Warning: layer element type not supported for normals: 3"),
              3);
    std::remove(path.c_str());
}

// Blend-shape channel weights keyed in the exported stack go out as
// animations of the morph controller's weights and come back as the
// channels' percentages.
TEST(ColladaWriter, MorphWeightAnimationRoundTrip) {
    const std::string path = Temp("collada_morph_weights.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "morphed");
    FbxMesh* mesh = AddTriangleNode(scene, "box");
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "");
    mesh->AddDeformer(blend);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    for (int j = 0; j < 2; j++) {
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, ("c" + std::to_string(j)).c_str());
        FbxShape* shape = FbxShape::Create(scene, ("s" + std::to_string(j)).c_str());
        shape->InitControlPoints(3);
        for (int i = 0; i < 3; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i) + FbxVector4(0, 0, j + 1), i);
        channel->AddTargetShape(shape);
        blend->AddBlendShapeChannel(channel);
    }
    FbxAnimCurveNode* cn = blend->GetBlendShapeChannel(1)->DeformPercent.GetCurveNode(layer, true);
    FbxAnimCurve* weight = cn->CreateCurve(cn->GetName(), 0u);
    // Cubic keys with their own slopes, then a linear one.
    const float values[3] = {0.0f, 80.0f, 50.0f}, slopes[3] = {30.0f, -20.0f, 0.0f};
    weight->KeyModifyBegin();
    for (int k = 0; k < 3; k++) {
        FbxTime time;
        time.SetSecondDouble(k);
        weight->KeySet(weight->KeyAdd(time), time, values[k],
                       k < 2 ? FbxAnimCurveDef::eInterpolationCubic : FbxAnimCurveDef::eInterpolationLinear,
                       FbxAnimCurveDef::eTangentUser, slopes[k], k < 2 ? slopes[k + 1] : 0.0f);
    }
    weight->KeyModifyEnd();
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::string text = FileText(path);
    // Tangents are (time, value) control points: Blender's importer reads
    // no other form.
    EXPECT_NE(text.find("<accessor source=\"#box-lib-morph-weights-animation-intanWeight_0_1-array\" count=\"3\" "
                        "stride=\"2\"><param name=\"X\" type=\"float\"/><param name=\"Y\""),
              std::string::npos)
        << text;
    // The weight is entry 1 of the weights source, addressed through the
    // morph controller: a target other readers resolve.
    EXPECT_NE(text.find("target=\"box-lib-morph/box-lib-morph-weights(1)\""), std::string::npos);
    EXPECT_NE(text.find("id=\"box-lib-morph-weights-animation-outputWeight_0_1\""), std::string::npos);
    EXPECT_EQ(text.find("Weight_0_0"), std::string::npos);  // an unkeyed channel has no animation
    // The targets are geometry ids, which Blender's importer looks up only
    // in an IDREF array.
    EXPECT_NE(text.find("<IDREF_array id=\"box-lib-morph-targets-array\" count=\"2\">"), std::string::npos);

    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxMesh* read = FbxCast<FbxMesh>(Find(back, "box")->GetNodeAttribute());
    ASSERT_NE(read, nullptr);
    auto* read_blend = FbxCast<FbxBlendShape>(read->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_NE(read_blend, nullptr);
    ASSERT_EQ(read_blend->GetBlendShapeChannelCount(), 2);
    FbxAnimCurveNode* read_cn =
        read_blend->GetBlendShapeChannel(1)->DeformPercent.GetCurveNode(back->GetCurrentAnimationStack()->GetLayer(0));
    ASSERT_NE(read_cn, nullptr);
    ASSERT_NE(read_cn->GetCurve(0), nullptr);
    FbxAnimCurve* read_weight = read_cn->GetCurve(0);
    ASSERT_EQ(read_weight->KeyGetCount(), 3);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(read_weight->KeyGetValue(k), values[k], 1e-3) << k;
    EXPECT_EQ(read_weight->KeyGetInterpolation(0), FbxAnimCurveDef::eInterpolationCubic);
    EXPECT_NEAR(read_weight->KeyGetRightDerivative(0), 30.0, 1e-2);
    EXPECT_NEAR(read_weight->KeyGetLeftDerivative(1), -20.0, 1e-2);
    EXPECT_NEAR(read_weight->KeyGetRightDerivative(1), -20.0, 1e-2);
    EXPECT_EQ(read_weight->KeyGetInterpolation(2), FbxAnimCurveDef::eInterpolationLinear);
    EXPECT_EQ(
        read_blend->GetBlendShapeChannel(0)->DeformPercent.GetCurveNode(back->GetCurrentAnimationStack()->GetLayer(0)),
        nullptr);
    std::remove(path.c_str());
}

// A mesh's blend shapes go out as one morph controller, channel after
// channel; each channel's keyed weight comes back on the channel of its
// target.
TEST(ColladaWriter, WeightsOfSeveralBlendShapesComeBack) {
    const std::string path = Temp("collada_two_blend_shapes.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "morphed");
    FbxMesh* mesh = AddTriangleNode(scene, "box");
    FbxAnimLayer* layer = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "Take"), "Base");
    for (int b = 0; b < 2; b++) {
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "");
        mesh->AddDeformer(blend);
        for (int j = 0; j < 2; j++) {
            const std::string name = "s" + std::to_string(b) + std::to_string(j);
            FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "");
            FbxShape* shape = FbxShape::Create(scene, name.c_str());
            shape->InitControlPoints(3);
            for (int i = 0; i < 3; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i) + FbxVector4(0, 0, 1), i);
            channel->AddTargetShape(shape);
            blend->AddBlendShapeChannel(channel);
            if (j != b) continue;  // the first channel of the first, the second of the second
            FbxAnimCurveNode* cn = channel->DeformPercent.GetCurveNode(layer, true);
            FbxAnimCurve* weight = cn->CreateCurve(cn->GetName(), 0u);
            for (int k = 0; k < 2; k++) {
                FbxTime time;
                time.SetSecondDouble(k);
                weight->KeySet(weight->KeyAdd(time), time, (float)(10 * (b + 1) * k),
                               FbxAnimCurveDef::eInterpolationLinear);
            }
        }
    }
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxGeometry* read = FbxCast<FbxGeometry>(Find(back, "box")->GetNodeAttribute());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    auto* blend = FbxCast<FbxBlendShape>(read->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_EQ(blend->GetBlendShapeChannelCount(), 4);
    FbxAnimLayer* read_layer = back->GetCurrentAnimationStack()->GetLayer(0);
    const double last[4] = {10, 0, 0, 20};  // the last key of each channel, 0 for none
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(c);
        EXPECT_EQ(std::string(channel->GetTargetShape(0)->GetName()).substr(0, 3),
                  "s" + std::to_string(c / 2) + std::to_string(c % 2));
        FbxAnimCurveNode* cn = channel->DeformPercent.GetCurveNode(read_layer);
        if (last[c] == 0) {
            EXPECT_EQ(cn, nullptr);
            continue;
        }
        ASSERT_NE(cn, nullptr);
        ASSERT_NE(cn->GetCurve(0), nullptr);
        ASSERT_EQ(cn->GetCurve(0)->KeyGetCount(), 2);
        EXPECT_NEAR(cn->GetCurve(0)->KeyGetValue(1), last[c], 1e-3);
    }
    std::remove(path.c_str());
}

// Transform channels written one by one keep their keys' interpolation and
// slopes; linear channels carry no tangents.
TEST(ColladaWriter, TransformChannelsKeepInterpolationAndSlopes) {
    const std::string path = Temp("collada_slopes.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "slopes");
    FbxNode* node = AddTriangleNode(scene, "box")->GetNode(0);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    auto curve_of = [&](FbxPropertyDouble3& p, unsigned channel) {
        FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
        FbxAnimCurve* c = cn->GetCurve(channel);
        return c ? c : cn->CreateCurve(cn->GetName(), channel);
    };
    FbxAnimCurve* y = curve_of(node->LclTranslation, 1);
    const double times[3] = {0.0, 1.0, 3.0};
    const float values[3] = {0.0f, 2.0f, 1.0f}, slopes[3] = {4.0f, -1.0f, 0.0f};
    y->KeyModifyBegin();
    for (int k = 0; k < 3; k++) {
        FbxTime t;
        t.SetSecondDouble(times[k]);
        const int i = y->KeyAdd(t);
        y->KeySet(i, t, values[k],
                  k == 2 ? FbxAnimCurveDef::eInterpolationConstant : FbxAnimCurveDef::eInterpolationCubic,
                  FbxAnimCurveDef::eTangentUser, slopes[k], k + 1 < 3 ? slopes[k + 1] : 0.0f);
    }
    y->KeyModifyEnd();
    FbxAnimCurve* rz = curve_of(node->LclRotation, 2);
    for (double t : {0.0, 2.0}) {
        FbxTime time;
        time.SetSecondDouble(t);
        rz->KeySet(rz->KeyAdd(time), time, (float)(45 * t), FbxAnimCurveDef::eInterpolationLinear);
    }
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", false);
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
    const std::string text = FileText(path);
    EXPECT_NE(text.find("<channel source=\"#box-translate.Y\" target=\"box/translate.Y\"/>"), std::string::npos);
    EXPECT_NE(text.find("id=\"box-translate.Y-intan\""), std::string::npos);
    // Key times and values are named: Blender's importer drops a channel
    // whose input is not "TIME" and cannot place an unnamed output.
    for (const char* accessor : {"box-translate.Y-input-array\" count=\"3\" stride=\"1\"><param name=\"TIME\"",
                                 "box-translate.Y-output-array\" count=\"3\" stride=\"1\"><param name=\"Y\"",
                                 "box-translate.Y-intan-array\" count=\"3\" stride=\"2\"><param name=\"X\" "
                                 "type=\"float\"/><param name=\"Y\"",
                                 "box-rotateZ.ANGLE-output-array\" count=\"2\" stride=\"1\"><param name=\"ANGLE\""})
        EXPECT_NE(text.find(std::string("<accessor source=\"#") + accessor), std::string::npos) << accessor;
    EXPECT_NE(text.find("target=\"box/rotateZ.ANGLE\""), std::string::npos);
    EXPECT_EQ(text.find("box-rotateZ.ANGLE-intan"), std::string::npos);

    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* box = Find(back, "box");
    ASSERT_NE(box, nullptr);
    FbxAnimLayer* read_layer = back->GetCurrentAnimationStack()->GetLayer(0);
    FbxAnimCurve* ry = box->LclTranslation.GetCurveNode(read_layer)->GetCurve(1);
    ASSERT_NE(ry, nullptr);
    ASSERT_EQ(ry->KeyGetCount(), 3);
    EXPECT_EQ(ry->KeyGetInterpolation(0), FbxAnimCurveDef::eInterpolationCubic);
    EXPECT_EQ(ry->KeyGetInterpolation(2), FbxAnimCurveDef::eInterpolationConstant);
    EXPECT_NEAR(ry->KeyGetRightDerivative(0), 4.0, 1e-3);
    EXPECT_NEAR(ry->KeyGetLeftDerivative(1), -1.0, 1e-3);
    EXPECT_NEAR(ry->KeyGetRightDerivative(1), -1.0, 1e-3);
    FbxAnimCurve* read_rz = box->LclRotation.GetCurveNode(read_layer)->GetCurve(2);
    ASSERT_NE(read_rz, nullptr);
    EXPECT_EQ(read_rz->KeyGetInterpolation(0), FbxAnimCurveDef::eInterpolationLinear);
    EXPECT_FLOAT_EQ(read_rz->KeyGetValue(1), 90.0f);
    std::remove(path.c_str());
}

// The frame rate option is a number of frames a second, fractions
// included: matrix keys are sampled at its step, the last key kept.
TEST(ColladaWriter, FrameRateOptionSetsTheSamplingStep) {
    const std::string path = Temp("collada_frame_rate.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "sampled");
    FbxNode* node = AddTriangleNode(scene, "box")->GetNode(0);
    FbxAnimLayer* layer = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "Take"), "Base");
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* x = cn->CreateCurve(cn->GetName(), 0u);
    for (double t : {0.0, 1.0}) {
        FbxTime time;
        time.SetSecondDouble(t);
        x->KeySet(x->KeyAdd(time), time, (float)t, FbxAnimCurveDef::eInterpolationLinear);
    }
    const struct {
        double rate;
        const char* times;
    } cases[] = {{2.5, "0.000000 0.400000 0.800000 1.000000"}, {2.0, "0.000000 0.500000 1.000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        FbxIOSettings settings;
        settings.SetDoubleProp("Export|AdvOptGrp|Collada|FrameRate", c.rate);
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
        const std::string text = FileText(path);
        const size_t at = text.find("-Matrix-animation-input-array");
        ASSERT_NE(at, std::string::npos);
        const size_t open = text.find('>', at) + 1;
        std::string times = text.substr(open, text.find('<', open) - open);
        for (char& ch : times)
            if (ch == '\n') ch = ' ';
        times.erase(0, times.find_first_not_of(' '));
        times.erase(times.find_last_not_of(' ') + 1);
        EXPECT_EQ(times, c.times);
    }
    std::remove(path.c_str());
}

// A single matrix, and its channel's samples, are the node's local
// transform as the scene evaluates it: a node that ignores its parent's
// scaling keeps its global transform once read back, animated or not. The
// sources carry the node's name, and the channel aims at the node's id.
TEST(ColladaWriter, SampledMatricesKeepTheGlobalTransform) {
    const std::string path = Temp("collada_sampled_matrices.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "sampled");
    FbxNode* parent = FbxNode::Create(scene, "base");
    scene->GetRootNode()->AddChild(parent);
    parent->LclScaling.Set(FbxDouble3(2, 2, 2));
    FbxNode* node = AddTriangleNode(scene, "mover")->GetNode(0);
    scene->GetRootNode()->RemoveChild(node);
    parent->AddChild(node);
    node->SetTransformationInheritType(FbxTransform::eInheritRrs);
    FbxProperty::Create(node, FbxStringDT(), "COLLADA_ID").Set(FbxString("abc"));
    FbxNode* still = FbxNode::Create(scene, "still");
    parent->AddChild(still);
    still->SetTransformationInheritType(FbxTransform::eInheritRrs);
    still->LclTranslation.Set(FbxDouble3(1, 2, 3));
    still->LclRotation.Set(FbxDouble3(0, 30, 0));
    FbxAnimLayer* layer = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "Take"), "Base");
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* x = cn->CreateCurve(cn->GetName(), 0u);
    for (double t : {0.0, 1.0}) {
        FbxTime time;
        time.SetSecondDouble(t);
        x->KeySet(x->KeyAdd(time), time, (float)(3 * t), FbxAnimCurveDef::eInterpolationLinear);
    }
    FbxTime half;
    half.SetSecondDouble(0.5);
    const FbxAMatrix expected = node->EvaluateGlobalTransform(half), expected_still = still->EvaluateGlobalTransform();
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::string text = FileText(path);
    EXPECT_NE(text.find("id=\"mover-Matrix-animation-input\""), std::string::npos) << text;
    EXPECT_NE(text.find("<source id=\"mover-Interpolations\">"), std::string::npos) << text;
    EXPECT_NE(text.find("target=\"abc/matrix\""), std::string::npos) << text;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* read = Find(back, "mover");
    ASSERT_NE(read, nullptr);
    ASSERT_NE(Find(back, "still"), nullptr);
    const FbxAMatrix got = read->EvaluateGlobalTransform(half),
                     got_still = Find(back, "still")->EvaluateGlobalTransform();
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(got.Get(r, c), expected.Get(r, c), 1e-4) << r << c;
            EXPECT_NEAR(got_still.Get(r, c), expected_still.Get(r, c), 1e-4) << r << c;
        }
    std::remove(path.c_str());
}

// An object counts as animated when one of its animatable properties has a
// keyed curve in its first curve node, in whatever stack or layer; an
// empty curve does not count.
TEST(ColladaWriter, ObjectsAnimatedInAnyStack) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    FbxCamera* camera = FbxCamera::Create(scene, "cam");
    node->SetNodeAttribute(camera);
    FbxAnimLayer* first = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "A"), "a");
    FbxAnimLayer* second = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "B"), "b");
    EXPECT_FALSE(FbxWriterCollada::IsObjectAnimated(nullptr));
    EXPECT_FALSE(FbxWriterCollada::IsObjectAnimated(node));
    FbxAnimCurveNode* translation = node->LclTranslation.GetCurveNode(second, true);
    ASSERT_NE(translation, nullptr);
    FbxAnimCurve* move = translation->CreateCurve(translation->GetName(), 0u);
    EXPECT_FALSE(FbxWriterCollada::IsObjectAnimated(node));  // a curve without keys
    move->KeyAdd(FbxTime(0));
    EXPECT_TRUE(FbxWriterCollada::IsObjectAnimated(node));  // keyed in a stack that is not the first
    EXPECT_FALSE(FbxWriterCollada::IsObjectAnimated(camera));
    FbxAnimCurveNode* focal = camera->FindProperty("FocalLength").GetCurveNode(first, true);
    ASSERT_NE(focal, nullptr);
    focal->CreateCurve(focal->GetName(), 0u)->KeyAdd(FbxTime(0));
    EXPECT_TRUE(FbxWriterCollada::IsObjectAnimated(camera));
}

namespace {
// A written document, parsed, and one of its libraries.
struct Document {
    xmlDoc* doc;
    explicit Document(const std::string& path) : doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET)) {}
    ~Document() { xmlFreeDoc(doc); }
    xmlNode* Library(const char* name) const {
        return doc ? ColladaFindChildElement(xmlDocGetRootElement(doc), name) : nullptr;
    }
};

// The ids of a library's elements, in document order.
std::vector<std::string> LibraryIds(const std::string& path, const char* library, const char* element) {
    std::vector<std::string> out;
    const Document document(path);
    xmlNode* lib = document.Library(library);
    for (xmlNode* e = ColladaFindChildElement(lib, element); e; e = ColladaFindChildElement(lib, element, e))
        out.push_back(ColladaGetAttribute(e, "id").Std());
    return out;
}

// A primitive of the first geometry: its tag, material and count, and the
// texts of its <vcount> and <p> ("<none>" for a child it lacks).
struct Primitive {
    std::string tag, material, count, vcount, p;
};
std::vector<Primitive> Primitives(const std::string& path) {
    std::vector<Primitive> out;
    const Document document(path);
    xmlNode* mesh =
        ColladaFindChildElement(ColladaFindChildElement(document.Library("library_geometries"), "geometry"), "mesh");
    auto text = [](xmlNode* e) {
        xmlChar* t = e ? xmlNodeGetContent(e) : nullptr;
        const std::string s = t ? (const char*)t : "<none>";
        xmlFree(t);
        return s;
    };
    for (xmlNode* e = mesh ? mesh->children : nullptr; e; e = e->next) {
        const std::string tag = e->type == XML_ELEMENT_NODE ? (const char*)e->name : "";
        if (tag != "triangles" && tag != "polylist") continue;
        out.push_back({tag, ColladaGetAttribute(e, "material").Std(), ColladaGetAttribute(e, "count").Std(),
                       text(ColladaFindChildElement(e, "vcount")), text(ColladaFindChildElement(e, "p"))});
    }
    return out;
}
}  // namespace

// Nodes that share a camera or a light each get an element of their own:
// under the attribute's name when it has one, else under the node's.
TEST(ColladaWriter, EveryNodeWritesItsCameraAndLightElement) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "shared");
    FbxCamera* eye = FbxCamera::Create(scene, "Eye");
    FbxCamera* unnamed = FbxCamera::Create(scene, "");
    FbxLight* sun = FbxLight::Create(scene, "Sun");
    const std::pair<const char*, FbxNodeAttribute*> nodes[] = {{"CamA", eye},     {"CamB", eye},  {"CamC", unnamed},
                                                               {"CamD", unnamed}, {"LampA", sun}, {"LampB", sun}};
    for (const auto& [name, attribute] : nodes) {
        FbxNode* node = FbxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(attribute);
    }
    const std::string path = Temp("collada_shared_attributes.dae");
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    EXPECT_EQ(LibraryIds(path, "library_cameras", "camera"),
              (std::vector<std::string>{"Eye", "Eye", "CamC-camera", "CamD-camera"}));
    EXPECT_EQ(LibraryIds(path, "library_lights", "light"), (std::vector<std::string>{"Sun", "Sun"}));
    const std::string text = FileText(path);
    EXPECT_EQ(CountOf(text, "<instance_camera url=\"#Eye\"/>"), 2);
    EXPECT_EQ(CountOf(text, "<instance_light url=\"#Sun\"/>"), 2);

    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    for (const auto& [name, attribute] : nodes) {
        FbxNode* node = Find(back, name);
        ASSERT_NE(node, nullptr) << name;
        ASSERT_NE(node->GetNodeAttribute(), nullptr) << name;
        EXPECT_EQ(node->GetNodeAttribute()->GetAttributeType(), attribute->GetAttributeType()) << name;
    }
}

// A material of the node that no polygon uses still gets its primitive, of
// count 0 with nothing in it, in its place among the node's materials; read
// back, the node keeps the material.
TEST(ColladaWriter, AMaterialWithoutPolygonsWritesAnEmptyPrimitive) {
    const struct {
        bool triangulate;
        // tag, material, count, vcount, p ("<none>": no such child; "*": the
        // triangulator's, not compared)
        std::vector<Primitive> primitives;
    } cases[] = {
        {true,
         {{"triangles", "Red", "6", "<none>", "*"},
          {"triangles", "Blue", "6", "<none>", "*"},
          {"triangles", "Unused", "0", "<none>", ""}}},
        {false,
         {{"polylist", "Red", "3", "4 4 4 ", " 0 2 3 1 4 5 7 6 0 1 5 4"},
          {"polylist", "Blue", "3", "4 4 4 ", " 1 3 7 5 3 2 6 7 2 0 4 6"},
          {"polylist", "Unused", "0", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triangulate ? "triangulated" : "as they are");
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "unused");
        FbxNode* box = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(box);
        AddTwoMaterialCube(scene, box);
        box->AddMaterial(FbxSurfaceLambert::Create(scene, "Unused"));
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Collada|Triangulate", c.triangulate);
        const std::string path = Temp("collada_unused_material.dae");
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
        const std::vector<Primitive> written = Primitives(path);
        ASSERT_EQ(written.size(), c.primitives.size());
        for (size_t i = 0; i < written.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(written[i].tag, c.primitives[i].tag);
            EXPECT_EQ(written[i].material, c.primitives[i].material);
            EXPECT_EQ(written[i].count, c.primitives[i].count);
            EXPECT_EQ(written[i].vcount, c.primitives[i].vcount);
            if (c.primitives[i].p != "*") {
                EXPECT_EQ(written[i].p, c.primitives[i].p);
            }
        }
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* node = Find(back, "Box");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->GetMaterialCount(), 3);
        EXPECT_STREQ(node->GetMaterial(2)->GetName(), "Unused");
        EXPECT_EQ(node->GetMesh()->GetPolygonCount(), c.triangulate ? 12 : 6);
    }
}

// A diffuse texture that ignores the model's materials ("UseMaterial" off)
// gets a material of its own with a primitive and a binding on the node, so
// that importers (the reader here, assimp and Blender) show it on the
// polygons; the polygons are written once.
TEST(ColladaWriter, ADefaultMaterialTextureGetsItsPrimitiveAndBinding) {
    const std::string path = Temp("collada_default_material_texture.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "textured");
    FbxMesh* mesh = AddTriangleNode(scene, "plane");
    FbxLayerElementUV* uv = mesh->CreateElementUV("map");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 3; i++) uv->GetDirectArray().Add(FbxVector2(i == 1, i == 2));
    AddLayerTexture(mesh, FbxLayerElement::eTextureDiffuse, false);
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::vector<Primitive> written = Primitives(path);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].material, "bricks-diffuse-Material");
    EXPECT_EQ(written[0].count, "1");
    const std::string text = FileText(path);
    EXPECT_EQ(CountOf(text,
                      "<instance_material symbol=\"bricks-diffuse-Material\" "
                      "target=\"#bricks-diffuse-Material\"/>"),
              1)
        << text;
    EXPECT_NE(text.find("<material id=\"bricks-diffuse-Material\""), std::string::npos);

    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* plane = Find(back, "plane");
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(plane->GetMaterialCount(), 1);
    EXPECT_STREQ(plane->GetMaterial(0)->GetName(), "bricks-diffuse-Material");
    auto* texture = FbxCast<FbxFileTexture>(plane->GetMaterial(0)->FindProperty("DiffuseColor").GetSrcObject(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetFileName(), "/textures/bricks.png");
    EXPECT_EQ(plane->GetMesh()->GetPolygonCount(), 1);
    std::remove(path.c_str());
}

// With several materials the texture's own primitive takes the polygons of
// the first material, as that material's primitive does.
TEST(ColladaWriter, ADefaultMaterialTextureTakesTheFirstMaterialsPolygons) {
    const std::string path = Temp("collada_default_material_texture_two.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "textured");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    FbxMesh* mesh = AddTwoMaterialCube(scene, box);
    AddLayerTexture(mesh, FbxLayerElement::eTextureDiffuse, false);
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Collada|Triangulate", false);
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
    const std::vector<Primitive> written = Primitives(path);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].material, "bricks-diffuse-Material");
    EXPECT_EQ(written[0].count, "3");
    EXPECT_EQ(written[0].p, " 0 2 3 1 4 5 7 6 0 1 5 4");
    EXPECT_EQ(written[1].material, "Red");
    EXPECT_EQ(written[1].p, written[0].p);
    EXPECT_EQ(written[2].material, "Blue");
    EXPECT_EQ(written[2].count, "3");
    std::remove(path.c_str());
}

// Phong and Lambert effects always say how transparent they are, clear
// materials included.
TEST(ColladaWriter, ShadingClassesAlwaysWriteTransparency) {
    const struct {
        double factor;
        FbxDouble3 colour;
        const char* transparent;
        const char* transparency;
    } cases[] = {
        {0.0, FbxDouble3(0, 0, 0), "0.000000 0.000000 0.000000 1.000000", "0.000000"},
        {0.0, FbxDouble3(1, 1, 1), "1.000000 1.000000 1.000000 1.000000", "0.000000"},
        {0.5, FbxDouble3(0, 0, 0), "0.000000 0.000000 0.000000 1.000000", "0.500000"},
        {0.5, FbxDouble3(1, 0.5, 0), "1.000000 0.500000 0.000000 1.000000", "0.500000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparency + std::string(" ") + c.transparent);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "clear");
        FbxNode* box = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(box);
        AddTwoMaterialCube(scene, box);
        for (int i = 0; i < 2; i++) {
            auto* lambert = FbxCast<FbxSurfaceLambert>(box->GetSrcObject<FbxSurfaceMaterial>(i));
            lambert->TransparencyFactor.Set(c.factor);
            lambert->TransparentColor.Set(c.colour);
        }
        const std::string path = Temp("collada_transparency.dae");
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
        const std::string text = FileText(path);
        for (const char* name : {"Red", "Blue"}) {
            SCOPED_TRACE(name);
            const size_t at = text.find("<effect id=\"" + std::string(name) + "-fx\"");
            ASSERT_NE(at, std::string::npos);
            const std::string effect = text.substr(at, text.find("</effect>", at) - at);
            EXPECT_NE(effect.find("<transparent opaque=\"RGB_ZERO\"><color sid=\"transparent\">" +
                                  std::string(c.transparent) + "</color></transparent>"),
                      std::string::npos)
                << effect;
            EXPECT_NE(effect.find("<transparency><float sid=\"transparency\">" + std::string(c.transparency) +
                                  "</float></transparency>"),
                      std::string::npos)
                << effect;
        }
        std::remove(path.c_str());
    }
}

namespace {
// A "Take" stack with its "Base" layer, the one the writer exports.
FbxAnimLayer* AddTakeLayer(FbxScene* scene) {
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
    stack->Add(layer);
    return layer;
}

// Linear keys (seconds, value) on one channel of a property in the layer.
void KeyLinear(FbxProperty p, FbxAnimLayer* layer, unsigned channel,
               const std::vector<std::pair<double, float>>& keys) {
    FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
    ASSERT_NE(cn, nullptr);
    FbxAnimCurve* c = cn->GetCurve(channel);
    if (!c) c = cn->CreateCurve(cn->GetName(), channel);
    ASSERT_NE(c, nullptr);
    c->KeyModifyBegin();
    for (auto [t, v] : keys) {
        FbxTime time;
        time.SetSecondDouble(t);
        c->KeySet(c->KeyAdd(time), time, v, FbxAnimCurveDef::eInterpolationLinear);
    }
    c->KeyModifyEnd();
}
}  // namespace

// Visibility, light and camera curves go out when they have more than one
// key, under ids made of the node's name, the target and the component; the
// root node's own animation is written too.
TEST(ColladaWriter, AttributeCurvesNeedTwoKeysAndNameTheirSources) {
    const std::string path = Temp("collada_attribute_curves.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "curves");
    FbxAnimLayer* layer = AddTakeLayer(scene);
    FbxNode* lamp = FbxNode::Create(scene, "Lamp");
    scene->GetRootNode()->AddChild(lamp);
    FbxLight* light = FbxLight::Create(scene, "Sun");
    lamp->SetNodeAttribute(light);
    auto key = [&](FbxProperty p, unsigned channel, std::vector<std::pair<double, float>> keys) {
        KeyLinear(p, layer, channel, keys);
    };
    key(light->Intensity, 0u, {{0, 50}, {1, 100}});
    key(light->OuterAngle, 0u, {{0, 30}});  // one key: not written
    key(lamp->Visibility, 0u, {{0, 1}, {1, 0}});
    key(scene->GetRootNode()->LclTranslation, 0u, {{0, 0}, {1, 2}});
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::string text = FileText(path);
    EXPECT_NE(text.find("id=\"Lamp-lib-intensity-animation-input\""), std::string::npos) << text;
    EXPECT_NE(text.find("target=\"Sun/intensity\""), std::string::npos);
    EXPECT_EQ(text.find("-angle-animation"), std::string::npos);
    EXPECT_NE(text.find("id=\"Lamp-visibility-animation-input\""), std::string::npos);
    EXPECT_NE(text.find("target=\"Lamp/visibility\""), std::string::npos);
    EXPECT_NE(text.find("<animation id=\"RootNode-anim\""), std::string::npos);
    // Intensities as fractions.
    EXPECT_NE(text.find("0.500000 1.000000"), std::string::npos);
    std::remove(path.c_str());
}

// A node whose name Collada cannot hold as it is: its animation element
// carries the name the node element is written with, and the animation's
// sources and channels are named after it.
TEST(ColladaWriter, AnimationsOfARenamedNodeCarryItsWrittenName) {
    const std::string path = Temp("collada_renamed_animation.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "renamed");
    FbxAnimLayer* layer = AddTakeLayer(scene);
    FbxNode* lamp = FbxNode::Create(scene, "Desk Lamp");
    scene->GetRootNode()->AddChild(lamp);
    lamp->SetNodeAttribute(FbxLight::Create(scene, "Sun"));
    KeyLinear(lamp->Visibility, layer, 0u, {{0, 1}, {1, 0}});
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::string text = FileText(path);
    const std::string name = "DeskFBXASC032Lamp";
    EXPECT_NE(text.find("<node name=\"" + name + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("<animation id=\"" + name + "-anim\" name=\"" + name + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("id=\"" + name + "-visibility-animation-input\""), std::string::npos);
    EXPECT_NE(text.find("target=\"" + name + "/visibility\""), std::string::npos);
    EXPECT_EQ(text.find("Desk Lamp"), std::string::npos);
    std::remove(path.c_str());
}

// A skinned mesh's instance names the top joint of every chain its links
// hang from, once each: Blender finds the skin's joints from there.
TEST(ColladaWriter, SkinInstancesNameTheirSkeletonRoots) {
    const std::string path = Temp("collada_skin_skeletons.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "skinned");
    FbxMesh* mesh = AddTriangleNode(scene, "body");
    auto joint = [&](FbxNode* parent, const char* name) {
        FbxNode* node = FbxNode::Create(scene, name);
        node->SetNodeAttribute(FbxSkeleton::Create(scene, ""));
        parent->AddChild(node);
        return node;
    };
    FbxNode* group = FbxNode::Create(scene, "rig");
    scene->GetRootNode()->AddChild(group);
    FbxNode* hip = joint(group, "hip");
    FbxNode* knee = joint(joint(hip, "thigh"), "knee");
    FbxNode* thigh = hip->GetChild(0);
    FbxNode* tail = joint(scene->GetRootNode(), "tail");
    FbxSkin* skin = FbxSkin::Create(scene, "");
    mesh->AddDeformer(skin);
    for (FbxNode* link : {knee, thigh, tail}) {
        FbxCluster* cluster = FbxCluster::Create(scene, "");
        cluster->SetLink(link);
        cluster->AddControlPointIndex(0, 1.0);
        skin->AddCluster(cluster);
    }
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::string text = FileText(path);
    const size_t at = text.find("<instance_controller url=\"#bodyController\">");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string instance = text.substr(at, text.find("</instance_controller>", at) - at);
    EXPECT_EQ(CountOf(instance, "<skeleton>"), 2) << instance;
    EXPECT_LT(instance.find("<skeleton>#hip</skeleton>"), instance.find("<skeleton>#tail</skeleton>")) << instance;
    EXPECT_NE(instance.find("<skeleton>#tail</skeleton>"), std::string::npos) << instance;
    std::remove(path.c_str());
}

// The skin controller: a link mode Collada cannot hold is named once, a
// point listed twice by a cluster is one influence (its first weight), and
// weights go out in single precision.
TEST(ColladaWriter, SkinInfluencesAndLinkModes) {
    const std::string path = Temp("collada_skin_influences.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "skinned");
    FbxMesh* mesh = AddTriangleNode(scene, "body");
    FbxNode* bone = FbxNode::Create(scene, "bone");
    bone->SetNodeAttribute(FbxSkeleton::Create(scene, ""));
    scene->GetRootNode()->AddChild(bone);
    FbxSkin* skin = FbxSkin::Create(scene, "");
    mesh->AddDeformer(skin);
    FbxCluster* cluster = FbxCluster::Create(scene, "");
    cluster->SetLink(bone);
    cluster->SetLinkMode(FbxCluster::eAdditive);
    cluster->AddControlPointIndex(0, 0.1);
    cluster->AddControlPointIndex(0, 0.9);
    cluster->AddControlPointIndex(2, 1.0);
    skin->AddCluster(cluster);
    std::string error;
    std::vector<std::string> messages;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error, &messages)) << error;
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "Warning: link bone's mode is not supported. It will be treated as mode eTotalOne."),
              1)
        << ::testing::PrintToString(messages);
    const Document document(path);
    xmlNode* skin_element =
        ColladaFindChildElement(ColladaFindChildElement(document.Library("library_controllers"), "controller"), "skin");
    ASSERT_NE(skin_element, nullptr);
    xmlNode* weights = nullptr;
    for (xmlNode* e = ColladaFindChildElement(skin_element, "source"); e;
         e = ColladaFindChildElement(skin_element, "source", e))
        if (ColladaGetAttribute(e, "id").Std() == "bodyController-Weights") weights = e;
    ASSERT_NE(weights, nullptr);
    const ColladaSourceView view = ColladaReadFloatSource(weights);
    ASSERT_EQ(view.count, 3);  // the leading 1, then one weight per influence
    std::istringstream numbers(view.GetPosition());
    double leading = 0, first = 0;
    numbers >> leading >> first;
    EXPECT_EQ(leading, 1.0);
    EXPECT_EQ((float)first, 0.1f);
    xmlNode* vw = ColladaFindChildElement(skin_element, "vertex_weights");
    ASSERT_NE(vw, nullptr);
    EXPECT_EQ(ColladaGetAttribute(vw, "count").Std(), "2");
    EXPECT_EQ(ColladaGetText(ColladaFindChildElement(vw, "vcount")).Std(), "1 1");
    EXPECT_EQ(ColladaGetText(ColladaFindChildElement(vw, "v")).Std(), "0 1 0 2");
    std::remove(path.c_str());
}

// One matrix per node: offsets, pivots, pre- and post-rotations and the
// rotation order of each case are baked into the matrix and its sampled
// animation, so the global transforms read back are the scene's, at rest
// and between keys.
TEST(ColladaWriter, SingleMatrixBakesPivotsIntoTheTransforms) {
    struct Case {
        const char* name;
        FbxVector4 roff, rpiv, pre, post, soff, spiv;
        EFbxRotationOrder order;
    };
    const Case cases[] = {
        {"plain", {}, {}, {}, {}, {}, {}, eEulerXYZ},
        {"pivots", {1, 0, 0}, {0, 2, 0}, {}, {}, {0, 0, 1}, {1, 1, 0}, eEulerXYZ},
        {"pre_post", {}, {}, {30, 0, 10}, {0, 45, 0}, {}, {}, eEulerXYZ},
        {"order_zyx", {}, {3, 0, 0}, {0, 0, 20}, {}, {}, {}, eEulerZYX},
    };
    for (const Case& c : cases) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "baked");
        FbxNode* parent = FbxNode::Create(scene, "Parent");
        FbxNode* child = FbxNode::Create(scene, "Child");
        scene->GetRootNode()->AddChild(parent);
        parent->AddChild(child);
        for (FbxNode* node : {parent, child}) {
            node->SetRotationOffset(FbxNode::eSourcePivot, c.roff);
            node->SetRotationPivot(FbxNode::eSourcePivot, c.rpiv);
            node->SetPreRotation(FbxNode::eSourcePivot, c.pre);
            node->SetPostRotation(FbxNode::eSourcePivot, c.post);
            node->SetScalingOffset(FbxNode::eSourcePivot, c.soff);
            node->SetScalingPivot(FbxNode::eSourcePivot, c.spiv);
            node->SetRotationOrder(FbxNode::eSourcePivot, c.order);
            node->SetRotationActive(true);
            node->UpdatePropertiesFromPivotsAndLimits();
            node->LclTranslation.Set(FbxDouble3(1, 2, 3));
            node->LclRotation.Set(FbxDouble3(10, 20, 30));
            // A parent scaled evenly: the reader keeps a node's local
            // transform, which cannot hold a shear.
            node->LclScaling.Set(node == parent ? FbxDouble3(2, 2, 2) : FbxDouble3(1, 2, 1));
        }
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
        scene->SetCurrentAnimationStack(stack);
        FbxAnimCurveNode* cn = parent->LclRotation.GetCurveNode(layer, true);
        FbxAnimCurve* y = cn->CreateCurve(cn->GetName(), 1u);
        for (auto [t, v] : {std::pair<double, float>{0.0, 20.0f}, {1.0, 80.0f}}) {
            FbxTime time;
            time.SetSecondDouble(t);
            y->KeySet(y->KeyAdd(time), time, v, FbxAnimCurveDef::eInterpolationLinear);
        }
        FbxAnimEvaluator* before = scene->GetAnimationEvaluator();
        FbxTime half;
        half.SetSecondDouble(0.5);
        const FbxAMatrix rest = before->GetNodeGlobalTransform(child),
                         moving = before->GetNodeGlobalTransform(child, half);

        const std::string path = Temp((std::string("collada_baked_") + c.name + ".dae").c_str());
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << c.name << error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << c.name << error;
        FbxNode* read = Find(back, "Child");
        ASSERT_NE(read, nullptr) << c.name;
        FbxAnimEvaluator* after = back->GetAnimationEvaluator();
        const FbxAMatrix rest_back = read->EvaluateGlobalTransform(),
                         moving_back = after->GetNodeGlobalTransform(read, half);
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 4; k++) {
                EXPECT_NEAR(rest_back.mData[r][k], rest.mData[r][k], 1e-3) << c.name << " rest " << r << k;
                EXPECT_NEAR(moving_back.mData[r][k], moving.mData[r][k], 1e-3) << c.name << " half " << r << k;
            }
    }
}

// The writer's switch to "C" numbers is the writing thread's own: a change
// of the process's locale made meanwhile (by another thread) stays.
TEST(ColladaWriter, NumericLocaleSwitchLeavesTheProcessLocale) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::string inside;
    {
        FbxNumericLocaleC guard;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        EXPECT_STREQ(text, "1.5");
        if (!std::setlocale(LC_NUMERIC, "C.utf8")) {
            std::setlocale(LC_NUMERIC, before.c_str());
            GTEST_SKIP() << "no C.utf8 locale";
        }
        inside = std::setlocale(LC_NUMERIC, nullptr);
    }
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), inside);
    std::setlocale(LC_NUMERIC, before.c_str());
}

// A texture element in index mode numbers the scene's textures: they are
// written for the mesh though its own list is empty.
TEST(ColladaWriter, IndexModeTexturesAreTheScenesTextures) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "indexed");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    FbxMesh* mesh = AddTwoMaterialCube(scene, box);
    FbxFileTexture* grain = FbxFileTexture::Create(scene, "grain");
    grain->SetFileName((testing::TempDir() + "grain.png").c_str());
    FbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
    if (!textures) {
        textures = FbxLayerElementTexture::Create(mesh, "");
        mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, textures);
    }
    textures->SetMappingMode(FbxLayerElement::eAllSame);
    textures->SetReferenceMode(FbxLayerElement::eIndex);
    textures->GetIndexArray().Add(0);
    const std::string path = Temp("collada_index_textures.dae");
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::string text = FileText(path);
    EXPECT_NE(text.find("grain.png"), std::string::npos) << text;
    EXPECT_NE(text.find("<texture texture="), std::string::npos) << text;
}

// A matrix as a node's text ends its line; as a float4x4 parameter's value
// it is the 16 numbers alone, a translation in the 4th, 8th and 12th.
TEST(ColladaWriter, MatrixTexts) {
    FbxAMatrix m;
    m.SetT(FbxVector4(2, 3, 4));
    const std::string row =
        "1.000000 0.000000 0.000000 2.000000 0.000000 1.000000 0.000000 3.000000 0.000000 "
        "0.000000 1.000000 4.000000 0.000000 0.000000 0.000000 1.000000";
    EXPECT_EQ(ColladaMatrixToText(m), row + "\n");
    EXPECT_EQ(ColladaMatrixColumnsToText(m), row);
    EXPECT_STREQ(ColladaValueToString(m).Buffer(), row.c_str());
}

// Without the single matrix, an axis's rotate element is written when it
// turns, when its curve has keys, or for any rotation order but XYZ; a
// pre-rotation that only frames the limits is not written.
TEST(ColladaWriter, RotateElementsWhenTheyTurnOrAreAnimated) {
    const struct {
        const char* what;
        FbxDouble3 rotation;
        EFbxRotationOrder order;
        int keyed_axis;  // -1: none
        bool limits_only;
        std::vector<const char*> written, not_written;
    } cases[] = {
        {"still", FbxDouble3(0, 0, 0), eEulerXYZ, -1, false, {}, {"rotateX", "rotateY", "rotateZ"}},
        {"turned about Y", FbxDouble3(0, 30, 0), eEulerXYZ, -1, false, {"rotateY"}, {"rotateX", "rotateZ"}},
        {"keyed about Z", FbxDouble3(0, 0, 0), eEulerXYZ, 2, false, {"rotateZ"}, {"rotateX", "rotateY"}},
        {"another order", FbxDouble3(0, 0, 0), eEulerZYX, -1, false, {"rotateX", "rotateY", "rotateZ"}, {}},
        {"a limits-only pre-rotation", FbxDouble3(0, 0, 0), eEulerXYZ, -1, true, {}, {"jointOrientX"}},
        {"a pre-rotation", FbxDouble3(0, 0, 0), eEulerXYZ, -1, false, {"jointOrientX"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "turned");
        FbxNode* node = FbxNode::Create(scene, "Turned");
        scene->GetRootNode()->AddChild(node);
        node->LclRotation.Set(c.rotation);
        node->SetRotationOrder(FbxNode::eSourcePivot, c.order);
        node->SetPreRotation(FbxNode::eSourcePivot, FbxVector4(10, 0, 0));
        node->RotationSpaceForLimitOnly.Set(c.limits_only);
        if (c.keyed_axis >= 0) {
            FbxAnimStack* stack = FbxAnimStack::Create(scene, "take");
            FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "base");
            FbxAnimCurveNode* cn = node->LclRotation.GetCurveNode(layer, true);
            FbxAnimCurve* curve = cn->CreateCurve(cn->GetName(), (unsigned)c.keyed_axis);
            ASSERT_NE(curve, nullptr);
            curve->KeyModifyBegin();
            for (int k = 0; k < 2; k++)
                curve->KeySet(curve->KeyAdd(FbxTime(k * 46186158000LL)), FbxTime(k * 46186158000LL), 0);
            curve->KeyModifyEnd();
        }
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", false);
        const std::string path = Temp("collada_rotates.dae");
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
        const std::string text = FileText(path);
        for (const char* sid : c.written)
            EXPECT_NE(text.find(std::string("sid=\"") + sid + "\""), std::string::npos) << sid << text;
        for (const char* sid : c.not_written)
            EXPECT_EQ(text.find(std::string("sid=\"") + sid + "\""), std::string::npos) << sid << text;
    }
}

// A single matrix's sampled animation comes first in the node's animation
// and spans the node's animation interval (its visibility's keys too).
TEST(ColladaWriter, MatrixAnimationFirstOverTheNodesInterval) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "spanned");
    FbxNode* node = FbxNode::Create(scene, "Mover");
    scene->GetRootNode()->AddChild(node);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "base");
    auto key = [&](FbxProperty p, double seconds_last) {
        FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
        FbxAnimCurve* c = cn->CreateCurve(cn->GetName(), 0u);
        c->KeyModifyBegin();
        for (double t : {0.0, seconds_last}) {
            FbxTime time;
            time.SetSecondDouble(t);
            c->KeySet(c->KeyAdd(time), time, (float)t, FbxAnimCurveDef::eInterpolationLinear);
        }
        c->KeyModifyEnd();
    };
    key(node->LclTranslation, 1.0);
    key(node->Visibility, 2.0);
    FbxIOSettings settings;
    settings.SetDoubleProp("Export|AdvOptGrp|Collada|FrameRate", 2.0);
    const std::string path = Temp("collada_matrix_span.dae");
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
    const std::string text = FileText(path);
    const size_t matrix = text.find("-Matrix-animation-input-array");
    ASSERT_NE(matrix, std::string::npos) << text;
    const size_t visibility = text.find("visibility");
    ASSERT_NE(visibility, std::string::npos) << text;
    EXPECT_LT(matrix, visibility);
    const size_t open = text.find('>', matrix) + 1;
    std::string times = text.substr(open, text.find('<', open) - open);
    for (char& ch : times)
        if (ch == '\n') ch = ' ';
    times.erase(0, times.find_first_not_of(' '));
    times.erase(times.find_last_not_of(' ') + 1);
    EXPECT_EQ(times, "0.000000 0.500000 1.000000 1.500000 2.000000");
}

// A geometric offset gets a pivot node of its own; the rotation's axis is
// written in single precision (a double-precision axis of 0.9426374914...
// would print 0.942637).
TEST(ColladaWriter, GeometricRotationAxisInSinglePrecision) {
    struct Case {
        FbxVector4 rotation;
        const char* rotate;
    };
    const Case cases[] = {
        {FbxVector4(90, 0, 0), "<rotate>1.000000 0.000000 0.000000 90.000000</rotate>"},
        {FbxVector4(-179, 39, 0), "<rotate>0.942638 "},
    };
    const std::string path = Temp("collada_geometric_rotation.dae");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        AddTriangleNode(scene, "box");
        Find(scene, "box")->SetGeometricRotation(FbxNode::eSourcePivot, c.rotation);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", false);
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
        const std::string text = FileText(path);
        const size_t pivot = text.find("<node id=\"box-Pivot\" name=\"box-Pivot\">");
        ASSERT_NE(pivot, std::string::npos) << text;
        EXPECT_NE(text.find(c.rotate, pivot), std::string::npos) << text.substr(pivot, 300);
    }
    std::remove(path.c_str());
}

// What a written document refers to, checked against what it defines: the
// "#" references of url, source and target attributes, skeleton roots and
// morph targets name element ids, channel targets begin with one, joint
// names are node sids and a primitive's material is a symbol its instance
// binds. Each failure is one line.
std::vector<std::string> UnresolvedReferences(xmlNode* root) {
    std::map<std::string, int> ids;
    std::set<std::string> sids, symbols;
    std::vector<xmlNode*> all;
    for (std::vector<xmlNode*> pending{root}; !pending.empty();) {
        xmlNode* e = pending.back();
        pending.pop_back();
        all.push_back(e);
        if (xmlHasProp(e, (const xmlChar*)"id")) ids[ColladaGetAttribute(e, "id").Std()]++;
        if (ColladaIsElement(e, "node")) sids.insert(ColladaGetAttribute(e, "sid").Std());
        if (ColladaIsElement(e, "instance_material")) symbols.insert(ColladaGetAttribute(e, "symbol").Std());
        for (xmlNode* c = e->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) pending.push_back(c);
    }
    std::vector<std::string> out;
    for (const auto& [id, n] : ids)
        if (n > 1) out.push_back("id " + id + " defined " + std::to_string(n) + " times");
    auto expect = [&](bool found, const std::string& what, xmlNode* e) {
        if (!found) out.push_back(what + " in <" + ColladaGetElementName(e) + ">");
    };
    auto tokens = [](xmlNode* e) {
        std::istringstream in(ColladaGetText(e).Std());
        std::vector<std::string> list;
        for (std::string t; in >> t;) list.push_back(t);
        return list;
    };
    for (xmlNode* e : all) {
        for (const char* attribute : {"url", "source", "target"}) {
            const std::string v = ColladaGetAttribute(e, attribute).Std();
            if (!v.empty() && v[0] == '#') expect(ids.count(v.substr(1)) > 0, attribute + (" " + v), e);
        }
        if (ColladaIsElement(e, "skeleton")) {
            const std::string v = ColladaGetText(e).Std();
            expect(!v.empty() && ids.count(v.substr(1)) > 0, "skeleton " + v, e);
        }
        if (ColladaIsElement(e, "IDREF_array"))
            for (const std::string& t : tokens(e)) expect(ids.count(t) > 0, "IDREF " + t, e);
        if (ColladaIsElement(e, "Name_array") && ColladaIsElement(e->parent->parent, "skin"))
            for (const std::string& t : tokens(e)) expect(sids.count(t) > 0, "joint " + t, e);
        if (ColladaIsElement(e, "channel")) {
            const std::string v = ColladaGetAttribute(e, "target").Std();
            expect(ids.count(v.substr(0, v.find_first_of("/("))) > 0, "channel target " + v, e);
        }
        if ((ColladaIsElement(e, "triangles") || ColladaIsElement(e, "polylist")) &&
            xmlHasProp(e, (const xmlChar*)"material"))
            expect(symbols.count(ColladaGetAttribute(e, "material").Std()) > 0,
                   "material " + ColladaGetAttribute(e, "material").Std(), e);
    }
    return out;
}

// The document refers to its elements by the names it writes them under,
// those the scene's names become in Collada: a mesh skinned over its morph
// with a keyed weight, two nodes showing a texture that ignores their
// materials (one material made for it), two unnamed cameras (each named
// after its node) and a display layer, all with names Collada has to
// escape.
TEST(ColladaWriter, EveryReferenceOfTheDocumentIsDefined) {
    const std::string path = Temp("collada_references.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "named scene");
    FbxMesh* body = AddTriangleNode(scene, "my body");
    FbxNode* bone = FbxNode::Create(scene, "left bone");
    bone->SetNodeAttribute(FbxSkeleton::Create(scene, ""));
    scene->GetRootNode()->AddChild(bone);
    AddOneBoneSkin(scene, body, bone, FbxCluster::eNormalize);
    FbxBlendShapeChannel* channel = AddRaisedShape(body, "smile face");
    FbxAnimLayer* layer = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "Take"), "Base");
    FbxAnimCurveNode* weight = channel->DeformPercent.GetCurveNode(layer, true);
    FbxAnimCurve* curve = weight->CreateCurve(weight->GetName(), 0u);
    for (int k = 0; k < 2; k++) {
        FbxTime time;
        time.SetSecondDouble(k);
        curve->KeySet(curve->KeyAdd(time), time, (float)(50 * k), FbxAnimCurveDef::eInterpolationLinear);
    }
    FbxDisplayLayer::FindOrCreate(scene, "my layer")->Add(body->GetNode(0));
    FbxFileTexture* texture =
        AddLayerTexture(AddTriangleNode(scene, "first wall"), FbxLayerElement::eTextureDiffuse, false);
    texture->SetName("old bricks");
    auto* shared = TextureElement(AddTriangleNode(scene, "second wall"), FbxLayerElement::eTextureDiffuse);
    shared->SetMappingMode(FbxLayerElement::eAllSame);
    shared->SetReferenceMode(FbxLayerElement::eDirect);
    shared->GetDirectArray().Add(texture);
    for (const char* name : {"cam a", "cam b"}) {
        FbxNode* node = FbxNode::Create(scene, name);
        node->SetNodeAttribute(FbxCamera::Create(scene, ""));
        scene->GetRootNode()->AddChild(node);
    }
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const Document document(path);
    ASSERT_NE(document.doc, nullptr);
    EXPECT_EQ(UnresolvedReferences(xmlDocGetRootElement(document.doc)), std::vector<std::string>{});
    EXPECT_EQ(LibraryIds(path, "library_materials", "material"),
              std::vector<std::string>{"oldFBXASC032bricks-diffuse-Material"});
    EXPECT_EQ(LibraryIds(path, "library_cameras", "camera"),
              (std::vector<std::string>{"camFBXASC032a-camera", "camFBXASC032b-camera"}));
    const std::string text = FileText(path);
    EXPECT_NE(text.find("target=\"myFBXASC032body-lib-morph/myFBXASC032body-lib-morph-weights(0)\""),
              std::string::npos);
    // A layer attribute is a list of names: the layer's name is one of them.
    EXPECT_NE(text.find("<node name=\"myFBXASC032body\" id=\"myFBXASC032body\" layer=\"myFBXASC032layer\""),
              std::string::npos);
    std::remove(path.c_str());
}

// A shape keeps its name through a write and a read, and a second write
// gives its target the id of the first: the target geometry's id is the
// shape's name with "-lib", the read takes the name back without it.
TEST(ColladaWriter, ShapeNamesSurviveRoundTrips) {
    const std::string path = Temp("collada_shape_names.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "morphed");
    const char* shapes[][2] = {
        {"box", "smile"},
        {"cone", "wide grin"},  // escaped in the document
        {"disc", "frown-lib"},  // carrying the suffix already
    };
    for (const auto& [node, name] : shapes) AddRaisedShape(AddTriangleNode(scene, node), name);
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::vector<std::string> first = LibraryIds(path, "library_geometries", "geometry");
    EXPECT_EQ(first, (std::vector<std::string>{"box-lib", "cone-lib", "disc-lib", "smile-lib", "wideFBXASC032grin-lib",
                                               "frown-lib-lib"}));
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        for (const auto& [node, name] : shapes) {
            auto* mesh = FbxCast<FbxMesh>(Find(back, node)->GetNodeAttribute());
            ASSERT_NE(mesh, nullptr);
            auto* blend = FbxCast<FbxBlendShape>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
            ASSERT_NE(blend, nullptr);
            ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
            EXPECT_STREQ(blend->GetBlendShapeChannel(0)->GetTargetShape(0)->GetName(), name);
        }
        ASSERT_TRUE(WriteScene(m.m, back, path, &error)) << error;
        EXPECT_EQ(LibraryIds(path, "library_geometries", "geometry"), first);
    }
    std::remove(path.c_str());
}

namespace {
// The children of the written document's <library_animations>: an
// element with an id by its id and the number of its children, one
// without by its channel's target.
std::vector<std::string> AnimationElements(const std::string& path) {
    std::vector<std::string> out;
    const Document document(path);
    xmlNode* lib = document.Library("library_animations");
    for (xmlNode* a = ColladaFindChildElement(lib, "animation"); a; a = ColladaFindChildElement(lib, "animation", a)) {
        const std::string id = ColladaGetAttribute(a, "id").Std();
        int children = 0;
        for (xmlNode* c = a->children; c; c = c->next) children += c->type == XML_ELEMENT_NODE;
        out.push_back(id.empty()
                          ? "channel " + ColladaGetAttribute(ColladaFindChildElement(a, "channel"), "target").Std()
                          : id + " with " + std::to_string(children));
    }
    return out;
}
}  // namespace

// Every node animated in some stack gets its animation element, empty when
// nothing of it is keyed in the stack written; the transform channels of
// the decomposed form stand beside it in the library.
TEST(ColladaWriter, EveryAnimatedNodeGetsItsAnimationElement) {
    struct Case {
        const char* what;
        bool single_matrix, written_stack_has_layer;
        std::vector<std::string> elements;
    };
    const Case cases[] = {
        {"keys only in another stack", true, true, {"mover-anim with 0"}},
        {"keys only in another stack, the written one without layers", true, false, {"mover-anim with 0"}},
        {"translation X and rotation Y keyed, decomposed",
         false,
         true,
         {"mover-anim with 0", "channel mover/translate.X", "channel mover/rotateY.ANGLE"}},
    };
    const std::string path = Temp("collada_animation_elements.dae");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "animated");
        FbxNode* node = FbxNode::Create(scene, "mover");
        scene->GetRootNode()->AddChild(node);
        FbxAnimStack* written = FbxAnimStack::Create(scene, "Written");
        FbxAnimLayer* layer = c.written_stack_has_layer ? FbxAnimLayer::Create(written, "Base") : nullptr;
        FbxAnimLayer* other = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "Other"), "Base");
        scene->SetCurrentAnimationStack(written);
        FbxAnimLayer* keyed = c.single_matrix ? other : layer;
        KeyLinear(node->LclTranslation, keyed, 0u, {{0, 0}, {1, 2}});
        KeyLinear(node->LclRotation, keyed, 1u, {{0, 0}, {1, 90}});
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", c.single_matrix);
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, &error, nullptr, &settings)) << error;
        EXPECT_EQ(AnimationElements(path), c.elements);
        EXPECT_NE(ReadScene(m.m, path, &error), nullptr) << error;  // an empty element reads as nothing
    }
    std::remove(path.c_str());
}

// A mesh whose export fails (a texture it has no material for) leaves no
// geometry in the document; the nodes after it are written as usual.
TEST(ColladaWriter, AMeshThatFailsLeavesNoGeometry) {
    const std::string path = Temp("collada_failed_mesh.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "failing");
    AddTextureWithoutMaterial(scene, "box");
    AddTriangleNode(scene, "plain");
    std::vector<std::string> messages;
    WriteScene(m.m, scene, path, nullptr, &messages);
    ASSERT_NE(std::find(messages.begin(), messages.end(),
                        "ERROR: Could not find a material to export the texture 0 of layer 0 in mesh box."),
              messages.end())
        << ::testing::PrintToString(messages);
    EXPECT_EQ(LibraryIds(path, "library_geometries", "geometry"), std::vector<std::string>{"plain-lib"});
    const Document document(path);
    ASSERT_NE(document.doc, nullptr);
    EXPECT_EQ(UnresolvedReferences(xmlDocGetRootElement(document.doc)), std::vector<std::string>{});
    std::remove(path.c_str());
}

// A morph target's sources and vertices are named from its id up to the
// first "-lib", the shape's name; a shape whose name carries a "-lib" that
// would meet another geometry's names keeps its whole id.
TEST(ColladaWriter, MorphTargetSourcesAreNamedAfterTheShape) {
    const std::string path = Temp("collada_target_sources.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "morphed");
    AddRaisedShape(AddTriangleNode(scene, "box"), "smile");
    AddTriangleNode(scene, "frown");
    AddRaisedShape(AddTriangleNode(scene, "disc"), "frown-lib");
    AddRaisedShape(AddTriangleNode(scene, "cone"), "pout-lib");
    for (FbxMesh* mesh : {FbxCast<FbxMesh>(Find(scene, "box")->GetNodeAttribute())}) {
        FbxLayerElementNormal* n = mesh->CreateElementNormal();
        n->SetMappingMode(FbxLayerElement::eByControlPoint);
        for (int i = 0; i < 3; i++) n->GetDirectArray().Add(FbxVector4(0, 0, 1));
    }
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    // Each geometry: its id, then the ids of its mesh's children.
    std::map<std::string, std::vector<std::string>> written;
    const Document document(path);
    xmlNode* lib = document.Library("library_geometries");
    for (xmlNode* g = ColladaFindChildElement(lib, "geometry"); g; g = ColladaFindChildElement(lib, "geometry", g))
        for (xmlNode* c = ColladaFindChildElement(g, "mesh")->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlHasProp(c, (const xmlChar*)"id"))
                written[ColladaGetAttribute(g, "id").Std()].push_back(ColladaGetAttribute(c, "id").Std());
    const std::map<std::string, std::vector<std::string>> expected = {
        {"box-lib", {"box-POSITION", "box-Normal0", "box-VERTEX"}},
        {"frown-lib", {"frown-POSITION", "frown-VERTEX"}},
        {"disc-lib", {"disc-POSITION", "disc-VERTEX"}},
        {"cone-lib", {"cone-POSITION", "cone-VERTEX"}},
        {"smile-lib", {"smile-POSITION", "smile-Normal0", "smile-VERTEX"}},
        {"frown-lib-lib", {"frown-lib-lib-POSITION", "frown-lib-lib-VERTEX"}},  // "frown" is the node's
        {"pout-lib-lib", {"pout-POSITION", "pout-VERTEX"}},
    };
    EXPECT_EQ(written, expected);
    EXPECT_EQ(UnresolvedReferences(xmlDocGetRootElement(document.doc)), std::vector<std::string>{});
    std::remove(path.c_str());
}

// A CGFX material's shader parameters: each value element is chosen by the
// property's registered data type, not by the kind of value it holds, so a
// colour, a differently named vector type or a double writes an empty
// <setparam>.
TEST(ColladaWriter, ShaderParametersAreWrittenByTheirDataType) {
    struct Row {
        const char* type_name;
        std::function<void(FbxProperty&)> set;
        const char* written;  // the <setparam> element as written
    };
    auto vector = [](FbxProperty& p) { p.Set(FbxDouble3(1, 0.5, 0.25)); };
    const Row rows[] = {
        {"Integer", [](FbxProperty& p) { p.Set(4); }, "<setparam ref=\"p0\"><int>4</int></setparam>"},
        {"Float", [](FbxProperty& p) { p.Set(0.5f); }, "<setparam ref=\"p1\"><float>0.500000</float></setparam>"},
        {"Vector", vector, "<setparam ref=\"p2\"><float3>1.000000 0.500000 0.250000</float3></setparam>"},
        {"Color", vector, "<setparam ref=\"p3\"/>"},
        {"Vector3D", vector, "<setparam ref=\"p4\"/>"},
        {"Number", [](FbxProperty& p) { p.Set(2.5); }, "<setparam ref=\"p5\"/>"},
        {"KString", [](FbxProperty& p) { p.Set(FbxString("additive")); },
         "<setparam ref=\"p6\"><string>additive</string></setparam>"},
        {"Url", [](FbxProperty& p) { p.Set(FbxString("a.cgfx")); }, "<setparam ref=\"p7\"/>"},
        {"Matrix", [](FbxProperty& p) { p.Set(FbxAMatrix()); },
         "<setparam ref=\"p8\"><float4x4>1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
         "0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000</float4x4></setparam>"},
    };
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "s");
    FbxMesh* mesh = AddTriangleNode(scene, "n");
    FbxSurfaceMaterial* material = FbxSurfaceLambert::Create(scene, "glow");
    mesh->GetNode()->AddMaterial(material);
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(FbxLayerElement::eAllSame);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    materials->GetIndexArray().Add(0);
    FbxImplementation* implementation = FbxImplementation::Create(scene, "");
    FbxSetDefaultImplementation(material, implementation);
    implementation->Language.Set(FbxString("CGFX"));
    implementation->RootBindingName.Set(FbxString("root"));
    FbxBindingTable* table = implementation->AddNewTable("root", "shader");
    ASSERT_NE(table, nullptr);
    for (size_t i = 0; i < std::size(rows); i++) {
        const std::string name = "p" + std::to_string(i);
        FbxProperty p = FbxProperty::Create(material, FbxGetDataTypeFromName(rows[i].type_name), name.c_str());
        ASSERT_TRUE(p.IsValid()) << rows[i].type_name;
        rows[i].set(p);
        FbxBindingTableEntry& entry = table->AddNewEntry();
        FbxPropertyEntryView(&entry, true, true).SetProperty(name.c_str());
        FbxSemanticEntryView(&entry, false, true).SetSemantic(name.c_str());
    }
    const std::string path = Temp("shader_parameters.dae");
    std::string error;
    ASSERT_TRUE(WriteScene(manager, scene, path, &error)) << error;
    const std::string text = FileText(path);
    for (const Row& r : rows) EXPECT_NE(text.find(r.written), std::string::npos) << r.type_name << "\n" << text;
    std::remove(path.c_str());
    manager->Destroy();
}

// A texture of a layer without a material element takes the materials of
// the lowest layer below it that has one: here the first layer's, not the
// nearer second layer's.
TEST(ColladaWriter, LayerTexturesTakeTheLowestMaterialElementBelowThem) {
    const std::string path = Temp("collada_lowest_material_layer.dae");
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "layers");
    FbxMesh* mesh = AddTriangleNode(scene, "tri");
    for (const char* name : {"first", "second"}) mesh->GetNode()->AddMaterial(FbxSurfaceLambert::Create(scene, name));
    while (mesh->GetLayerCount() < 3) mesh->CreateLayer();
    for (int l = 0; l < 2; l++) {
        auto* me = (FbxLayerElementMaterial*)mesh->GetLayer(l)->CreateLayerElementOfType(FbxLayerElement::eMaterial);
        me->SetMappingMode(FbxLayerElement::eAllSame);
        me->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        me->GetIndexArray().Add(l);
    }
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "bricks");
    texture->SetFileName("/textures/bricks.png");
    texture->SetMaterialUse(FbxFileTexture::eModelMaterial);
    auto* e = (FbxLayerElementTexture*)mesh->GetLayer(2)->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse);
    e->SetMappingMode(FbxLayerElement::eAllSame);
    e->SetReferenceMode(FbxLayerElement::eDirect);
    e->GetDirectArray().Add(texture);
    std::string error;
    ASSERT_TRUE(WriteScene(m.m, scene, path, &error)) << error;
    const std::string text = FileText(path);
    auto effect = [&text](const char* id) {
        const size_t at = text.find("<effect id=\"" + std::string(id) + "\"");
        return at == std::string::npos ? std::string() : text.substr(at, text.find("</effect>", at) - at);
    };
    const std::string first = effect("first-fx"), second = effect("second-fx");
    ASSERT_FALSE(first.empty()) << text;
    ASSERT_FALSE(second.empty()) << text;
    EXPECT_NE(first.find("<texture texture=\"bricks-image-sampler\" texcoord=\"CHANNEL2\">"), std::string::npos)
        << first;
    EXPECT_EQ(second.find("<texture "), std::string::npos) << second;
    std::remove(path.c_str());
}
