// What the FBX 5 writer changes in the scene for the write: pivots the
// layout cannot hold, the transform channels of the current take, NURBS
// surfaces and clashing names; all of it given back afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/scene_dump_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

std::string TempPath(const std::string& name) { return testing::TempDir() + "/" + name; }

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Write(FbxManager* m, FbxScene* scene, const std::string& path, bool binary, std::string& error) {
    FbxStatus status;
    FbxWriterFbx5 writer(*m, nullptr, 0, status, binary ? 1 : 0);
    writer.SetExportVersionString("FBX53_MB55");
    const bool ok = writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
    error = status.GetErrorString();
    return ok;
}

FbxScene* Read(FbxManager* m, const std::string& path, std::string& error) {
    FbxStatus status;
    FbxReaderFbx5 reader(*m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m, "back");
    if (reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene)) return scene;
    error = status.GetErrorString();
    return nullptr;
}

// The rich scene, with a NURBS surface, a rotation pivot on an animated
// node, two nodes of one name and producer cameras as the settings give them.
FbxScene* MakeScene(FbxManager* m) {
    FbxScene* scene = format_test::MakeRichScene(m);
    FbxNode* sheet = FbxNode::Create(scene, "Dome");
    scene->GetRootNode()->AddChild(sheet);
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(scene, "DomeSurface");
    surface->SetOrder(2, 2);
    surface->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen);
    for (int i = 0; i < 4; i++) surface->SetControlPointAt(FbxVector4(i & 1, i >> 1, (i == 3) * 0.5, 1), i);
    const double knots[4] = {0, 0, 1, 1};
    std::copy(knots, knots + 4, surface->GetUKnotVector());
    std::copy(knots, knots + 4, surface->GetVKnotVector());
    sheet->SetNodeAttribute(surface);
    FbxNode* hip = scene->FindNodeByName("Hip");
    hip->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(0, 2, 0));
    for (const char* name : {"Twin", "Twin"}) {
        FbxNode* twin = FbxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(twin);
    }
    return scene;
}

}  // namespace

// Everything the preparation changes (curve nodes made, pivots converted,
// surfaces replaced, names made unique) comes back; a second write says the
// same as the first.
TEST(Fbx5WriterScene, TheWriteLeavesTheCallersSceneAsItWas) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        Manager m;
        FbxScene* scene = MakeScene(m.m);
        // The shape's weight curve carries the name the takes give it.
        FbxBlendShapeChannel* smile = nullptr;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxBlendShapeChannel>(); i++)
            if (std::string(scene->GetSrcObject<FbxBlendShapeChannel>(i)->GetName()) == "Smile")
                smile = scene->GetSrcObject<FbxBlendShapeChannel>(i);
        ASSERT_NE(smile, nullptr);
        FbxAnimCurveNode* weights = smile->DeformPercent.GetCurveNode(scene->FindAnimStack("Walk")->GetLayer(0), false);
        ASSERT_NE(weights, nullptr);
        weights->SetName("SmileShape (Shape)");
        // The take infos the write adds stay; the scene holds them already.
        format_test::AddMissingTakeInfos(scene);
        const std::string before = format_test::DescribeScene(scene, true);
        std::string bytes[2];
        for (std::string& written : bytes) {
            const std::string path = TempPath(std::string("fbx5_scene_") + (binary ? "b" : "a") + ".fbx");
            std::string error;
            ASSERT_TRUE(Write(m.m, scene, path, binary, error)) << error;
            written = Bytes(path);
            EXPECT_EQ(format_test::FirstDifference(format_test::DescribeScene(scene, true), before), "");
        }
        if (!binary) {
            // The same but for the time of writing.
            for (std::string& written : bytes) {
                written = std::regex_replace(written, std::regex("CreationTimeStamp: +\\{[^}]*\\}"), "");
                EXPECT_EQ(written.find("CreationTimeStamp"), std::string::npos);
            }
            EXPECT_EQ(bytes[0], bytes[1]);
            EXPECT_NE(bytes[0].find("Model: \"Twin_ncl1_1\""), std::string::npos);
            EXPECT_NE(bytes[0].find("Type: \"Nurb\""), std::string::npos);
        }
    }
}

