// The Collada writer: scenes written and read back by the Collada reader,
// and the figures that assimp and Blender's Collada importer report for the
// writer's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/collada/fbxcolladautils.h"
#include "fbxsdk/fileio/collada/fbxreadercollada.h"
#include "fbxsdk/fileio/collada/fbxwritercollada.h"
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
    FbxDisplayLayer::FindOrCreate(scene, "Rig")->AddItem(goal);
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
    ExpectNear3(lamp->PostRotation.Get(), 0, 0, 0);
    EXPECT_EQ(light->LightType.Get(), FbxLight::eSpot);
    ExpectNear3(light->FindProperty("Color").Get<FbxDouble3>(), 1, 0.5, 0.25);
    EXPECT_NEAR(light->OuterAngle.Get(), 40.0, 1e-6);
    FbxNode* cam = Find(scene, "Cam");
    ASSERT_NE(cam, nullptr);
    ExpectNear3(cam->PostRotation.Get(), 0, 0, 0);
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
    EXPECT_FALSE(writer.FileCreate("/no-such-folder/x.dae"));
    EXPECT_STREQ(writer.GetStatus().GetErrorString(), "File not created");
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
    EXPECT_NE(text.str().find("id=\"MyFBXASC032NodeFBXASC032FBXASC195FBXASC188\""), std::string::npos);
    EXPECT_NE(text.str().find("id=\"Twin_ncl1_1\""), std::string::npos);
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
    const size_t first = text.str().find("<node name=\"Box\" id=\"Box_ncl1_1\""),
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
    auto text = [](xmlNode* n) { return ColladaGetText(n); };
    std::vector<double> values;
    for (int i = 0; i < 17; i++) values.push_back(i);
    xmlNode* floats = ColladaAddFloatArray(parent, "f-array", values);
    std::string expected = "\n\n0.000000";
    for (int i = 1; i < 16; i++) expected += " " + ColladaDoubleText(i);
    expected += "\n16.000000";
    EXPECT_EQ(text(floats), expected);
    EXPECT_EQ(ColladaGetAttribute(floats, "count"), "17");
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
    EXPECT_EQ(ColladaGetAttribute(other, "type"), "half");
    xmlNode* one = ColladaAddAccessor(parent, "#a", 10, 1, "TIME", "float");
    EXPECT_FALSE(ColladaHasAttribute(one, "stride"));
    EXPECT_EQ(ColladaGetAttribute(ColladaFindChildElement(one, "param"), "name"), "TIME");
    xmlNode* three = ColladaAddAccessor(parent, "#b", 4, 3, "", "float4x4");
    EXPECT_EQ(ColladaGetAttribute(three, "stride"), "3");
    EXPECT_FALSE(ColladaHasAttribute(ColladaFindChildElement(three, "param"), "name"));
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
