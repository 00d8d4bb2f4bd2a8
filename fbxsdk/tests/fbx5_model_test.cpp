// The model blocks of the FBX 5 layout through its writer and reader: the
// limits, the user-defined properties, a camera's view and the optical
// references.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;
using fbx_layouts_test::Layout;

namespace {

const Layout kFive[] = {{"fbx5_binary", 5, true}, {"fbx5_ascii", 5, false}};

// Writes the scene in the layout and reads it back; the ASCII text of the
// file (empty for binary files) goes to text.
FbxScene* RoundTrip(FbxManager* m, FbxScene* scene, const Layout& layout, const char* stem, std::string* text) {
    const std::string path = testing::TempDir() + "/" + stem + "_" + layout.name + ".fbx";
    const std::string written = fbx_layouts_test::Write(m, scene, layout, path);
    EXPECT_EQ(written, "");
    if (text) {
        std::ifstream in(path, std::ios::binary);
        *text = layout.binary ? std::string() : std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string error;
    FbxScene* back = ReadScene(m, path, &error);
    EXPECT_NE(back, nullptr) << error;
    return back;
}

FbxNode* AddNode(FbxScene* scene, const char* name) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    return node;
}

// A triangle "Card" with the material "Ash" whose diffuse colour takes the
// file texture "Soot".
FbxFileTexture* AddTexturedCard(FbxScene* scene, FbxSurfaceLambert*& material) {
    FbxNode* node = AddNode(scene, "Card");
    FbxMesh* mesh = FbxMesh::Create(scene, "Card");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i, i % 2, 0, 1), i);
    mesh->BeginPolygon();
    for (int i : {0, 1, 2}) mesh->AddPolygon(i);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    material = FbxSurfaceLambert::Create(scene, "Ash");
    node->AddMaterial(material);
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "Soot");
    texture->SetFileName("/textures/soot.png");
    material->Diffuse.ConnectSrcObject(texture);
    return texture;
}

// A take of the scene and its layer.
FbxAnimLayer* AddTake(FbxScene* scene, const char* name) {
    FbxAnimStack* stack = FbxAnimStack::Create(scene, name);
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->Add(layer);
    return layer;
}

// Two linear keys, at 0 and 1 second, on a channel of the property (its
// only one when none is named).
void KeyChannel(FbxProperty p, FbxAnimLayer* layer, const char* channel, float from, float to) {
    FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
    ASSERT_NE(cn, nullptr);
    FbxAnimCurve* curve = cn->CreateCurve(cn->GetName(), channel ? channel : cn->GetChannelName(0));
    ASSERT_NE(curve, nullptr);
    FbxTime t;
    for (int i = 0; i < 2; i++) {
        t.SetSecondDouble(i);
        curve->KeyAdd(t);
        curve->KeySet(i, t, i ? to : from, FbxAnimCurveDef::eInterpolationLinear);
    }
}

void ExpectVector(const FbxVector4& a, const FbxVector4& b) {
    for (int c = 0; c < 3; c++) {
        EXPECT_DOUBLE_EQ(a[c], b[c]) << "component " << c;
    }
}

// A node of the name with a unit quad of two triangles.
FbxMesh* AddQuad(FbxScene* scene, const char* name, FbxNode*& node) {
    node = AddNode(scene, name);
    FbxMesh* mesh = FbxMesh::Create(scene, name);
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i & 1, i >> 1, 0, 1), i);
    for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 3}, std::vector<int>{0, 3, 2}}) {
        mesh->BeginPolygon();
        for (int i : polygon) mesh->AddPolygon(i);
        mesh->EndPolygon();
    }
    node->SetNodeAttribute(mesh);
    return mesh;
}

// A two-triangle quad "Tile" whose polygons wear the materials "Plain" and
// "Rough", and whose layer 0 gets the diffuse textures named (files of the
// same names) with the mapping and the indices given.
FbxMesh* AddLayerTexturedTile(FbxScene* scene, FbxLayerElement::EMappingMode mapping,
                              const std::vector<const char*>& names, const std::vector<int>& indices) {
    FbxNode* node = nullptr;
    FbxMesh* mesh = AddQuad(scene, "Tile", node);
    node->AddMaterial(FbxSurfaceLambert::Create(scene, "Plain"));
    node->AddMaterial(FbxSurfaceLambert::Create(scene, "Rough"));
    mesh->CreateLayer();
    FbxLayerElementMaterial* worn = FbxLayerElementMaterial::Create(mesh, "");
    mesh->GetLayer(0)->SetMaterials(worn);
    worn->SetMappingMode(FbxLayerElement::eByPolygon);
    worn->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    worn->GetIndexArray().Add(0);
    worn->GetIndexArray().Add(1);
    FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(mapping);
    textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (const char* name : names) {
        FbxFileTexture* t = FbxFileTexture::Create(scene, name);
        t->SetFileName((std::string("/textures/") + name + ".png").c_str());
        textures->GetDirectArray().Add(t);
    }
    for (int k : indices) textures->GetIndexArray().Add(k);
    mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, textures);
    return mesh;
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The diffuse texture of the material a polygon of the read node wears.
std::string PolygonTexture(FbxNode* node, int polygon) {
    FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
    FbxLayerElementMaterial* worn = mesh ? mesh->GetElementMaterial(0) : nullptr;
    if (!worn || worn->GetIndexArray().GetCount() == 0) return "";
    const int at = worn->GetMappingMode() == FbxLayerElement::eByPolygon ? polygon : 0;
    FbxSurfaceMaterial* material = node->GetMaterial(worn->GetIndexArray().GetAt(at));
    FbxObject* t = material ? material->FindProperty("DiffuseColor").GetSrcObject(0) : nullptr;
    return t ? t->GetName() : "";
}

}  // namespace

// Active limits come back with their switches, bounds, rotation default,
// order and axis; only values that differ from the neutral ones are written,
// and a node without active limits writes the three "Auto" fields alone.
TEST(Fbx5Models, LimitsComeBackAndOnlyTheirChangedValuesAreWritten) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "limited");
        FbxNode* free = AddNode(scene, "Free");
        FbxNode* held = AddNode(scene, "Held");
        FbxNodeLimitsEditor limits(held);
        limits.SetAuto(FbxNodeLimitsEditor::eTranslation, false);
        limits.SetEnable(FbxNodeLimitsEditor::eTranslation, true);
        limits.SetMin(FbxNodeLimitsEditor::eTranslation, FbxVector4(-1, 0, 2, 0));
        limits.SetMax(FbxNodeLimitsEditor::eTranslation, FbxVector4(1, 0, 3, 0));
        limits.SetAuto(FbxNodeLimitsEditor::eRotation, false);
        limits.SetDefault(FbxNodeLimitsEditor::eRotation, FbxVector4(0, 30, 0, 0));
        limits.SetRotationType(0);
        limits.SetRotationAxis(FbxVector4(0, 0, 45, 0));
        limits.SetAuto(FbxNodeLimitsEditor::eScaling, false);
        limits.SetMin(FbxNodeLimitsEditor::eScaling, FbxVector4(1, 1, 0.5, 0));
        limits.SetMax(FbxNodeLimitsEditor::eScaling, FbxVector4(1, 1, 2, 0));
        (void)free;

        std::string text;
        FbxScene* back = RoundTrip(m.m, scene, layout, "limits", &text);
        ASSERT_NE(back, nullptr);
        if (!layout.binary) {
            const size_t at = text.find("Model: \"Free\"");
            ASSERT_NE(at, std::string::npos);
            const std::string free_limits = text.substr(text.find("Limits: ", at), 200);
            EXPECT_NE(free_limits.find("TAuto: 1"), std::string::npos) << free_limits;
            EXPECT_EQ(free_limits.find("Enable"), std::string::npos) << free_limits;
            const size_t held_at = text.find("Model: \"Held\"");
            const std::string held_limits = text.substr(held_at, text.find("AnimatedProperty", held_at) - held_at);
            for (const char* written : {"TXMin: -1", "TZMax: 3", "RYDefault: 30", "RType: 0", "RClampType: 1",
                                        "RZAxis: 45", "SZMin: 0.5", "SZMax: 2"})
                EXPECT_NE(held_limits.find(written), std::string::npos) << written;
            for (const char* left_out : {"TYMin", "SXMin", "SYMax", "RXAxis"})
                EXPECT_EQ(held_limits.find(left_out), std::string::npos) << left_out;
        }
        FbxNode* node = back->FindNodeByName("Held");
        ASSERT_NE(node, nullptr);
        FbxNodeLimitsEditor read(node);
        EXPECT_FALSE(read.GetAuto(FbxNodeLimitsEditor::eTranslation));
        EXPECT_TRUE(read.GetEnable(FbxNodeLimitsEditor::eTranslation));
        ExpectVector(read.GetMin(FbxNodeLimitsEditor::eTranslation), FbxVector4(-1, 0, 2, 0));
        ExpectVector(read.GetMax(FbxNodeLimitsEditor::eTranslation), FbxVector4(1, 0, 3, 0));
        EXPECT_FALSE(read.GetAuto(FbxNodeLimitsEditor::eRotation));
        ExpectVector(read.GetDefault(FbxNodeLimitsEditor::eRotation), FbxVector4(0, 30, 0, 0));
        EXPECT_DOUBLE_EQ(node->PreRotation.Get()[1], 30.0);
        EXPECT_EQ(read.GetRotationType(), 0);
        ExpectVector(read.GetRotationAxis(), FbxVector4(0, 0, 45, 0));
        EXPECT_FALSE(read.GetAuto(FbxNodeLimitsEditor::eScaling));
        ExpectVector(read.GetMin(FbxNodeLimitsEditor::eScaling), FbxVector4(1, 1, 0.5, 0));
        ExpectVector(read.GetMax(FbxNodeLimitsEditor::eScaling), FbxVector4(1, 1, 2, 0));
        FbxNodeLimitsEditor unlimited(back->FindNodeByName("Free"));
        for (int k = 0; k < 3; k++) {
            EXPECT_TRUE(unlimited.GetAuto(k)) << k;
        }
    }
}