// Pivots and limits the caller gave through the setters alone (its
// properties not yet brought up to date) are the caller's again after the
// write, and the file places the node by them.
TEST(Fbx5WriterScene, PivotsAndLimitsGivenThroughTheSettersStayTheCallers) {
    Manager m;
    FbxScene* scene = MakeScene(m.m);
    FbxNode* hip = scene->FindNodeByName("Hip");
    ASSERT_NE(hip, nullptr);
    hip->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(1, 2, 3));
    hip->SetScalingOffset(FbxNode::eSourcePivot, FbxVector4(0.5, 0, 0));
    hip->SetPreRotation(FbxNode::eSourcePivot, FbxVector4(10, 0, 0));
    hip->GetTranslationLimits().SetActive(true);
    hip->GetTranslationLimits().SetMaxActive(true, false, false);
    hip->GetTranslationLimits().SetMax(FbxVector4(4, 0, 0));
    const std::string path = TempPath("fbx5_setter_pivots.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, path, false, error)) << error;
    const FbxVector4 pivot = hip->GetRotationPivot(FbxNode::eSourcePivot);
    const FbxVector4 offset = hip->GetScalingOffset(FbxNode::eSourcePivot);
    const FbxVector4 pre = hip->GetPreRotation(FbxNode::eSourcePivot);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(pivot[i], double(i + 1));
        EXPECT_EQ(offset[i], i == 0 ? 0.5 : 0.0);
        EXPECT_EQ(pre[i], i == 0 ? 10.0 : 0.0);
    }
    EXPECT_TRUE(hip->GetTranslationLimits().GetActive());
    EXPECT_EQ(hip->GetTranslationLimits().GetMax()[0], 4.0);
}

// A rotation pivot has no place in the layout: the node's animation is
// converted so that the file places it where the scene does. Nodes of one
// name stay two nodes and read back with their own name.
TEST(Fbx5WriterScene, PivotsTheLayoutCannotHoldMoveIntoTheAnimation) {
    Manager m;
    FbxScene* scene = MakeScene(m.m);
    FbxNode* twin = scene->GetRootNode()->GetChild(scene->GetRootNode()->GetChildCount() - 1);
    twin->LclTranslation.Set(FbxDouble3(0, 0, 7));
    const std::string path = TempPath("fbx5_pivots.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, path, false, error)) << error;
    FbxScene* back = Read(m.m, path, error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* hip = scene->FindNodeByName("Hip");
    FbxNode* read = back->FindNodeByName("Hip");
    ASSERT_NE(read, nullptr);
    scene->SetCurrentAnimationStack(scene->FindAnimStack("Walk"));
    back->SetCurrentAnimationStack(back->FindAnimStack("Walk"));
    ASSERT_NE(back->GetCurrentAnimationStack(), nullptr);
    for (double seconds : {0.0, 0.25, 0.5, 1.0}) {
        FbxTime t;
        t.SetSecondDouble(seconds);
        const FbxAMatrix a = scene->GetAnimationEvaluator()->GetNodeGlobalTransform(hip, t),
                         b = back->GetAnimationEvaluator()->GetNodeGlobalTransform(read, t);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) EXPECT_NEAR(a.Get(i, j), b.Get(i, j), 1e-2) << seconds << " " << i << j;
    }
    int twins = 0;
    bool moved = false;
    for (int i = 0; i < back->GetRootNode()->GetChildCount(); i++)
        if (std::string(back->GetRootNode()->GetChild(i)->GetName()) == "Twin") {
            twins++;
            moved = moved || back->GetRootNode()->GetChild(i)->LclTranslation.Get()[2] == 7.0;
        }
    EXPECT_EQ(twins, 2);
    EXPECT_TRUE(moved);
}

// The layout's own name rule: clashing names take "_ncl1_" and a count,
// a node named "Scene" keeps its name (the layout has no scene model to
// keep apart from), shapes are renamed like every other object, and the
// caller's scene keeps its names.
TEST(Fbx5WriterScene, NamesAreMadeUniqueByTheLayoutsOwnRule) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "names");
    for (const char* name : {"Scene", "Face"}) scene->GetRootNode()->AddChild(FbxNode::Create(scene, name));
    FbxMesh* mesh = FbxMesh::Create(scene, "Head");
    scene->FindNodeByName("Face")->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
    mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Smile");
    blend->AddBlendShapeChannel(channel);
    // A shape of the mesh's name: the second of that name among the node
    // attributes.
    FbxShape* shape = FbxShape::Create(scene, "Head");
    shape->InitControlPoints(3);
    channel->AddTargetShape(shape);
    const std::string path = TempPath("fbx5_names.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, path, false, error)) << error;
    const std::string text = Bytes(path);
    EXPECT_NE(text.find("Model: \"Scene\" {"), std::string::npos);
    EXPECT_EQ(text.find("Scene_ncl1_"), std::string::npos);
    EXPECT_NE(text.find("Head_ncl1_1"), std::string::npos);
    EXPECT_STREQ(shape->GetName(), "Head");
    EXPECT_STREQ(scene->FindNodeByName("Scene")->GetName(), "Scene");
    // The reader takes the marks off again.
    FbxScene* back = Read(m.m, path, error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->GetSrcObjectCount<FbxShape>(), 1);
    EXPECT_STREQ(back->GetSrcObject<FbxShape>(0)->GetName(), "Head");
}