// The bounds of every kind come back, rotation ones beside the rotation
// default (the pre-rotation), which leaves them alone; a bound at the
// neutral value (0, for scaling 1) is not written and comes back as that
// value, not as the other end of the limits.
TEST(Fbx5Models, BoundsOfEveryKindComeBack) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "bounded");
        FbxNode* knee = AddNode(scene, "Knee");
        FbxNodeLimitsEditor limits(knee);
        using E = FbxNodeLimitsEditor;
        const FbxVector4 low[3] = {FbxVector4(-1, 0, 2, 0), FbxVector4(0, 0, -30, 0), FbxVector4(0.5, 1, 1, 0)};
        const FbxVector4 high[3] = {FbxVector4(0, 0, 2, 0), FbxVector4(0, 90, 0, 0), FbxVector4(1, 2, 1, 0)};
        for (int k : {E::eTranslation, E::eRotation, E::eScaling}) {
            limits.SetAuto(k, false);
            limits.SetEnable(k, true);
            limits.SetMin(k, low[k]);
            limits.SetMax(k, high[k]);
        }
        limits.SetDefault(E::eRotation, FbxVector4(5, 0, 0, 0));

        std::string text;
        FbxScene* back = RoundTrip(m.m, scene, layout, "bounds", &text);
        ASSERT_NE(back, nullptr);
        if (!layout.binary) {
            for (const char* written : {"RZMin: -30", "RYMax: 90", "RXDefault: 5", "TZMax: 2"})
                EXPECT_NE(text.find(written), std::string::npos) << written;
            for (const char* left_out : {"TXMax", "RZMax", "SXMax", "SYMin"})
                EXPECT_EQ(text.find(left_out), std::string::npos) << left_out;
        }
        FbxNode* node = back->FindNodeByName("Knee");
        ASSERT_NE(node, nullptr);
        FbxNodeLimitsEditor read(node);
        for (int k : {E::eTranslation, E::eRotation, E::eScaling}) {
            SCOPED_TRACE(k);
            ExpectVector(read.GetMin(k), low[k]);
            ExpectVector(read.GetMax(k), high[k]);
        }
        ExpectVector(read.GetDefault(E::eRotation), FbxVector4(5, 0, 0, 0));
        EXPECT_TRUE(read.GetEnable(E::eRotation));
        EXPECT_DOUBLE_EQ(node->RotationMin.Get()[2], -30.0);
        EXPECT_DOUBLE_EQ(node->RotationMax.Get()[1], 90.0);
        EXPECT_DOUBLE_EQ(node->ScalingMax.Get()[0], 1.0);
    }
}

// User-defined properties are listed among the animated channels (a data
// type suffix taken off their names) and come back with their type, label
// and bounds.
TEST(Fbx5Models, UserPropertiesComeBackWithTheirTypesLabelsAndBounds) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "user");
        FbxNode* node = AddNode(scene, "Emitter");
        FbxProperty density =
            FbxProperty::Create(node, FbxGetDataTypeFromName("Number"), "Density (Number)", "Smoke density");
        density.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
        density.SetLimits(0.0, 10.0);
        FbxProperty glow = FbxProperty::Create(node, FbxGetDataTypeFromName("Bool"), "Glow");
        glow.ModifyFlag(FbxPropertyFlags::eUserDefined, true);

        std::string text;
        FbxScene* back = RoundTrip(m.m, scene, layout, "user", &text);
        ASSERT_NE(back, nullptr);
        if (!layout.binary) {
            EXPECT_NE(text.find("\"mScalingProperty\", \"Density\", \"Glow\""), std::string::npos);
            EXPECT_NE(text.find("\"Lcl Scaling\", \"Density\", \"Glow\""), std::string::npos);
            EXPECT_EQ(text.find("(Number)"), std::string::npos);
        }
        FbxNode* read = back->FindNodeByName("Emitter");
        ASSERT_NE(read, nullptr);
        // The old layout names a user property after its type again.
        FbxProperty d = read->FindProperty("Density (Number)");
        ASSERT_TRUE(d.IsValid());
        EXPECT_TRUE(d.GetFlag(FbxPropertyFlags::eUserDefined));
        EXPECT_STREQ(d.GetPropertyDataType().GetName(), "Number");
        EXPECT_STREQ(d.GetLabel(), "Smoke density");
        ASSERT_TRUE(d.HasMinLimit() && d.HasMaxLimit());
        EXPECT_DOUBLE_EQ(d.GetMinLimit(), 0.0);
        EXPECT_DOUBLE_EQ(d.GetMaxLimit(), 10.0);
        FbxProperty g = read->FindProperty("Glow (Bool)");
        ASSERT_TRUE(g.IsValid());
        EXPECT_STREQ(g.GetPropertyDataType().GetName(), "Bool");
        EXPECT_FALSE(g.HasMinLimit());
    }
}

// A camera's view (planes, overlays, colours, back-plate layout, media and
// the lens's sampling) comes back, and an optical reference keeps its kind.
TEST(Fbx5Models, CameraViewsAndOpticalReferencesComeBack) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "viewed");
        FbxCamera* camera = FbxCamera::Create(scene, "Shot");
        AddNode(scene, "Shot")->SetNodeAttribute(camera);
        camera->FindProperty("ShowName").Set(true);
        camera->FindProperty("ShowGrid").Set(false);
        camera->FindProperty("BackgroundAlphaTreshold").Set(0.25);
        camera->FindProperty("BackPlateCrop").Set(true);
        camera->FindProperty("BackPlateCenter").Set(true);
        camera->FindProperty("BackPlateKeepRatio").Set(false);
        camera->FindProperty("FrameColor").Set(FbxDouble3(1, 0.5, 0));
        camera->FindProperty("UseFrameColor").Set(true);
        camera->FindProperty("UseAntialiasing").Set(true);
        camera->FindProperty("AntialiasingIntensity").Set(0.5);
        camera->FindProperty("FrameSamplingCount").Set(9);
        camera->FindProperty("BackPlaneDistance").Set(250.0);
        camera->SetBackgroundFileName("/plates/plate.jpg");
        AddNode(scene, "Reference")->SetNodeAttribute(FbxOpticalReference::Create(scene, "Reference"));

        std::string text;
        FbxScene* back = RoundTrip(m.m, scene, layout, "camera", &text);
        ASSERT_NE(back, nullptr);
        if (!layout.binary) {
            EXPECT_NE(text.find("DisplayMode: 10"), std::string::npos);
        }
        FbxNode* shot = back->FindNodeByName("Shot");
        ASSERT_NE(shot, nullptr);
        FbxCamera* read = FbxCast<FbxCamera>(shot->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->FindProperty("ShowName").Get<bool>());
        EXPECT_FALSE(read->FindProperty("ShowGrid").Get<bool>());
        EXPECT_DOUBLE_EQ(read->FindProperty("BackgroundAlphaTreshold").Get<double>(), 0.25);
        EXPECT_TRUE(read->FindProperty("BackPlateCrop").Get<bool>());
        EXPECT_TRUE(read->FindProperty("BackPlateCenter").Get<bool>());
        EXPECT_FALSE(read->FindProperty("BackPlateFitImage").Get<bool>());
        EXPECT_FALSE(read->FindProperty("BackPlateKeepRatio").Get<bool>());
        const FbxDouble3 frame = read->FindProperty("FrameColor").Get<FbxDouble3>();
        EXPECT_DOUBLE_EQ(frame[1], 0.5);
        EXPECT_TRUE(read->FindProperty("UseFrameColor").Get<bool>());
        EXPECT_TRUE(read->FindProperty("UseAntialiasing").Get<bool>());
        EXPECT_DOUBLE_EQ(read->FindProperty("AntialiasingIntensity").Get<double>(), 0.5);
        EXPECT_EQ(read->FindProperty("FrameSamplingCount").Get<int>(), 9);
        EXPECT_DOUBLE_EQ(read->FindProperty("BackPlaneDistance").Get<double>(), 250.0);
        // The background's media is named after its file, extension kept.
        EXPECT_STREQ(camera->GetBackgroundMediaName(), "plate.jpg");
        ASSERT_NE(read->GetBackgroundMediaName(), nullptr);
        EXPECT_STREQ(read->GetBackgroundMediaName(), "plate.jpg");
        ASSERT_NE(read->GetBackgroundFileName(), nullptr);
        EXPECT_STREQ(read->GetBackgroundFileName(), "/plates/plate.jpg");
        FbxNode* reference = back->FindNodeByName("Reference");
        ASSERT_NE(reference, nullptr);
        ASSERT_NE(reference->GetNodeAttribute(), nullptr);
        EXPECT_EQ(reference->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eOpticalReference);
    }
}

// A camera whose background names the medium of a file texture of the
// scene takes that texture as its "Background Texture"; one whose medium
// names no texture keeps none.
TEST(Fbx5Models, ACameraBackgroundTakesTheFileTextureOfItsMedium) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "plates");
        FbxSurfaceLambert* material = nullptr;
        AddTexturedCard(scene, material)->SetName("plate.jpg");
        const char* cameras[][2] = {{"Shot", "/plates/plate.jpg"}, {"Wide", "/plates/sky.jpg"}};
        for (const auto& c : cameras) {
            FbxCamera* camera = FbxCamera::Create(scene, c[0]);
            AddNode(scene, c[0])->SetNodeAttribute(camera);
            camera->SetBackgroundFileName(c[1]);
        }
        FbxScene* back = RoundTrip(m.m, scene, layout, "plates", nullptr);
        ASSERT_NE(back, nullptr);
        auto background = [&](const char* name) {
            FbxNode* node = back->FindNodeByName(name);
            FbxCamera* camera = node ? FbxCast<FbxCamera>(node->GetNodeAttribute()) : nullptr;
            return camera ? camera->FindProperty("Background Texture") : FbxProperty();
        };
        FbxProperty shot = background("Shot");
        ASSERT_TRUE(shot.IsValid());
        ASSERT_EQ(shot.GetSrcObjectCount(), 1);
        auto* texture = FbxCast<FbxFileTexture>(shot.GetSrcObject(0));
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->GetName(), "plate.jpg");
        EXPECT_STREQ(texture->GetFileName(), "/textures/soot.png");
        FbxProperty wide = background("Wide");
        ASSERT_TRUE(wide.IsValid());
        EXPECT_EQ(wide.GetSrcObjectCount(), 0);
    }
}

// The scene's camera switcher comes back with the camera it shows, the
// names of the cameras and its cuts in the take, without taking a place in
// the node tree; a scene without cameras writes no "Switcher" block.
TEST(Fbx5Models, TheCameraSwitcherComesBackWithItsCameras) {
    for (const Layout& layout : kFive) {
        for (bool cameras : {true, false}) {
            SCOPED_TRACE(std::string(layout.name) + (cameras ? " with cameras" : " without cameras"));
            Manager m;
            FbxScene* scene = FbxScene::Create(m.m, "switched");
            if (cameras)
                for (const char* name : {"Wide", "Close"})
                    AddNode(scene, name)->SetNodeAttribute(FbxCamera::Create(scene, name));
            else
                AddNode(scene, "Empty");
            FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(scene, "Camera Switcher");
            FbxNode* switcher_node = FbxNode::Create(scene, "Camera Switcher");
            switcher_node->SetNodeAttribute(switcher);
            switcher->SetDefaultCameraIndex(2);
            scene->GetGlobalCameraSettings().SetCameraSwitcher(switcher);
            // The take cuts to the second camera at 1 s.
            FbxAnimStack* stack = FbxAnimStack::Create(scene, "Cut");
            FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
            stack->Add(layer);
            FbxProperty index = switcher->CameraIndex;
            FbxAnimCurveNode* cn = index.GetCurveNode(layer, true);
            ASSERT_NE(cn, nullptr);
            FbxAnimCurve* cut = cn->CreateCurve(cn->GetName(), 0U);
            for (int k = 0; k < 2; k++) {
                FbxTime t;
                t.SetSecondDouble(k);
                cut->KeyAdd(t);
                cut->KeySet(k, t, (float)(k + 1), FbxAnimCurveDef::eInterpolationConstant);
            }

            std::string text;
            FbxScene* back = RoundTrip(m.m, scene, layout, cameras ? "switcher" : "noswitcher", &text);
            ASSERT_NE(back, nullptr);
            if (!layout.binary) {
                EXPECT_EQ(text.find("Switcher:  {") != std::string::npos, cameras);
            }
            FbxCameraSwitcher* read = back->GetGlobalCameraSettings().GetCameraSwitcher();
            EXPECT_EQ(back->GetRootNode()->GetChildCount(), cameras ? 2 : 1);
            if (!cameras) continue;
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->GetDefaultCameraIndex(), 2);
            ASSERT_EQ(read->GetCameraNameCount(), 2);
            EXPECT_STREQ(read->GetCameraName(0), "Wide");
            EXPECT_STREQ(read->GetCameraName(1), "Close");
            FbxAnimStack* read_stack = back->GetSrcObject<FbxAnimStack>(0);
            ASSERT_NE(read_stack, nullptr);
            FbxProperty read_index = read->CameraIndex;
            FbxAnimCurveNode* read_cn = read_index.GetCurveNode(read_stack->GetLayer(0), false);
            ASSERT_NE(read_cn, nullptr);
            ASSERT_GT(read_cn->GetCurveCount(0), 0);
            ASSERT_EQ(read_cn->GetCurve(0)->KeyGetCount(), 2);
            EXPECT_FLOAT_EQ(read_cn->GetCurve(0)->KeyGetValue(1), 2.0f);
        }
    }
}

// The switcher's animated camera index counts in the camera names the file
// lists; once read it counts in the scene's cameras. Cameras made in
// another order than their nodes are listed in one order and read in the
// other, so each key must still show the camera it showed; a key past the
// names stays. Files of both FBX 5 layouts: the old one as our writer
// makes it, and 5.8 (an FBX 6 text of the scene stating that version);
// FBX 6 files keep the same rule.
TEST(Fbx5Models, TheSwitchersKeysShowTheSameCamerasAfterTheRead) {
    const Layout layouts[] = {
        kFive[0], kFive[1], {"fbx58_ascii", 6, false}, {"fbx6_ascii", 6, false}, {"fbx6_binary", 6, true}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "cut");
        FbxCamera* q = FbxCamera::Create(scene, "Q");
        FbxCamera* p = FbxCamera::Create(scene, "P");
        AddNode(scene, "P")->SetNodeAttribute(p);
        AddNode(scene, "Q")->SetNodeAttribute(q);
        FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(scene, "Camera Switcher");
        FbxNode::Create(scene, "Camera Switcher")->SetNodeAttribute(switcher);
        scene->GetGlobalCameraSettings().SetCameraSwitcher(switcher);
        for (int c = 0; c < scene->GetSrcObjectCount<FbxCamera>(); c++)
            switcher->AddCameraName(scene->GetSrcObject<FbxCamera>(c)->GetName());
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Cuts");
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
        stack->Add(layer);
        FbxAnimCurveNode* cn = switcher->CameraIndex.GetCurveNode(layer, true);
        ASSERT_NE(cn, nullptr);
        FbxAnimCurve* cuts = cn->CreateCurve(cn->GetName(), 0U);
        const float keys[] = {1, 2, 3};
        for (int k = 0; k < 3; k++) {
            FbxTime t;
            t.SetSecondDouble(k);
            cuts->KeyAdd(t);
            cuts->KeySet(k, t, keys[k], FbxAnimCurveDef::eInterpolationConstant);
        }
        // What each key showed: Q, P, none.
        const char* shown[] = {"Q", "P", nullptr};
        ASSERT_STREQ(scene->GetSrcObject<FbxCamera>(0)->GetName(), "Q");

        FbxScene* back = nullptr;
        if (std::string(layout.name) != "fbx58_ascii") {
            back = RoundTrip(m.m, scene, layout, "cuts", nullptr);
        } else {
            const std::string six = testing::TempDir() + "/cuts_fbx6.fbx";
            ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, layout, six), "");
            std::ifstream in(six, std::ios::binary);
            std::string text(std::istreambuf_iterator<char>(in), {});
            for (const auto& [from, to] :
                 {std::pair<std::string, std::string>{"FBX 6.1.0 project file", "FBX 5.8.0 project file"},
                  {"FBXVersion: 6100", "FBXVersion: 5800"}}) {
                const size_t at = text.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                text.replace(at, from.size(), to);
            }
            const std::string five = testing::TempDir() + "/cuts_fbx58.fbx";
            std::ofstream(five, std::ios::binary) << text;
            FbxStatus status;
            FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
            ASSERT_TRUE(reader.FileOpen(five.c_str())) << status.GetErrorString();
            EXPECT_FALSE(reader.IsBeforeLayout58());
            back = FbxScene::Create(m.m, "58");
            ASSERT_TRUE(reader.GetReadOptions(true) && reader.Read(back)) << status.GetErrorString();
        }
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetSrcObjectCount<FbxCamera>(), 2);
        // The other order than the names', or the test shows nothing.
        // Cameras by their nodes' names (FBX 5 attributes have none).
        auto named = [&](int i) { return back->GetSrcObject<FbxCamera>(i)->GetNode()->GetName(); };
        EXPECT_STREQ(named(0), "P");
        FbxCameraSwitcher* read = back->GetGlobalCameraSettings().GetCameraSwitcher();
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetCameraNameCount(), 2);
        EXPECT_STREQ(read->GetCameraName(0), "Q");
        FbxAnimStack* read_stack = back->GetSrcObject<FbxAnimStack>(0);
        ASSERT_NE(read_stack, nullptr);
        FbxAnimCurveNode* read_cn = read->CameraIndex.GetCurveNode(read_stack->GetLayer(0), false);
        ASSERT_NE(read_cn, nullptr);
        FbxAnimCurve* read_cuts = read_cn->GetCurve(0);
        ASSERT_NE(read_cuts, nullptr);
        ASSERT_EQ(read_cuts->KeyGetCount(), 3);
        for (int k = 0; k < 3; k++) {
            const int v = (int)read_cuts->KeyGetValue(k);
            if (!shown[k]) {
                EXPECT_EQ(v, 3);
                continue;
            }
            ASSERT_TRUE(v >= 1 && v <= 2) << k << ": " << v;
            EXPECT_STREQ(named(v - 1), shown[k]) << k;
        }
    }
}