// Without an export version the writer leaves the scene unprepared: two
// nodes of one name keep it in the file, and the version stays empty.
TEST(Fbx5WriterScene, WithoutAnExportVersionTheSceneIsNotPrepared) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "plain");
    for (const char* name : {"Twin", "Twin"}) scene->GetRootNode()->AddChild(FbxNode::Create(scene, name));
    const std::string path = TempPath("fbx5_no_version.fbx");
    FbxStatus status;
    FbxWriterFbx5 writer(*m.m, nullptr, 0, status, 0);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    EXPECT_EQ(writer.GetExportVersionString(), "");
    const std::string text = Bytes(path);
    EXPECT_EQ(text.find("Twin_ncl1_"), std::string::npos) << text;
    EXPECT_NE(text.find("Model: \"Twin\""), std::string::npos) << text;
}

// A write whose sections failed still sums its own file up.
TEST(Fbx5WriterScene, AFailedWriteStillWritesTheSummary) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "failing");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
    FbxStatus status;
    FbxWriterFbx5 writer(*m.m, nullptr, 0, status, 1);
    ASSERT_TRUE(writer.FileCreateInMemory());
    // The models section finds the error a device left behind.
    status.SetCode(FbxStatus::eFailure, "Disk full");
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(status.GetErrorString(), "Out of disk space");
    writer.FileClose();
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Summary"), std::string::npos);
}

// In a text file the takes follow the models after the three banner lines.
TEST(Fbx5WriterScene, TheTakesBannerFollowsTheModelsDirectly) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "takes");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
    const std::string path = TempPath("fbx5_takes_banner.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, path, false, error)) << error;
    const std::string text = Bytes(path);
    const size_t at = text.find(";Takes and animation section\n;" + std::string(52, '-') + "\n\nTakes:  {");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at - 3, 3), "\n}\n") << text;
}

// A model's channels hold the defaults of its transform, its visibility and
// then every animatable property of its attribute, read back as the
// attribute's values.
TEST(Fbx5WriterScene, ModelsCarryTheirAttributesPropertiesAsDefaultChannels) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "lit");
    FbxNode* lamp = FbxNode::Create(scene, "Lamp");
    scene->GetRootNode()->AddChild(lamp);
    FbxLight* light = FbxLight::Create(scene, "LampLight");
    light->Intensity.Set(42.0);
    light->Color.Set(FbxDouble3(0.25, 0.5, 0.75));
    lamp->SetNodeAttribute(light);
    const std::string path = TempPath("fbx5_attribute_channels.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, path, false, error)) << error;
    const std::string text = Bytes(path);
    const size_t model = text.find("Model: \"Lamp\"");
    ASSERT_NE(model, std::string::npos) << text;
    const size_t visibility = text.find("Channel: \"Visibility\"", model);
    const size_t intensity = text.find("Channel: \"Intensity\" {\n\t\tDefault: 42", model);
    const size_t color = text.find("Channel: \"Color\" {\n\t\tChannel: \"X\" {\n\t\t\tDefault: 0.25", model);
    ASSERT_NE(visibility, std::string::npos) << text.substr(model);
    EXPECT_NE(intensity, std::string::npos) << text.substr(model);
    EXPECT_NE(color, std::string::npos) << text.substr(model);
    EXPECT_LT(visibility, intensity);
    EXPECT_LT(intensity, text.find("\n}\n", model));
}

// The ambient colour of the render settings is the global settings' one,
// which the reader gives back to both the global and the light settings.
TEST(Fbx5WriterScene, TheAmbientColourIsTheGlobalSettingsOne) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "ambient");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
    scene->GetGlobalSettings().AmbientColor.Set(FbxDouble3(0.25, 0.5, 0.75));
    scene->GetGlobalLightSettings().SetAmbientColor(FbxColor(0.9, 0.9, 0.9, 1.0));
    const std::string path = TempPath("fbx5_ambient.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, path, false, error)) << error;
    EXPECT_NE(Bytes(path).find("AmbientLightColor: 0.25, 0.5, 0.75, 1\n"), std::string::npos) << Bytes(path);
    FbxScene* back = Read(m.m, path, error);
    ASSERT_NE(back, nullptr) << error;
    const FbxDouble3 global = back->GetGlobalSettings().AmbientColor.Get();
    EXPECT_DOUBLE_EQ(global[1], 0.5);
    EXPECT_DOUBLE_EQ(back->GetGlobalLightSettings().GetAmbientColor().mBlue, 0.75);
}