// What FBX 5 reads of a 5.8 file's connections and takes, beside the same
// text as an FBX 6 file: FBX 5 knows no "OD" or "PP" connection, and only
// the general animation switch leaves its takes out.
TEST(Fbx5Models, Layout58FilesKeepTheFbx5Rules) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "rules");
    FbxNode* box = AddNode(scene, "Box");
    FbxNode* eye = FbxNode::Create(scene, "Eye");
    box->AddChild(eye);
    KeyChannel(box->LclTranslation, AddTake(scene, "Lift"), "X", 0, 2);
    const std::string written = testing::TempDir() + "/rules_written.fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, {"fbx6_ascii", 6, false}, written), "");
    std::ifstream in(written, std::ios::binary);
    std::string six(std::istreambuf_iterator<char>(in), {});
    const auto replace = [](std::string& t, const std::string& from, const std::string& to) {
        const size_t at = t.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        t.replace(at, from.size(), to);
    };
    replace(six, "Connect: \"OO\", \"Model::Eye\", \"Model::Box\"",
            "Connect: \"OD\", \"Model::Eye\", \"Model::Box\"\n"
            "\tConnect: \"PP\", \"Model::Box\", \"Lcl Translation\", \"Model::Eye\", \"Lcl Translation\"");
    std::string five = six;
    replace(five, "FBX 6.1.0 project file", "FBX 5.8.0 project file");
    replace(five, "FBXVersion: 6100", "FBXVersion: 5800");
    const std::string path58 = testing::TempDir() + "/rules_58.fbx", path6 = testing::TempDir() + "/rules_61.fbx";
    std::ofstream(path58, std::ios::binary) << five;
    std::ofstream(path6, std::ios::binary) << six;

    struct Case {
        const char* what;
        bool fbx5;
        const char* option_off;  // null: every option on
        bool eye_under_box, driven, takes;
    } cases[] = {
        {"5.8", true, nullptr, false, false, true},
        {"5.8 without the format's animation", true, "Import|AdvOptGrp|FileFormat|Fbx|Animation", false, false, true},
        {"5.8 without animation", true, "Import|IncludeGrp|Animation", false, false, false},
        {"6.1", false, nullptr, true, true, true},
        {"6.1 without the format's animation", false, "Import|AdvOptGrp|FileFormat|Fbx|Animation", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager read_manager;
        FbxIOSettings settings;
        if (c.option_off) settings.SetBoolProp(c.option_off, false);
        FbxStatus status;
        FbxScene* back = FbxScene::Create(read_manager.m, "read");
        bool ok = false;
        if (c.fbx5) {
            FbxReaderFbx5 reader(*read_manager.m, nullptr, 0, status);
            reader.SetIOSettings(&settings);
            ok = reader.FileOpen(path58.c_str()) && reader.GetReadOptions(true) && reader.Read(back);
            EXPECT_FALSE(reader.IsBeforeLayout58());
        } else {
            fbx_file_test::ProbedFbxReader reader(read_manager.m, path6);
            reader.SetIOSettings(&settings);
            ok = reader.ReadFile(path6, back);
            if (!ok) status = reader.Status();
        }
        ASSERT_TRUE(ok) << status.GetErrorString();
        FbxNode* read_box = back->FindNodeByName("Box");
        FbxNode* read_eye = back->FindNodeByName("Eye");
        ASSERT_TRUE(read_box && read_eye);
        EXPECT_EQ(read_eye->GetParent() == read_box, c.eye_under_box);
        EXPECT_EQ(read_eye->LclTranslation.GetSrcPropertyCount() > 0, c.driven);
        EXPECT_EQ(back->GetSrcObjectCount<FbxAnimStack>() > 0, c.takes);
    }
}

// A material's texture comes back placed, cropped, mapped, wrapped and
// blended as it was written, its settings named as the layout names them.
TEST(Fbx5Models, TextureSettingsComeBack) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "textured");
        FbxSurfaceLambert* material = nullptr;
        FbxFileTexture* texture = AddTexturedCard(scene, material);
        texture->SetTranslation(0.25, -0.5);
        texture->SetScale(2, 3);
        texture->SetRotation(0, 0, 45);
        texture->SetUVTranslation(FbxVector2(0.1, 0.2));
        texture->SetUVScaling(FbxVector2(4, 5));
        texture->SetDefaultAlpha(0.75);
        texture->SetAlphaSource(FbxTexture::eBlack);
        texture->SetCropping(1, 2, 3, 4);
        texture->SetMappingType(FbxTexture::ePlanar);
        texture->SetPlanarMappingNormal(FbxTexture::ePlanarNormalZ);
        texture->SetSwapUV(true);
        texture->SetTextureUse(FbxTexture::eLightMap);
        texture->SetWrapMode(FbxTexture::eClamp, FbxTexture::eRepeat);
        texture->SetBlendMode(FbxTexture::eModulate);

        std::string text;
        FbxScene* back = RoundTrip(m.m, scene, layout, "texture", &text);
        ASSERT_NE(back, nullptr);
        if (!layout.binary) {
            for (const char* written : {"Texture_Alpha_Source: \"Alpha_Black\"", "Texture_Mapping_Type: \"Planar\"",
                                        "Texture_Planar_Mapping_Normal: \"Z\"", "TextureUse: \"LightMap\""})
                EXPECT_NE(text.find(written), std::string::npos) << written;
        }
        FbxFileTexture* read = nullptr;
        for (int i = 0; i < back->GetSrcObjectCount<FbxFileTexture>() && !read; i++)
            if (std::string(back->GetSrcObject<FbxFileTexture>(i)->GetName()) == "Soot")
                read = back->GetSrcObject<FbxFileTexture>(i);
        ASSERT_NE(read, nullptr);
        EXPECT_DOUBLE_EQ(read->Translation.Get()[0], 0.25);
        EXPECT_DOUBLE_EQ(read->Translation.Get()[1], -0.5);
        EXPECT_DOUBLE_EQ(read->Scaling.Get()[1], 3.0);
        EXPECT_DOUBLE_EQ(read->Rotation.Get()[2], 45.0);
        EXPECT_DOUBLE_EQ(read->GetUVTranslation()[1], 0.2);
        EXPECT_DOUBLE_EQ(read->GetUVScaling()[0], 4.0);
        EXPECT_DOUBLE_EQ(read->GetDefaultAlpha(), 0.75);
        EXPECT_EQ(read->GetAlphaSource(), FbxTexture::eBlack);
        EXPECT_EQ(read->GetCropping0(), 1);
        EXPECT_EQ(read->GetCropping3(), 4);
        EXPECT_EQ(read->GetMappingType(), FbxTexture::ePlanar);
        EXPECT_EQ(read->GetPlanarMappingNormal(), FbxTexture::ePlanarNormalZ);
        EXPECT_TRUE(read->GetSwapUV());
        EXPECT_EQ(read->GetTextureUse(), FbxTexture::eLightMap);
        EXPECT_EQ(read->GetWrapModeU(), FbxTexture::eClamp);
        EXPECT_EQ(read->GetWrapModeV(), FbxTexture::eRepeat);
        EXPECT_EQ(read->GetBlendMode(), FbxTexture::eModulate);
    }
}

// A take animates textures and materials too: their keyed properties come
// back with their keys.
TEST(Fbx5Models, TakesCarryTextureAndMaterialAnimation) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "animated");
        FbxSurfaceLambert* material = nullptr;
        FbxFileTexture* texture = AddTexturedCard(scene, material);
        FbxAnimLayer* layer = AddTake(scene, "Flicker");
        const struct {
            FbxProperty property;
            const char* channel;
            float from, to;
        } keyed[] = {{texture->Translation, "X", 0.0f, 0.5f}, {material->Diffuse, "Y", 0.2f, 0.9f}};
        for (const auto& k : keyed) KeyChannel(k.property, layer, k.channel, k.from, k.to);

        FbxScene* back = RoundTrip(m.m, scene, layout, "objectanim", nullptr);
        ASSERT_NE(back, nullptr);
        FbxAnimStack* read_stack = nullptr;
        for (int i = 0; i < back->GetSrcObjectCount<FbxAnimStack>(); i++)
            if (std::string(back->GetSrcObject<FbxAnimStack>(i)->GetName()) == "Flicker")
                read_stack = back->GetSrcObject<FbxAnimStack>(i);
        ASSERT_NE(read_stack, nullptr);
        FbxAnimLayer* read_layer = read_stack->GetLayer(0);
        ASSERT_NE(read_layer, nullptr);
        const struct {
            FbxClassId id;
            const char* object;
            const char* property;
            unsigned channel;
            double to;
        } expected[] = {{FbxTexture::ClassId, "Soot", "Translation", 0, 0.5},
                        {FbxSurfaceMaterial::ClassId, "Ash", "DiffuseColor", 1, 0.9}};
        for (const auto& e : expected) {
            SCOPED_TRACE(e.object);
            FbxObject* object = nullptr;
            for (int i = 0; i < back->GetSrcObjectCount(FbxCriteria::ObjectType(e.id)) && !object; i++)
                if (std::string(back->GetSrcObject(FbxCriteria::ObjectType(e.id), i)->GetName()) == e.object)
                    object = back->GetSrcObject(FbxCriteria::ObjectType(e.id), i);
            ASSERT_NE(object, nullptr);
            FbxProperty p = object->FindProperty(e.property);
            ASSERT_TRUE(p.IsValid());
            FbxAnimCurveNode* cn = p.GetCurveNode(read_layer, false);
            ASSERT_NE(cn, nullptr);
            ASSERT_GT(cn->GetCurveCount(e.channel), 0);
            FbxAnimCurve* curve = cn->GetCurve(e.channel);
            ASSERT_EQ(curve->KeyGetCount(), 2);
            EXPECT_NEAR(curve->KeyGetValue(1), e.to, 1e-6);
        }
    }
}

// Texture layers after the first come back with their textures by
// polygon and their indexed UVs; a layer whose textures the layout cannot hold (direct
// reference) writes its block without texture information.
TEST(Fbx5Models, FurtherTextureLayersComeBack) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "layered");
        FbxNode* node = nullptr;
        FbxMesh* mesh = AddQuad(scene, "Quad", node);
        node->AddMaterial(FbxSurfaceLambert::Create(scene, "Plain"));
        mesh->CreateLayer();
        FbxLayer* second = mesh->GetLayer(mesh->CreateLayer());
        FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(mesh, "");
        textures->SetMappingMode(FbxLayerElement::eByPolygon);
        textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        textures->SetBlendMode(FbxLayerElementTexture::eModulate);
        for (const char* name : {"Dust", "Grime"}) {
            FbxFileTexture* t = FbxFileTexture::Create(scene, name);
            t->SetFileName((std::string("/textures/") + name + ".png").c_str());
            textures->GetDirectArray().Add(t);
        }
        textures->GetIndexArray().Add(1);
        textures->GetIndexArray().Add(0);
        second->SetTextures(FbxLayerElement::eTextureDiffuse, textures);
        FbxLayerElementUV* uv = FbxLayerElementUV::Create(mesh, "");
        uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        uv->GetDirectArray().Add(FbxVector2(0, 0));
        uv->GetDirectArray().Add(FbxVector2(1, 0.5));
        for (int k : {0, 1, 1, 1, 0, 0}) uv->GetIndexArray().Add(k);
        second->SetUVs(uv, FbxLayerElement::eTextureDiffuse);
        FbxLayer* third = mesh->GetLayer(mesh->CreateLayer());
        FbxLayerElementTexture* direct = FbxLayerElementTexture::Create(mesh, "");
        direct->SetMappingMode(FbxLayerElement::eAllSame);
        direct->SetReferenceMode(FbxLayerElement::eDirect);
        third->SetTextures(FbxLayerElement::eTextureDiffuse, direct);

        std::string text;
        FbxScene* back = RoundTrip(m.m, scene, layout, "layers", &text);
        ASSERT_NE(back, nullptr);
        if (!layout.binary) {
            EXPECT_NE(text.find("LayerIndex: 1"), std::string::npos);
            EXPECT_EQ(text.find("LayerTextureInfo", text.find("LayerIndex: 1")), std::string::npos);
        }
        FbxNode* read_node = back->FindNodeByName("Quad");
        ASSERT_NE(read_node, nullptr);
        FbxMesh* read = FbxCast<FbxMesh>(read_node->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        // Each polygon's texture of the further layer feeds the diffuse
        // channel of a copy of the material it wears; the layer keeps its
        // indexed UVs.
        FbxLayerElementMaterial* worn = read->GetElementMaterial(0);
        ASSERT_NE(worn, nullptr);
        ASSERT_EQ(worn->GetIndexArray().GetCount(), 2);
        EXPECT_EQ(PolygonTexture(read_node, 0), "Grime");
        EXPECT_EQ(PolygonTexture(read_node, 1), "Dust");
        EXPECT_STREQ(read_node->GetMaterial(worn->GetIndexArray().GetAt(1))->GetName(), "Plain");
        FbxLayerElementUV* read_uv = nullptr;
        for (int l = 1; l < read->GetLayerCount() && !read_uv; l++) {
            EXPECT_EQ(read->GetLayer(l)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr);
            read_uv = read->GetLayer(l)->GetUVs(FbxLayerElement::eTextureDiffuse);
        }
        ASSERT_NE(read_uv, nullptr);
        EXPECT_EQ(read_uv->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
        ASSERT_EQ(read_uv->GetIndexArray().GetCount(), 6);
        EXPECT_EQ(read_uv->GetIndexArray().GetAt(2), 1);
        EXPECT_DOUBLE_EQ(read_uv->GetDirectArray().GetAt(1)[1], 0.5);
    }
}

// A model lists the values its take animates beside its transform: its
// visibility, its light's colour, its camera's background or its IK
// effector's reach (then no longer written in the model), while a colour
// without keys is not listed; a marker's value is as soon as a curve
// animates it.
TEST(Fbx5Models, AnimatedValuesAreListedByKind) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "listed");
    FbxNode* lamp = AddNode(scene, "Lamp");
    FbxLight* light = FbxLight::Create(scene, "Lamp");
    lamp->SetNodeAttribute(light);
    FbxNode* shot = AddNode(scene, "Shot");
    FbxCamera* camera = FbxCamera::Create(scene, "Shot");
    shot->SetNodeAttribute(camera);
    FbxNode* effector = AddNode(scene, "Effector");
    FbxMarker* marker = FbxMarker::Create(scene, "Effector");
    marker->SetType(FbxMarker::eEffectorIK);
    effector->SetNodeAttribute(marker);
    FbxNode* dot = AddNode(scene, "Dot");
    FbxMarker* optical = FbxMarker::Create(scene, "Dot");
    optical->SetType(FbxMarker::eOptical);
    dot->SetNodeAttribute(optical);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Glow");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->Add(layer);
    const struct {
        FbxProperty property;
        bool keyed;
    } animated[] = {{lamp->Visibility, true},
                    {light->Color, true},
                    {camera->FindProperty("BackgroundColor"), false},
                    {marker->FindProperty("IK Reach Translation"), true},
                    {optical->GetOcclusion(), false}};
    for (const auto& a : animated) {
        FbxProperty p = a.property;
        FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
        ASSERT_NE(cn, nullptr);
        FbxAnimCurve* curve = cn->CreateCurve(cn->GetName(), 0U);
        if (!a.keyed) continue;
        FbxTime t;
        t.SetSecondDouble(1);
        curve->KeyAdd(t);
        curve->KeySet(0, t, 0.5f);
    }
    std::string text;
    ASSERT_NE(RoundTrip(m.m, scene, {"fbx5_ascii", 5, false}, "listed", &text), nullptr);
    const auto list_of = [&](const char* model) {
        const size_t at = text.find(std::string("Model: \"") + model + "\"");
        const size_t list = text.find("\tAnimated: ", at);
        return at == std::string::npos || list == std::string::npos ? std::string()
                                                                    : text.substr(list, text.find('\n', list) - list);
    };
    EXPECT_EQ(list_of("Lamp"),
              "\tAnimated: \"Lcl Translation\", \"Lcl Rotation\", \"Lcl Scaling\", \"Visibility\", \"Color\"");
    EXPECT_EQ(list_of("Shot"), "\tAnimated: \"Lcl Translation\", \"Lcl Rotation\", \"Lcl Scaling\"");
    EXPECT_EQ(list_of("Effector"),
              "\tAnimated: \"Lcl Translation\", \"Lcl Rotation\", \"Lcl Scaling\", \"IK Reach Translation\"");
    // A marker's value is listed as soon as a curve animates it.
    EXPECT_EQ(list_of("Dot"), "\tAnimated: \"Lcl Translation\", \"Lcl Rotation\", \"Lcl Scaling\", \"Occlusion\"");
    // The animated reach is the take's; the other one stays in the model.
    const size_t at = text.find("Model: \"Effector\"");
    const std::string body = text.substr(at, text.find("\nModel: ", at + 1) - at);
    EXPECT_EQ(body.find("IKReachTranslation:"), std::string::npos);
    EXPECT_NE(body.find("IKReachRotation:"), std::string::npos);
    EXPECT_NE(text.find("AnimatedProperty: \"mTranslationProperty\", \"mRotationProperty\", \"mScalingProperty\", "
                        "\"mVisibilityProperty\", \"mLightColor\""),
              std::string::npos);
}