// Media are named after their cleaned paths: two textures of one file, one
// of them named through "./", share a video; each texture keeps the name
// of its media.
TEST(Fbx5WriterScene, TexturesOfOneFileShareTheirMediaAndKeepItsName) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "media");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
    FbxFileTexture* plain = FbxFileTexture::Create(scene, "Plain");
    plain->SetFileName("/maps/wood.png");
    FbxFileTexture* dotted = FbxFileTexture::Create(scene, "Dotted");
    dotted->SetFileName("/maps/./wood.png");
    const std::string path = TempPath("fbx5_media_names.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, path, false, error)) << error;
    const std::string text = Bytes(path);
    EXPECT_NE(text.find("Video: \"wood\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Video: \"wood1\""), std::string::npos) << text;
    EXPECT_STREQ(plain->GetMediaName(), "wood");
    EXPECT_STREQ(dotted->GetMediaName(), "wood");
}

// A take without spans spans what its layer keys for the node tree, not
// the keys of other objects (a material's), and keeps that span.
TEST(Fbx5WriterScene, ATakeWithoutSpansSpansTheKeysOfTheNodes) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "spans");
    FbxNode* cube = FbxNode::Create(scene, "Cube");
    scene->GetRootNode()->AddChild(cube);
    FbxSurfacePhong* paint = FbxSurfacePhong::Create(scene, "Paint");
    cube->AddMaterial(paint);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
    stack->Add(layer);
    auto key = [&](FbxProperty p, double from, double to) {
        p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        FbxAnimCurveNode* node = p.GetCurveNode(layer, true);
        ASSERT_NE(node, nullptr);
        FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "");
        for (double s : {from, to}) {
            FbxTime t;
            t.SetSecondDouble(s);
            curve->KeySet(curve->KeyAdd(t), t, 1.0f);
        }
        node->ConnectToChannel(curve, 0u);
    };
    key(cube->LclTranslation, 1.0, 2.0);
    key(paint->TransparencyFactor, 0.0, 5.0);
    const std::string path = TempPath("fbx5_take_spans.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, path, false, error)) << error;
    const FbxTakeInfo* take = scene->GetTakeInfo("Take");
    ASSERT_NE(take, nullptr);
    EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStart().GetSecondDouble(), 1.0);
    EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStop().GetSecondDouble(), 2.0);
}

// The switcher's model carries no type of its own: it reads back as the
// scene's camera switcher, in its place in the tree, with the cameras the
// "Switcher" block names, not as a mesh beside a second switcher.
TEST(Fbx5WriterScene, TheCameraSwitcherReadsBackAsTheScenesSwitcher) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        for (const char* name : {"CamA", "CamB"}) {
            FbxNode* node = FbxNode::Create(scene, name);
            node->SetNodeAttribute(FbxCamera::Create(scene, name));
            scene->GetRootNode()->AddChild(node);
        }
        FbxNode* node = FbxNode::Create(scene, "Camera Switcher");
        FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(scene, "");
        switcher->SetDefaultCameraIndex(2);
        node->SetNodeAttribute(switcher);
        scene->GetRootNode()->AddChild(node);
        scene->GetGlobalCameraSettings().SetCameraSwitcher(switcher);
        std::string error;
        const std::string path = TempPath(binary ? "switcher5.fbx" : "switcher5_ascii.fbx");
        ASSERT_TRUE(Write(m.m, scene, path, binary, error)) << error;

        FbxScene* back = Read(m.m, path, error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* read = back->GetRootNode()->FindChild("Camera Switcher", false);
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read->GetNodeAttribute(), nullptr);
        EXPECT_EQ(read->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eCameraSwitcher);
        FbxCameraSwitcher* held = back->GetGlobalCameraSettings().GetCameraSwitcher();
        EXPECT_EQ(held, read->GetNodeAttribute());
        EXPECT_EQ(back->GetSrcObjectCount<FbxCameraSwitcher>(), 1);
        EXPECT_EQ(back->GetSrcObjectCount<FbxMesh>(), 0);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->GetDefaultCameraIndex(), 2);
        ASSERT_EQ(held->GetCameraNameCount(), 2);
        EXPECT_STREQ(held->GetCameraName(0), "CamA");
        EXPECT_STREQ(held->GetCameraName(1), "CamB");
    }
}