// A patch comes back with its types, counts, display, steps, closed and
// capped flags, points, material and texture; without control points it is
// written as a null.
TEST(Fbx5Models, PatchesComeBack) {
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "patched");
        FbxNode* node = AddNode(scene, "Sheet");
        FbxPatch* patch = FbxPatch::Create(scene, "Sheet");
        patch->InitControlPoints(2, FbxPatch::eBSpline, 3, FbxPatch::eLinear);
        for (int i = 0; i < 6; i++) patch->SetControlPointAt(FbxVector4(i % 2, i / 2, 0.5 * i, 1), i);
        patch->SetSurfaceMode(2);
        patch->SetStep(4, 6);
        patch->SetClosed(true, false);
        patch->SetVCapped(false, true);
        node->SetNodeAttribute(patch);
        node->AddMaterial(FbxSurfaceLambert::Create(scene, "Cloth"));
        patch->CreateLayer();
        FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(patch, "");
        textures->SetMappingMode(FbxLayerElement::eAllSame);
        textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        FbxFileTexture* weave = FbxFileTexture::Create(scene, "Weave");
        weave->SetFileName("/textures/weave.png");
        textures->GetDirectArray().Add(weave);
        textures->GetIndexArray().Add(0);
        patch->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, textures);
        AddNode(scene, "Empty")->SetNodeAttribute(FbxPatch::Create(scene, "Empty"));

        std::string text;
        FbxScene* back = RoundTrip(m.m, scene, layout, "patch", &text);
        ASSERT_NE(back, nullptr);
        // A patch's texture layers are geometry layers from its first one.
        if (!layout.binary) {
            EXPECT_NE(text.find("LayerIndex: 0"), std::string::npos);
            EXPECT_NE(text.find("TextureMode: 2"), std::string::npos);
        }
        FbxNode* read_node = back->FindNodeByName("Sheet");
        ASSERT_NE(read_node, nullptr);
        FbxPatch* read = FbxCast<FbxPatch>(read_node->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetPatchUType(), FbxPatch::eBSpline);
        EXPECT_EQ(read->GetPatchVType(), FbxPatch::eLinear);
        EXPECT_EQ(read->GetUCount(), 2);
        EXPECT_EQ(read->GetVCount(), 3);
        EXPECT_EQ(read->GetSurfaceMode(), 2);
        EXPECT_EQ(read->GetUStep(), 4);
        EXPECT_EQ(read->GetVStep(), 6);
        EXPECT_TRUE(read->GetUClosed());
        EXPECT_FALSE(read->GetVClosed());
        EXPECT_FALSE(read->GetVCappedBottom());
        EXPECT_TRUE(read->GetVCappedTop());
        ASSERT_EQ(read->GetControlPointsCount(), 6);
        EXPECT_DOUBLE_EQ(read->GetControlPointAt(5)[2], 2.5);
        EXPECT_DOUBLE_EQ(read->GetControlPointAt(5)[1], 2.0);
        ASSERT_EQ(read_node->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
        EXPECT_STREQ(read_node->GetSrcObject<FbxSurfaceMaterial>(0)->GetName(), "Cloth");
        FbxLayerElementTexture* read_textures = nullptr;
        for (int l = 0; l < read->GetLayerCount() && !read_textures; l++)
            read_textures = read->GetLayer(l)->GetTextures(FbxLayerElement::eTextureDiffuse);
        ASSERT_NE(read_textures, nullptr);
        ASSERT_EQ(read_textures->GetDirectArray().GetCount(), 1);
        EXPECT_STREQ(read_textures->GetDirectArray().GetAt(0)->GetName(), "Weave");
        FbxNode* empty = back->FindNodeByName("Empty");
        ASSERT_NE(empty, nullptr);
        ASSERT_NE(empty->GetNodeAttribute(), nullptr);
        EXPECT_EQ(empty->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eNull);
    }
}

// A stereo camera has no body in this layout: its model block holds none,
// or a plain null when the models' contents are left out.
TEST(Fbx5Models, StereoCamerasWriteNoBody) {
    for (bool model : {true, false}) {
        SCOPED_TRACE(model);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "stereo");
        FbxNode* rig = AddNode(scene, "Rig");
        rig->SetNodeAttribute(FbxCameraStereo::Create(scene, "Rig"));
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Model", model);
        const std::string text = fbx_layouts_test::WriteFbx5Text(m.m, scene, &settings);
        const size_t at = text.find("Model: \"Rig\"");
        ASSERT_NE(at, std::string::npos);
        const std::string block = text.substr(at, text.find("\n}", at) - at);
        EXPECT_EQ(block.find("Type: \"Null\"") != std::string::npos, !model) << block;
        EXPECT_EQ(block.find("Camera"), std::string::npos) << block;
    }
}

// With the embed option a binary file carries each media file's bytes; a
// text file only names the file; without the option neither embeds.
TEST(Fbx5Models, MediaFilesAreEmbeddedInBinaryFilesOnRequest) {
    const std::string image = testing::TempDir() + "/fbx5_embedded_image.png";
    const std::string marker = "image bytes 0123456789";
    std::ofstream(image, std::ios::binary) << marker;
    for (bool binary : {true, false})
        for (bool embed : {true, false}) {
            SCOPED_TRACE(std::string(binary ? "binary" : "text") + (embed ? ", embedded" : ""));
            Manager m;
            FbxScene* scene = FbxScene::Create(m.m, "media");
            FbxFileTexture::Create(scene, "Image")->SetFileName(image.c_str());
            FbxIOSettings settings;
            settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", embed);
            FbxStatus status;
            FbxWriterFbx5 writer(*m.m, nullptr, 0, status, binary ? 1 : 0);
            writer.SetIOSettings(&settings);
            ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose());
            const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
            const std::string file(bytes.begin(), bytes.end());
            const bool inside = binary && embed;
            EXPECT_EQ(file.find(marker) != std::string::npos, inside);
            EXPECT_EQ(file.find("OriginalFilename") != std::string::npos, inside);
            EXPECT_NE(file.find("RelativeFilename"), std::string::npos);
            // The file, bytes and all, still reads.
            FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
            FbxScene* back = FbxScene::Create(m.m, "back");
            ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size()) && reader.Read(back))
                << status.GetErrorString();
        }
    std::remove(image.c_str());
}

// Keyed texture transforms and material colours are listed in their blocks;
// single values (a texture's alpha, a material's opacity) are not, though
// they are keyed too.
TEST(Fbx5Models, TextureAndMaterialBlocksListTheirKeyedChannels) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "animated");
    FbxSurfaceLambert* material = nullptr;
    FbxFileTexture* texture = AddTexturedCard(scene, material);
    FbxAnimLayer* layer = AddTake(scene, "Flicker");
    KeyChannel(texture->Rotation, layer, "Z", 0, 90);
    KeyChannel(texture->Translation, layer, "X", 0, 1);
    KeyChannel(material->Diffuse, layer, "Y", 0.2f, 0.9f);
    KeyChannel(material->Emissive, layer, "X", 0, 1);
    KeyChannel(material->TransparencyFactor, layer, nullptr, 0, 1);
    KeyChannel(texture->Alpha, layer, nullptr, 1, 0);
    FbxIOSettings settings;
    const std::string text = fbx_layouts_test::WriteFbx5Text(m.m, scene, &settings);
    auto block = [&](const std::string& head) {
        const size_t at = text.find(head);
        if (at == std::string::npos) return std::string("(none)");
        const size_t indent = text.rfind('\n', at);
        const std::string close = "\n" + text.substr(indent + 1, at - indent - 1) + "}";
        return text.substr(at, text.find(close, at) - at);
    };
    // The blocks end with the lists: nothing else is named in them.
    const std::string soot = block("Texture: \"Soot\""), ash = block("Material: \"Ash\"");
    const std::string soot_list = "\"Translation\", \"Rotation\"", ash_list = "\"Emissive\", \"Diffuse\"";
    EXPECT_NE(soot.find("AnimatedProperty: " + soot_list + "\n"), std::string::npos) << soot;
    EXPECT_EQ(soot.substr(soot.size() - soot_list.size() - 10), "Animated: " + soot_list) << soot;
    EXPECT_NE(ash.find("AnimatedProperty: " + ash_list + "\n"), std::string::npos) << ash;
    EXPECT_EQ(ash.substr(ash.size() - ash_list.size() - 10), "Animated: " + ash_list) << ash;
}

// A mesh's shape carries the offsets of its normals where the shape and its
// base both keep one normal per control point; otherwise zeros.
TEST(Fbx5Models, ShapesCarryTheOffsetsOfTheirNormals) {
    for (bool shape_normals : {true, false}) {
        SCOPED_TRACE(shape_normals ? "normals on both" : "normals on the base only");
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "shaped");
        FbxSurfaceLambert* material = nullptr;
        AddTexturedCard(scene, material);
        FbxMesh* mesh = FbxCast<FbxMesh>(scene->FindNodeByName("Card")->GetNodeAttribute());
        auto normals = [](FbxGeometryBase& g, const FbxVector4& last) {
            FbxLayerElementNormal* e = FbxLayerElementNormal::Create(&g, "");
            e->SetMappingMode(FbxLayerElement::eByControlPoint);
            e->SetReferenceMode(FbxLayerElement::eDirect);
            for (const FbxVector4& n : {FbxVector4(0, 0, 1), FbxVector4(0, 0, 1), last}) e->GetDirectArray().Add(n);
            if (g.GetLayerCount() == 0) g.CreateLayer();
            g.GetLayer(0)->SetNormals(e);
        };
        normals(*mesh, FbxVector4(0, 0, 1));
        FbxShape* shape = FbxShape::Create(scene, "Bulge");
        shape->InitControlPoints(3);
        for (int i = 0; i < 3; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
        shape->SetControlPointAt(FbxVector4(2, 0, 0.5), 2);
        if (shape_normals) normals(*shape, FbxVector4(0, 0.6, 0.8));
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "");
        blend->AddBlendShapeChannel(channel);
        channel->AddTargetShape(shape);
        mesh->AddDeformer(blend);
        FbxIOSettings settings;
        const std::string text = fbx_layouts_test::WriteFbx5Text(m.m, scene, &settings);
        const size_t at = text.find("Shape: \"Bulge\"");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string block = text.substr(at, text.find('}', at) - at);
        EXPECT_NE(block.find("Indexes: 2\n"), std::string::npos) << block;
        EXPECT_NE(block.find("Vertices: 0, 0, 0.5\n"), std::string::npos) << block;
        EXPECT_NE(block.find(shape_normals ? "Normals: 0, 0.6, -0.19999" : "Normals: 0, 0, 0\n"), std::string::npos)
            << block;
    }
}

// A material's "Shininess" channel holds a hundred times its keys in the
// file; the scene's keys stay exactly as they were.
TEST(Fbx5Models, MaterialShininessChannelsAreKeptInHundredths) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "shiny");
    FbxSurfaceLambert* material = nullptr;
    AddTexturedCard(scene, material);
    FbxProperty shininess = FbxProperty::Create(material, FbxDoubleDT(), "Shininess");
    shininess.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimLayer* layer = AddTake(scene, "Gleam");
    KeyChannel(shininess, layer, nullptr, 0.1f, 0.35f);
    FbxAnimCurve* curve = shininess.GetCurveNode(layer, false)->GetCurve(0);
    FbxIOSettings settings;
    const std::string text = fbx_layouts_test::WriteFbx5Text(m.m, scene, &settings);
    const size_t at = text.find("Material: \"Ash\"", text.find("Materials animation"));
    ASSERT_NE(at, std::string::npos) << text;
    const std::string block = text.substr(at, text.find("\n\t\t}", at) - at);
    EXPECT_NE(block.find("Channel: \"Shininess\""), std::string::npos) << block;
    EXPECT_NE(block.find("Key: 0, 10, L, 46186158000, 35, L"), std::string::npos) << block;
    EXPECT_EQ(curve->KeyGetValue(0), 0.1f);
    EXPECT_EQ(curve->KeyGetValue(1), 0.35f);
}

// The layout's files are written in the FBX 5 mode: models carry no block of
// their other properties, and curves are key lists of version 4004.
TEST(Fbx5Models, ModelsCarryNoPropertiesBlockAndCurvesAreOfVersion4004) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "plain");
    FbxNode* node = AddNode(scene, "Spinner");
    node->QuaternionInterpolate.Set(1);
    FbxAnimLayer* layer = AddTake(scene, "Spin");
    KeyChannel(node->LclRotation, layer, "Y", 0, 90);
    FbxIOSettings settings;
    const std::string text = fbx_layouts_test::WriteFbx5Text(m.m, scene, &settings);
    ASSERT_NE(text.find("Model: \"Spinner\""), std::string::npos) << text;
    EXPECT_EQ(text.find("QuaternionInterpolate"), std::string::npos);
    EXPECT_EQ(text.find("RotationSpaceForLimitOnly"), std::string::npos);
    EXPECT_NE(text.find("KeyVer: 4004"), std::string::npos);
    EXPECT_EQ(text.find("KeyVer: 4005"), std::string::npos);
}

// A cluster keeps the model its additive link works against, with that
// model's matrix, and its parent's matrix.
TEST(Fbx5Models, ClusterLinksKeepTheirAssociateModelAndParentMatrix) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "skinned");
    FbxSurfaceLambert* material = nullptr;
    AddTexturedCard(scene, material);
    FbxMesh* mesh = FbxCast<FbxMesh>(scene->FindNodeByName("Card")->GetNodeAttribute());
    FbxNode* bone = AddNode(scene, "Bone");
    FbxNode* rig = AddNode(scene, "Rig");
    FbxSkin* skin = FbxSkin::Create(scene, "");
    FbxCluster* cluster = FbxCluster::Create(scene, "");
    cluster->SetLink(bone);
    cluster->SetLinkMode(FbxCluster::eAdditive);
    cluster->SetAssociateModel(rig);
    cluster->AddControlPointIndex(1, 0.5);
    FbxAMatrix link, associate, parent;
    link.SetT(FbxVector4(1, 0, 0));
    associate.SetT(FbxVector4(0, 3, 0));
    parent.SetR(FbxVector4(0, 0, 90));
    cluster->SetTransformLinkMatrix(link);
    cluster->SetTransformAssociateModelMatrix(associate);
    cluster->SetTransformParentMatrix(parent);
    skin->AddCluster(cluster);
    mesh->AddDeformer(skin);
    for (const Layout& layout : kFive) {
        SCOPED_TRACE(layout.name);
        FbxScene* back = RoundTrip(m.m, scene, layout, "associate", nullptr);
        ASSERT_NE(back, nullptr);
        FbxMesh* read = FbxCast<FbxMesh>(back->FindNodeByName("Card")->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetDeformerCount(FbxDeformer::eSkin), 1);
        FbxCluster* c = FbxCast<FbxSkin>(read->GetDeformer(0, FbxDeformer::eSkin))->GetCluster(0);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->GetAssociateModel(), nullptr);
        EXPECT_STREQ(c->GetAssociateModel()->GetName(), "Rig");
        ASSERT_TRUE(c->IsTransformParentSet());
        FbxAMatrix a, p;
        c->GetTransformAssociateModelMatrix(a);
        c->GetTransformParentMatrix(p);
        for (int k = 0; k < 16; k++) {
            EXPECT_NEAR(a.mData[k / 4][k % 4], associate.mData[k / 4][k % 4], 1e-9) << k;
            EXPECT_NEAR(p.mData[k / 4][k % 4], parent.mData[k / 4][k % 4], 1e-9) << k;
        }
    }
}

// A model whose limits were never set keeps the scaling maximum of its
// property (one) when its pivots are read; a model with a "Limits" block
// gets its scaling default as that maximum (written by hand).
TEST(Fbx5Models, UnsetScalingLimitsKeepTheScalingMaximum) {
    Manager m;
    const std::string path = testing::TempDir() + "/scaling_max.fbx";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "; FBX 5.0.0 project file\n"
               "Model: \"Model::Pivoted\" {\n\tType: \"Null\"\n"
               "\tPivots:  {\n\t\tVersion: 1\n\t\tPackage:  {\n\t\t\tPivotEnabled: 1\n\t\t\tRotationPivot: 1,2,3\n"
               "\t\t}\n\t}\n}\n"
               "Model: \"Model::Held\" {\n\tType: \"Null\"\n"
               "\tLimits:  {\n\t\tSAuto: 0\n\t\tSXDefault: 2\n\t\tSYDefault: 3\n\t\tSZDefault: 4\n\t}\n"
               "\tPivots:  {\n\t\tVersion: 1\n\t\tPackage:  {\n\t\t\tPivotEnabled: 1\n\t\t\tRotationPivot: 1,2,3\n"
               "\t\t}\n\t}\n}\n";
    }
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    for (const auto& [name, max_wanted] : {std::pair{"Pivoted", FbxDouble3(1, 1, 1)}, {"Held", FbxDouble3(2, 3, 4)}}) {
        SCOPED_TRACE(name);
        FbxNode* node = back->FindNodeByName(name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetRotationPivot(FbxNode::eSourcePivot), FbxVector4(1, 2, 3, 0));
        const FbxDouble3 max = node->ScalingMax.Get();
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(max[k], max_wanted[k]) << k;
    }
}

// The textures of a mesh's layer 0 go out as its texture blocks and its
// texture ids: one per polygon by polygon, one for the whole model
// otherwise; they come back on the polygons' materials.
TEST(Fbx5Models, LayerZeroTexturesAreTheBodysTextures) {
    struct Case {
        FbxLayerElement::EMappingMode mapping;
        std::vector<const char*> names;
        std::vector<int> indices;
        const char* fields;
        const char *first, *second;
    };
    const Case cases[] = {
        {FbxLayerElement::eByPolygon, {"Dust", "Grime"}, {1, 0}, "TextureMode: \"ByPolygon\"", "Grime", "Dust"},
        {FbxLayerElement::eAllSame, {"Soot"}, {0}, "TextureMode: \"ByModel\"", "Soot", "Soot"},
        {FbxLayerElement::eAllSame, {"Dust", "Grime"}, {0}, "TextureMode: \"ByModel\"", "Dust", "Dust"},
    };
    for (const Case& c : cases) {
        for (const Layout& layout : kFive) {
            SCOPED_TRACE(std::string(layout.name) + " " + c.first);
            Manager m;
            FbxScene* scene = FbxScene::Create(m.m, "tiled");
            AddLayerTexturedTile(scene, c.mapping, c.names, c.indices);
            std::string text;
            FbxScene* back = RoundTrip(m.m, scene, layout, "layer0", &text);
            ASSERT_NE(back, nullptr);
            if (!layout.binary) {
                EXPECT_EQ(CountOf(text, "\tTexture: \""), c.names.size()) << text;
                EXPECT_NE(text.find(c.fields), std::string::npos);
                EXPECT_EQ(text.find("GeometryLayer"), std::string::npos);
            }
            FbxNode* read_node = back->FindNodeByName("Tile");
            ASSERT_NE(read_node, nullptr);
            EXPECT_EQ(PolygonTexture(read_node, 0), c.first);
            EXPECT_EQ(PolygonTexture(read_node, 1), c.second);
        }
    }
}

// Polygons that wear one material and show different textures come back
// each on a material of its own, a copy of the one they wore that carries
// only the polygon's texture; polygons that show the same one share it.
TEST(Fbx5Models, PolygonsOfOneMaterialKeepTheirOwnTextures) {
    struct Case {
        std::vector<const char*> names;
        std::vector<int> indices;
        const char *first, *second;
        int materials;
    };
    const Case cases[] = {
        {{"Dust", "Grime"}, {0, 1}, "Dust", "Grime", 2},
        {{"Dust", "Grime"}, {1, 0}, "Grime", "Dust", 2},
        {{"Dust", "Grime"}, {1, 1}, "Grime", "Grime", 1},
    };
    for (const Case& c : cases) {
        for (const Layout& layout : kFive) {
            SCOPED_TRACE(std::string(layout.name) + " " + c.first + " " + c.second);
            Manager m;
            FbxScene* scene = FbxScene::Create(m.m, "worn");
            FbxNode* node = nullptr;
            FbxMesh* mesh = AddQuad(scene, "Tile", node);
            node->AddMaterial(FbxSurfaceLambert::Create(scene, "Plain"));
            mesh->CreateLayer();
            FbxLayerElementMaterial* worn = FbxLayerElementMaterial::Create(mesh, "");
            worn->SetMappingMode(FbxLayerElement::eAllSame);
            worn->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            worn->GetIndexArray().Add(0);
            mesh->GetLayer(0)->SetMaterials(worn);
            FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(mesh, "");
            textures->SetMappingMode(FbxLayerElement::eByPolygon);
            textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            for (const char* name : c.names) {
                FbxFileTexture* t = FbxFileTexture::Create(scene, name);
                t->SetFileName((std::string("/textures/") + name + ".png").c_str());
                textures->GetDirectArray().Add(t);
            }
            for (int k : c.indices) textures->GetIndexArray().Add(k);
            mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, textures);

            FbxScene* back = RoundTrip(m.m, scene, layout, "one_material", nullptr);
            ASSERT_NE(back, nullptr);
            FbxNode* read_node = back->FindNodeByName("Tile");
            ASSERT_NE(read_node, nullptr);
            EXPECT_EQ(PolygonTexture(read_node, 0), c.first);
            EXPECT_EQ(PolygonTexture(read_node, 1), c.second);
            ASSERT_EQ(read_node->GetMaterialCount(), c.materials);
            for (int i = 0; i < read_node->GetMaterialCount(); i++) {
                FbxSurfaceMaterial* material = read_node->GetMaterial(i);
                const FbxProperty diffuse = material->FindProperty("DiffuseColor");
                EXPECT_EQ(diffuse.GetSrcObjectCount(FbxCriteria::ObjectType(FbxTexture::ClassId)), 1) << i;
            }
            FbxMesh* read = FbxCast<FbxMesh>(read_node->GetNodeAttribute());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr);
        }
    }
}

// A texture two layers use is written for each, and the further layer's
// ids name its own block; UVs given directly per polygon vertex go without
// an index list and come back in order.
TEST(Fbx5Models, EachLayerWritesItsOwnTextureBlocks) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "shared");
    FbxMesh* mesh = AddLayerTexturedTile(scene, FbxLayerElement::eByPolygon, {"Dust"}, {0, 0});
    FbxLayerElementUV* uv = FbxLayerElementUV::Create(mesh, "");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eDirect);
    for (int i = 0; i < 6; i++) uv->GetDirectArray().Add(FbxVector2(0.1 * i, 1 - 0.1 * i));
    mesh->GetLayer(0)->SetUVs(uv, FbxLayerElement::eTextureDiffuse);
    FbxLayer* second = mesh->GetLayer(mesh->CreateLayer());
    FbxLayerElementTexture* again = FbxLayerElementTexture::Create(mesh, "");
    again->SetMappingMode(FbxLayerElement::eAllSame);
    again->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    again->GetDirectArray().Add(
        mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse)->GetDirectArray().GetAt(0));
    again->GetIndexArray().Add(0);
    second->SetTextures(FbxLayerElement::eTextureDiffuse, again);

    std::string text;
    FbxScene* back = RoundTrip(m.m, scene, kFive[1], "shared", &text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CountOf(text, "\tTexture: \"Dust\""), 2u);
    EXPECT_EQ(text.find("TextureUVVerticeIndex"), std::string::npos);
    const size_t layer = text.find("GeometryLayer");
    ASSERT_NE(layer, std::string::npos);
    EXPECT_NE(text.find("TextureId: 1", layer), std::string::npos);
    EXPECT_LT(layer, text.find("GeometryVersion"));
    FbxMesh* read = FbxCast<FbxMesh>(back->FindNodeByName("Tile")->GetNodeAttribute());
    ASSERT_NE(read, nullptr);
    FbxLayerElementUV* read_uv = read->GetLayer(0)->GetUVs(FbxLayerElement::eTextureDiffuse);
    ASSERT_NE(read_uv, nullptr);
    ASSERT_EQ(read_uv->GetIndexArray().GetCount(), 6);
    for (int i = 0; i < 6; i++) {
        const FbxVector2 v = read_uv->GetDirectArray().GetAt(read_uv->GetIndexArray().GetAt(i));
        EXPECT_DOUBLE_EQ(v[0], 0.1 * i);
    }
}
