// Files of the FBX 5 layout 5.8 (objects and connections as FBX 6 lays them
// out) and the passes the FBX 5 reader runs on what it read of them. Our FBX
// 5 writer makes the older layout only, so the files here are FBX 6 text of
// a scene stating version 5.8; the same text as 6.1 shows what the FBX 6
// rules do instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

using Edits = std::vector<std::pair<std::string, std::string>>;

// The scene as FBX 6 text, every edit made once (each must be found).
std::string Fbx6Text(FbxManager* m, FbxScene* scene, const char* stem, const Edits& edits) {
    const std::string path = testing::TempDir() + "/" + stem + "_written.fbx";
    EXPECT_EQ(fbx_layouts_test::Write(m, scene, {"fbx6_ascii", 6, false}, path), "");
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// The text stating version 5.8 in place of 6.1.
std::string As58(std::string text) {
    for (const auto& [from, to] :
         Edits{{"FBX 6.1.0 project file", "FBX 5.8.0 project file"}, {"FBXVersion: 6100", "FBXVersion: 5800"}}) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// The text saved and read as the application reads a file: by the reader
// of the registry, which hands a 5.8 file to the FBX 5 reader and a 6.1
// one to the FBX 6 reader. Null when it fails.
FbxScene* ReadText(FbxManager* m, const std::string& text, const char* stem) {
    const std::string path = testing::TempDir() + "/" + stem + ".fbx";
    std::ofstream(path, std::ios::binary) << text;
    // The objects and connections layout, not the older one.
    EXPECT_NE(text.find("Definitions:"), std::string::npos);
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(m, path, &error);
    EXPECT_NE(scene, nullptr) << error;
    return scene;
}

FbxNode* AddNode(FbxScene* scene, const char* name) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    return node;
}

// A triangle node of the name with a material of its own whose diffuse
// colour takes a file texture of its own.
FbxNode* AddTexturedTriangle(FbxScene* scene, const char* name, const char* material_name, const char* texture_name,
                             const char* file) {
    FbxNode* node = AddNode(scene, name);
    FbxMesh* mesh = FbxMesh::Create(scene, name);
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i, i % 2, 0, 1), i);
    mesh->BeginPolygon();
    for (int i : {0, 1, 2}) mesh->AddPolygon(i);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    FbxSurfaceLambert* material = FbxSurfaceLambert::Create(scene, material_name);
    node->AddMaterial(material);
    FbxFileTexture* texture = FbxFileTexture::Create(scene, texture_name);
    texture->SetFileName(file);
    material->Diffuse.ConnectSrcObject(texture);
    return node;
}

}  // namespace

// Textures that are twins (equal settings and files, names that differ in
// a number at most) and materials that are twins (one name, equal values)
// give way to the first of them before the connections are made: whatever
// named the twin takes the one kept. The FBX 6 rules keep every texture and
// read the first material of a name only.
TEST(Fbx5Layout58, TwinTexturesAndMaterialsGiveWayBeforeTheConnections) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "twins");
    AddTexturedTriangle(scene, "A", "Ash", "Soot", "/textures/soot.png");
    AddTexturedTriangle(scene, "B", "Bark", "Soot1", "/textures/soot.png");
    AddTexturedTriangle(scene, "C", "Clay", "Mud", "/textures/mud.png");
    AddTexturedTriangle(scene, "D", "Clay", "Mud1", "/textures/mud.png");
    // The writer kept the two "Clay" apart; the file gives both one name,
    // as the models of an FBX 5 scene each bring their own copy.
    std::string six = Fbx6Text(m.m, scene, "twins", {});
    for (size_t at; (at = six.find("Clay_ncl1_1")) != std::string::npos;) six.replace(at, 11, "Clay");

    const struct {
        const char* what;
        bool fbx5;
        int textures, materials;
        const char* bark_texture;
        int clay_textures;
    } cases[] = {
        {"5.8", true, 2, 3, "Soot", 1},
        {"6.1", false, 4, 3, "Soot1", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manager read;
        FbxScene* back = ReadText(read.m, c.fbx5 ? As58(six) : six, c.fbx5 ? "twins_58" : "twins_61");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetSrcObjectCount<FbxFileTexture>(), c.textures);
        EXPECT_EQ(back->GetSrcObjectCount<FbxSurfaceMaterial>(), c.materials);
        auto material = [&](const char* node_name) {
            FbxNode* node = back->FindNodeByName(node_name);
            return node && node->GetMaterialCount() == 1 ? node->GetMaterial(0) : nullptr;
        };
        // The file textures a material's diffuse colour takes.
        auto diffuse_textures = [](FbxSurfaceMaterial* m) {
            std::vector<FbxFileTexture*> textures;
            FbxSurfaceLambert* lambert = FbxCast<FbxSurfaceLambert>(m);
            for (int i = 0; lambert && i < lambert->Diffuse.GetSrcObjectCount(); i++)
                if (auto* t = FbxCast<FbxFileTexture>(lambert->Diffuse.GetSrcObject(i))) textures.push_back(t);
            return textures;
        };
        const std::vector<FbxFileTexture*> bark = diffuse_textures(material("B"));
        ASSERT_EQ(bark.size(), 1u);
        EXPECT_STREQ(bark[0]->GetName(), c.bark_texture);
        EXPECT_STREQ(bark[0]->GetFileName(), "/textures/soot.png");
        FbxSurfaceMaterial* clay = material("C");
        ASSERT_NE(clay, nullptr);
        EXPECT_STREQ(clay->GetName(), "Clay");
        EXPECT_EQ(material("D"), clay);
        EXPECT_EQ((int)diffuse_textures(clay).size(), c.clay_textures);
        // Every texture still named by the geometry's layers is one the
        // scene holds.
        for (int g = 0; g < back->GetSrcObjectCount<FbxGeometry>(); g++) {
            FbxGeometry* geometry = back->GetSrcObject<FbxGeometry>(g);
            for (int l = 0; l < geometry->GetLayerCount(); l++) {
                FbxLayerElementTexture* e = geometry->GetLayer(l)->GetTextures(FbxLayerElement::eTextureDiffuse);
                for (int k = 0; e && k < e->GetDirectArray().GetCount(); k++)
                    EXPECT_TRUE(back->IsConnectedSrcObject(e->GetDirectArray().GetAt(k)));
            }
        }
    }
}

// The switcher's camera index is remapped in the first layer of each stack
// by the FBX 5 pass; a further layer keeps the values it was read with. The
// FBX 6 pass goes over every layer. Cameras P then Q, names Q then P: 1 and
// 2 swap, 3 names no camera and stays.
TEST(Fbx5Layout58, TheSwitcherRemapOfFbx5FilesLeavesFurtherLayersAlone) {
    const struct {
        const char* what;
        void (*remap)(FbxScene&);
        float second_layer[3];
    } cases[] = {
        {"FBX 5", &FbxReaderFbx5::RemapCameraSwitcherIndices, {1, 2, 3}},
        {"FBX 6", &FbxReaderFbx6::RemapCameraSwitcherIndices, {2, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "cuts");
        for (const char* name : {"P", "Q"}) AddNode(scene, name)->SetNodeAttribute(FbxCamera::Create(scene, name));
        FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(scene, "Camera Switcher");
        FbxNode::Create(scene, "Camera Switcher")->SetNodeAttribute(switcher);
        scene->GetGlobalCameraSettings().SetCameraSwitcher(switcher);
        for (const char* name : {"Q", "P"}) switcher->AddCameraName(name);
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Cuts");
        std::vector<FbxAnimCurveNode*> nodes;
        std::vector<FbxAnimCurve*> curves;
        for (const char* layer_name : {"Base Layer", "Overlay"}) {
            FbxAnimLayer* layer = FbxAnimLayer::Create(scene, layer_name);
            stack->Add(layer);
            FbxAnimCurveNode* node = switcher->CameraIndex.GetCurveNode(layer, true);
            ASSERT_NE(node, nullptr);
            node->SetChannelValue(0, 1);
            FbxAnimCurve* curve = node->CreateCurve(node->GetName(), 0U);
            ASSERT_NE(curve, nullptr);
            for (int k = 0; k < 3; k++) {
                FbxTime t;
                t.SetSecondDouble(k);
                curve->KeyAdd(t);
                curve->KeySet(k, t, (float)(k + 1), FbxAnimCurveDef::eInterpolationConstant);
            }
            nodes.push_back(node);
            curves.push_back(curve);
        }
        c.remap(*scene);
        EXPECT_EQ(nodes[0]->GetChannelValue<int>(0, 0), 2);
        EXPECT_EQ(nodes[1]->GetChannelValue<int>(0, 0), (int)c.second_layer[0]);
        const float first_layer[] = {2, 1, 3};
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(curves[0]->KeyGetValue(k), first_layer[k]) << k;
            EXPECT_FLOAT_EQ(curves[1]->KeyGetValue(k), c.second_layer[k]) << k;
        }
    }
}

// A texture connected to a camera model's "Background Texture" goes to the
// camera only under the FBX 6 rules: FBX 5 looks the property up on the
// model, which has none, and drops the record (its cameras take their
// backgrounds from the old layout's fields only).
TEST(Fbx5Layout58, OnlyFbx6FilesRedirectACamerasBackgroundTexture) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "plates");
    FbxCamera* camera = FbxCamera::Create(scene, "Shot");
    AddNode(scene, "Shot")->SetNodeAttribute(camera);
    FbxFileTexture* plate = FbxFileTexture::Create(scene, "Plate");
    plate->SetFileName("/plates/plate.jpg");
    camera->FindProperty("Background Texture").ConnectSrcObject(plate);
    const std::string six = Fbx6Text(m.m, scene, "plates", {});
    ASSERT_NE(six.find("Connect: \"OP\", \"Texture::Plate\", \"Model::Shot\", \"Background Texture\""),
              std::string::npos);
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        FbxScene* back = ReadText(read.m, fbx5 ? As58(six) : six, fbx5 ? "plates_58" : "plates_61");
        ASSERT_NE(back, nullptr);
        FbxNode* node = back->FindNodeByName("Shot");
        FbxCamera* read_camera = node ? node->GetCamera() : nullptr;
        ASSERT_NE(read_camera, nullptr);
        FbxProperty background = read_camera->FindProperty("Background Texture");
        ASSERT_TRUE(background.IsValid());
        EXPECT_EQ(background.GetSrcObjectCount(), fbx5 ? 0 : 1);
        if (!fbx5 && background.GetSrcObjectCount() == 1) {
            EXPECT_STREQ(background.GetSrcObject(0)->GetName(), "Plate");
        }
        // The texture itself is read either way.
        EXPECT_EQ(back->GetSrcObjectCount<FbxFileTexture>(), 1);
    }
}

// A spot light's cones, which FBX 6 text of this age writes as "HotSpot"
// and "Cone angle" only, become the light's angles in both layouts.
TEST(Fbx5Layout58, SpotConesOfA58FileBecomeTheLightsAngles) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "lamp");
    FbxLight* spot = FbxLight::Create(scene, "Spot");
    spot->LightType.Set(FbxLight::eSpot);
    spot->InnerAngle.Set(20.0);
    spot->OuterAngle.Set(45.0);
    AddNode(scene, "Lamp")->SetNodeAttribute(spot);
    const std::string six = Fbx6Text(m.m, scene, "lamp", {});
    ASSERT_NE(six.find("\"HotSpot\""), std::string::npos);
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        FbxScene* back = ReadText(read.m, fbx5 ? As58(six) : six, fbx5 ? "lamp_58" : "lamp_61");
        ASSERT_NE(back, nullptr);
        FbxNode* node = back->FindNodeByName("Lamp");
        FbxLight* light = node ? node->GetLight() : nullptr;
        ASSERT_NE(light, nullptr);
        EXPECT_DOUBLE_EQ(light->InnerAngle.Get(), 20.0);
        EXPECT_DOUBLE_EQ(light->OuterAngle.Get(), 45.0);
        EXPECT_FALSE(light->FindProperty("HotSpot").IsValid());
    }
}

// A texture a model shows through its layers, not through a material
// channel, ends on the diffuse channel of the material its polygons take.
TEST(Fbx5Layout58, LayerTexturesMoveOntoTheMaterials) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "layered");
    AddTexturedTriangle(scene, "A", "Ash", "Soot", "/textures/soot.png");
    const std::string six =
        Fbx6Text(m.m, scene, "layered",
                 {{"Connect: \"OP\", \"Texture::Soot\", \"Material::Ash\", \"DiffuseColor\"",
                   "Connect: \"OO\", \"Texture::Soot\", \"Model::A\""},
                  {"\t\tNodeAttributeName: \"Geometry::A",
                   "\t\tLayerElementTexture: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
                   "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
                   "\t\t\tBlendMode: \"Translucent\"\n\t\t\tTextureAlpha: 1\n\t\t\tTextureId: 0\n\t\t}\n"
                   "\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n"
                   "\t\t\t\tType: \"LayerElementTexture\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n"
                   "\t\tNodeAttributeName: \"Geometry::A"}});
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        FbxScene* back = ReadText(read.m, fbx5 ? As58(six) : six, fbx5 ? "layered_58" : "layered_61");
        ASSERT_NE(back, nullptr);
        FbxNode* node = back->FindNodeByName("A");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->GetMaterialCount(), 1);
        auto* material = FbxCast<FbxSurfaceLambert>(node->GetMaterial(0));
        ASSERT_NE(material, nullptr);
        ASSERT_EQ(material->Diffuse.GetSrcObjectCount(), 1);
        EXPECT_STREQ(material->Diffuse.GetSrcObject(0)->GetName(), "Soot");
    }
}

// The scene read into is emptied first, in both layouts: only the file's
// nodes, materials and takes are in it afterwards.
TEST(Fbx5Layout58, TheSceneReadIntoIsEmptiedFirst) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "fresh");
    AddTexturedTriangle(scene, "A", "Ash", "Soot", "/textures/soot.png");
    const std::string six = Fbx6Text(m.m, scene, "fresh", {});
    const std::string old_layout = testing::TempDir() + "/fresh_fbx5.fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, {"fbx5_ascii", 5, false}, old_layout), "");
    for (bool layout58 : {true, false}) {
        SCOPED_TRACE(layout58 ? "5.8" : "old layout");
        Manager read;
        FbxScene* back = FbxScene::Create(read.m, "stale");
        AddTexturedTriangle(back, "Stale", "Rust", "Grime", "/textures/grime.png");
        FbxAnimStack::Create(back, "Old take");
        std::string path = old_layout;
        if (layout58) {
            path = testing::TempDir() + "/fresh_58.fbx";
            std::ofstream(path, std::ios::binary) << As58(six);
        }
        FbxStatus status;
        FbxReaderFbx5 reader(*read.m, nullptr, 0, status);
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(back))
            << status.GetErrorString();
        EXPECT_EQ(reader.IsBeforeLayout58(), !layout58);
        EXPECT_EQ(back->FindNodeByName("Stale"), nullptr);
        EXPECT_NE(back->FindNodeByName("A"), nullptr);
        EXPECT_EQ(back->GetRootNode()->GetChildCount(), 1);
        EXPECT_EQ(back->GetSrcObjectCount<FbxAnimStack>(), 0);
        for (int i = 0; i < back->GetSrcObjectCount<FbxSurfaceMaterial>(); i++)
            EXPECT_STRNE(back->GetSrcObject<FbxSurfaceMaterial>(i)->GetName(), "Rust");
    }
}

// A connection given twice makes one: a node whose material record is
// repeated holds that material once (in FBX 7 files a repeat is one more
// material index).
TEST(Fbx5Layout58, ARepeatedConnectionIsMadeOnce) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "repeat");
    AddTexturedTriangle(scene, "A", "Ash", "Soot", "/textures/soot.png");
    const std::string six = Fbx6Text(
        m.m, scene, "repeat",
        {{"Connect: \"OO\", \"Material::Ash\", \"Model::A\"",
          "Connect: \"OO\", \"Material::Ash\", \"Model::A\"\n\tConnect: \"OO\", \"Material::Ash\", \"Model::A\""},
         {"Connect: \"OO\", \"Model::A\", \"Model::Scene\"",
          "Connect: \"OO\", \"Model::A\", \"Model::Scene\"\n\tConnect: \"OO\", \"Model::A\", \"Model::Scene\""}});
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        FbxScene* back = ReadText(read.m, fbx5 ? As58(six) : six, fbx5 ? "repeat_58" : "repeat_61");
        ASSERT_NE(back, nullptr);
        FbxNode* node = back->FindNodeByName("A");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetMaterialCount(), 1);
        EXPECT_EQ(back->GetRootNode()->GetChildCount(), 1);
    }
}

// The gobos of a 5.8 file's "GoboManager" block go to the lights they are
// assigned to, as in the older layout; the option leaves them out, and the
// FBX 6 rules know no such block.
TEST(Fbx5Layout58, GobosGoToTheirLights) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "gobos");
    FbxLight* spot = FbxLight::Create(scene, "Spot");
    spot->LightType.Set(FbxLight::eSpot);
    AddNode(scene, "Spot")->SetNodeAttribute(spot);
    const std::string six = Fbx6Text(m.m, scene, "gobos", {}) +
                            "GoboManager: {\n"
                            "\tGobo: {\n\t\tGoboName: \"Gobo::Leaves\"\n\t\tGoboPath: \"/maps/leaves.png\"\n"
                            "\t\tDrawComponent: 1,0,1\n\t}\n"
                            "\tLightGobo: \"Model::Spot\", \"Gobo::Leaves\"\n"
                            "}\n";
    const struct {
        const char* what;
        bool fbx5, option;
        const char* file;
    } cases[] = {
        {"5.8", true, true, "/maps/leaves.png"}, {"5.8 without gobos", true, false, ""}, {"6.1", false, true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manager read;
        const std::string path = testing::TempDir() + "/gobos_" + (c.fbx5 ? "58" : "61") + ".fbx";
        std::ofstream(path, std::ios::binary) << (c.fbx5 ? As58(six) : six);
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Gobo", c.option);
        FbxStatus status;
        FbxScene* back = FbxScene::Create(read.m, "read");
        bool ok = false;
        if (c.fbx5) {
            FbxReaderFbx5 reader(*read.m, nullptr, 0, status);
            reader.SetIOSettings(&settings);
            ok = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(back);
        } else {
            fbx_file_test::ProbedFbxReader reader(read.m, path);
            reader.SetIOSettings(&settings);
            ok = reader.ReadFile(path, back);
            if (!ok) status = reader.Status();
        }
        ASSERT_TRUE(ok) << status.GetErrorString();
        FbxNode* node = back->FindNodeByName("Spot");
        FbxLight* light = node ? node->GetLight() : nullptr;
        ASSERT_NE(light, nullptr);
        EXPECT_STREQ(light->FileName.Get().Buffer(), c.file);
        if (*c.file) {
            EXPECT_FALSE(light->DrawVolumetricLight.Get());
            EXPECT_TRUE(light->DrawFrontFacingVolumetricLight.Get());
        }
    }
}

// An FBX 6.1 file's import is announced and reported once; a 5.8 file's,
// read by the FBX 5 reader, is neither (nor by the reader it hands the
// objects to).
TEST(Fbx5Layout58, OnlyTheFbx6ImportIsAnnouncedAndReported) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "events");
    AddNode(scene, "Box");
    const std::string six = Fbx6Text(m.m, scene, "events", {});
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        std::vector<std::string> heard;
        FbxEmitter& emitter = read.m->GetEventEmitter();
        emitter.AddHandler<FbxEventPreImport>([&](const FbxEventPreImport& e) { heard.push_back(e.GetEventName()); });
        emitter.AddHandler<FbxEventPostImport>([&](const FbxEventPostImport& e) { heard.push_back(e.GetEventName()); });
        ASSERT_NE(ReadText(read.m, fbx5 ? As58(six) : six, fbx5 ? "events_58" : "events_61"), nullptr);
        const std::vector<std::string> expected =
            fbx5 ? std::vector<std::string>{} : std::vector<std::string>{"FbxEventPreImport", "FbxEventPostImport"};
        EXPECT_EQ(heard, expected);
    }
}

// Skins and clusters of FBX 5 files say whether they are multi-layered;
// FBX 6 files keep no such field, so what the text holds is not read there.
TEST(Fbx5Layout58, SkinsAndClustersTakeTheirMultiLayerFlag) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "rig");
    FbxNode* body = AddTexturedTriangle(scene, "Body", "Skin", "SkinTex", "skin.png");
    FbxNode* bone = AddNode(scene, "Bone");
    FbxSkin* skin = FbxSkin::Create(scene, "BodySkin");
    FbxCluster* cluster = FbxCluster::Create(scene, "BoneCluster");
    cluster->SetLink(bone);
    for (int i = 0; i < 3; i++) cluster->AddControlPointIndex(i, 1.0);
    skin->AddCluster(cluster);
    body->GetMesh()->AddDeformer(skin);
    const std::string six = Fbx6Text(m.m, scene, "rig", {});
    const size_t skin_at = six.find("\"Deformer::BodySkin\", \"Skin\" {");
    const size_t cluster_at = six.find("\"SubDeformer::BoneCluster\", \"Cluster\" {");
    ASSERT_NE(skin_at, std::string::npos);
    ASSERT_NE(cluster_at, std::string::npos);
    // The flag goes right after each record's opening line.
    auto with_flag = [&](const char* value) {
        std::string text = six;
        for (size_t at : {std::max(skin_at, cluster_at), std::min(skin_at, cluster_at)}) {
            const size_t eol = text.find('\n', at);
            text.insert(eol + 1, std::string("\t\tMultiLayer: ") + value + "\n");
        }
        return text;
    };
    const struct {
        const char* value;
        bool fbx5;
        bool expected;
    } cases[] = {{"1", true, true}, {"7", true, true}, {"0", true, false}, {"1", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fbx5 ? "5.8 " : "6.1 ") + c.value);
        Manager read;
        const std::string text = with_flag(c.value);
        FbxScene* back = ReadText(read.m, c.fbx5 ? As58(text) : text, c.fbx5 ? "rig_58" : "rig_61");
        ASSERT_NE(back, nullptr);
        FbxNode* node = back->FindNodeByName("Body");
        FbxMesh* mesh = node ? node->GetMesh() : nullptr;
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
        auto* read_skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
        ASSERT_EQ(read_skin->GetClusterCount(), 1);
        EXPECT_EQ(read_skin->GetMultiLayer(), c.expected);
        EXPECT_EQ(read_skin->GetCluster(0)->GetMultiLayer(), c.expected);
    }
}

// A new deformer or sub-deformer is not multi-layered.
TEST(Fbx5Layout58, NewDeformersAreNotMultiLayered) {
    Manager m;
    FbxSkin* skin = FbxSkin::Create(m.m, "skin");
    FbxCluster* cluster = FbxCluster::Create(m.m, "cluster");
    EXPECT_FALSE(skin->GetMultiLayer());
    EXPECT_FALSE(cluster->GetMultiLayer());
    skin->SetMultiLayer(true);
    cluster->SetMultiLayer(true);
    EXPECT_TRUE(skin->GetMultiLayer());
    EXPECT_TRUE(cluster->GetMultiLayer());
}

// A 5.8 file's shape blocks keep the FBX 5 rules: an unnamed channel, and
// an index of no point said while the read goes on.
TEST(Fbx5Layout58, ShapeBlocksKeepTheFbx5Rules) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = AddTexturedTriangle(scene, "Tri", "Paint", "Wood", "wood.png");
    FbxMesh* mesh = node->GetMesh();
    FbxShape* shape = FbxShape::Create(scene, "Smile.Mouth");
    shape->InitControlPoints(3);
    for (int i = 0; i < 3; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
    shape->SetControlPointAt(FbxVector4(2, 1, 3, 1), 2);
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Smile");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Mouth");
    blend->AddBlendShapeChannel(channel);
    channel->AddTargetShape(shape);
    mesh->AddDeformer(blend);
    const std::string text = As58(Fbx6Text(m.m, scene, "shapes58", {{"Indexes: 2", "Indexes: 9"}}));
    FbxScene* read = ReadText(m.m, text, "shapes58");
    ASSERT_NE(read, nullptr);
    FbxNode* tri = read->FindNodeByName("Tri");
    ASSERT_NE(tri, nullptr);
    ASSERT_NE(tri->GetMesh(), nullptr);
    ASSERT_EQ(tri->GetMesh()->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    auto* back = static_cast<FbxBlendShape*>(tri->GetMesh()->GetDeformer(0, FbxDeformer::eBlendShape));
    EXPECT_STREQ(back->GetName(), "");
    ASSERT_EQ(back->GetBlendShapeChannelCount(), 1);
    EXPECT_STREQ(back->GetBlendShapeChannel(0)->GetName(), "");
    FbxShape* target = back->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_NE(target, nullptr);
    // The offset of the point the file names wrongly is left out.
    EXPECT_EQ(target->GetControlPointAt(2)[2], 0.0);
}

// The layer elements of a 5.8 file follow the FBX 5 rules: the kinds that
// layout knows (here a texture element of its own mapping and ids), and
// none of the later ones (smoothing, creases); "ByEdge" is no mapping
// there. The same text as 6.1 reads every kind.
TEST(Fbx5Layout58, LayerElementsFollowTheFbx5Kinds) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "kinds");
    FbxNode* node = AddTexturedTriangle(scene, "A", "Ash", "Soot", "/textures/soot.png");
    node->GetMesh()->BeginPolygon();
    for (int i : {0, 2, 1}) node->GetMesh()->AddPolygon(i);
    node->GetMesh()->EndPolygon();
    FbxLayerElementSmoothing* smoothing = node->GetMesh()->CreateElementSmoothing();
    smoothing->SetMappingMode(FbxLayerElement::eByPolygon);
    for (int v : {1, 0}) smoothing->GetDirectArray().Add(v);
    FbxLayerElementCrease* crease = FbxLayerElementCrease::Create(node->GetMesh(), "");
    node->GetMesh()->GetLayer(0)->SetVertexCrease(crease);
    crease->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 3; i++) crease->GetDirectArray().Add(0.5);
    const std::string six =
        Fbx6Text(m.m, scene, "kinds",
                 {{"Connect: \"OP\", \"Texture::Soot\", \"Material::Ash\", \"DiffuseColor\"",
                   "Connect: \"OO\", \"Texture::Soot\", \"Model::A\""},
                  {"\t\tNodeAttributeName: \"Geometry::A",
                   "\t\tLayerElementTexture: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"Layer::Paint\"\n"
                   "\t\t\tMappingInformationType: \"ByPolygon\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
                   "\t\t\tBlendMode: \"Translucent\"\n\t\t\tTextureAlpha: 0.5\n\t\t\tTextureId: 0,-1\n\t\t}\n"
                   "\t\tLayerElementPolygonGroup: 0 {\n\t\t\tVersion: 100\n"
                   "\t\t\tMappingInformationType: \"ByEdge\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
                   "\t\t\tPolygonGroup: 0\n\t\t}\n"
                   "\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n"
                   "\t\t\t\tType: \"LayerElementTexture\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
                   "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementPolygonGroup\"\n\t\t\t\tTypedIndex: 0\n"
                   "\t\t\t}\n\t\t}\n"
                   "\t\tNodeAttributeName: \"Geometry::A"}});
    ASSERT_NE(six.find("LayerElementSmoothing"), std::string::npos);
    ASSERT_NE(six.find("LayerElementVertexCrease"), std::string::npos);
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        FbxScene* back = ReadText(read.m, fbx5 ? As58(six) : six, fbx5 ? "kinds_58" : "kinds_61");
        ASSERT_NE(back, nullptr);
        FbxNode* a = back->FindNodeByName("A");
        ASSERT_NE(a, nullptr);
        FbxMesh* mesh = a->GetMesh();
        ASSERT_NE(mesh, nullptr);
        FbxLayer* layer = mesh->GetLayer(0);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetSmoothing() != nullptr, !fbx5);
        EXPECT_EQ(layer->GetVertexCrease() != nullptr, !fbx5);
        FbxLayerElementPolygonGroup* groups = layer->GetPolygonGroups();
        ASSERT_NE(groups, nullptr);
        EXPECT_EQ(groups->GetMappingMode(), fbx5 ? FbxLayerElement::eNone : FbxLayerElement::eByEdge);
        // The layer's textures move onto the materials: the first
        // polygon's material takes the texture, the second's does not.
        ASSERT_EQ(a->GetMaterialCount(), 2);
        int textured = 0;
        for (int i = 0; i < 2; i++)
            if (auto* material = FbxCast<FbxSurfaceLambert>(a->GetMaterial(i)))
                textured += material->Diffuse.GetSrcObjectCount();
        EXPECT_EQ(textured, 1);
    }
}

// What the options said of a 5.8 file before the read (its counts, its
// protection, the take chosen) is what they still say after it.
TEST(Fbx5Layout58, TheReadLeavesTheOptionsAsTheyWereBeforeIt) {
    Manager m;
    FbxStatus status;
    FbxIOSettings options;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    reader.SetIOSettings(&options);
    ASSERT_TRUE(reader.FileOpen(fbx_file_test::Data("fbx5/handwritten_cube_layout58.fbx").c_str()))
        << status.GetErrorString();
    ASSERT_FALSE(reader.IsBeforeLayout58());
    ASSERT_TRUE(reader.GetReadOptions(true)) << status.GetErrorString();
    const std::string base = "Import|AdvOptGrp|FileFormat|Fbx|";
    options.SetStringProp((base + "Current_Take_Name").c_str(), "Chosen");
    auto said = [&]() {
        std::string text;
        for (const char* name : {"Model_Count", "Device_Count", "Character_Count", "Media_Count"})
            text += std::string(name) + "=" + std::to_string(options.GetIntProp((base + name).c_str(), -1)) + " ";
        for (const char* name : {"Password_Enable", "Template"})
            text += std::string(name) + "=" + (options.GetBoolProp((base + name).c_str(), false) ? "1 " : "0 ");
        return text + options.GetStringProp((base + "Current_Take_Name").c_str(), "");
    };
    const std::string before = said();
    FbxScene* scene = FbxScene::Create(m.m, "58");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    EXPECT_EQ(said(), before);
}

// A texture of a 5.8 file takes its name from "TextureName" and, when no
// clip is connected to it, its media from "Media", as a 6.1 file's does.
TEST(Fbx5Layout58, TexturesTakeTheirNameAndMediaFromTheirFields) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "named");
    AddTexturedTriangle(scene, "A", "Ash", "Soot", "/textures/soot.png");
    const std::string six = Fbx6Text(m.m, scene, "named",
                                     {{"TextureName: \"Texture::Soot\"", "TextureName: \"Texture::Ember\""},
                                      {"Media: \"Video::Soot\"", "Media: \"Video::Glow\""},
                                      {"Connect: \"OO\", \"Video::Soot\", \"Texture::Soot\"", ""}});
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        FbxScene* back = ReadText(read.m, fbx5 ? As58(six) : six, fbx5 ? "named_58" : "named_61");
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetSrcObjectCount<FbxFileTexture>(), 1);
        FbxFileTexture* texture = back->GetSrcObject<FbxFileTexture>(0);
        EXPECT_STREQ(texture->GetName(), "Ember");
        EXPECT_STREQ(texture->GetMediaName(), "Glow");
    }
}

// A NURBS of a 5.8 file whose knots do not fit its grid stays the model's,
// its fault said; the FBX 6 rules leave it out.
TEST(Fbx5Layout58, AFaultyNurbsStaysTheModels) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "nurbs");
    FbxNode* sheet = AddNode(scene, "Sheet");
    FbxNurbs* nurbs = FbxNurbs::Create(scene, "Sheet");
    nurbs->SetOrder(2, 2);
    nurbs->InitControlPoints(2, FbxNurbs::eOpen, 2, FbxNurbs::eOpen);
    nurbs->SetStep(1, 1);
    for (int i = 0; i < 4; i++) nurbs->SetControlPointAt(FbxVector4(i & 1, i >> 1, 0, 1), i);
    const double knots[4] = {0, 0, 1, 1};
    std::copy(knots, knots + 4, nurbs->GetUKnotVector());
    std::copy(knots, knots + 4, nurbs->GetVKnotVector());
    sheet->SetNodeAttribute(nurbs);
    const std::string six = Fbx6Text(m.m, scene, "nurbs", {{"KnotVectorU: 0, 0, 1, 1", "KnotVectorU: 0, 0, 1"}});
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        const std::string path = testing::TempDir() + (fbx5 ? "/nurbs_58.fbx" : "/nurbs_61.fbx");
        std::ofstream(path, std::ios::binary) << (fbx5 ? As58(six) : six);
        FbxStatus status;
        FbxScene* back = fbx_file_test::ReadScene(read.m, path, status, false);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        FbxNode* node = back->FindNodeByName("Sheet");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(FbxCast<FbxNurbs>(node->GetNodeAttribute()) != nullptr, fbx5);
    }
}

// A 5.8 file's materials are Phong ones whatever their shading model, which
// they keep in lower case, and records of kinds the layout does not know
// make no object; the FBX 6 rules make a Lambert material and keep the
// container.
TEST(Fbx5Layout58, MaterialsArePhongAndUnknownRecordsMakeNothing) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "kinds");
    AddTexturedTriangle(scene, "A", "Ash", "Soot", "/textures/soot.png");
    FbxContainer::Create(scene, "Box");
    const std::string six = Fbx6Text(m.m, scene, "kinds", {{"ShadingModel: \"lambert\"", "ShadingModel: \"Lambert\""}});
    ASSERT_NE(six.find("Container: \"Container::Box\""), std::string::npos);
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        FbxScene* back = ReadText(read.m, fbx5 ? As58(six) : six, fbx5 ? "kinds_58" : "kinds_61");
        ASSERT_NE(back, nullptr);
        FbxNode* node = back->FindNodeByName("A");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->GetMaterialCount(), 1);
        FbxSurfaceMaterial* material = node->GetMaterial(0);
        EXPECT_EQ(FbxCast<FbxSurfacePhong>(material) != nullptr, fbx5);
        EXPECT_NE(FbxCast<FbxSurfaceLambert>(material), nullptr);
        if (fbx5) {
            EXPECT_STREQ(material->ShadingModel.Get().Buffer(), "lambert");
        }
        EXPECT_EQ(back->GetSrcObjectCount<FbxContainer>(), fbx5 ? 0 : 1);
    }
}

// A 5.8 file's mesh has no smoothness or edges of its own, and an index of
// no control point leaves it out of a relaxed read too, said as the FBX 5
// layout says it; the FBX 6 rules read all three.
TEST(Fbx5Layout58, MeshesReadAsTheFbx5LayoutHasThem) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "meshes");
    AddTexturedTriangle(scene, "A", "Ash", "Soot", "/textures/soot.png");
    AddTexturedTriangle(scene, "B", "Bark", "Bole", "/textures/bole.png");
    std::string six = Fbx6Text(m.m, scene, "meshes", {});
    // Mesh A: smoothness and edges; mesh B: an index past its points.
    const size_t a = six.find("PolygonVertexIndex: ");
    ASSERT_NE(a, std::string::npos);
    six.insert(a, "Smoothness: 2\n\t\tEdges: 0,1,2\n\t\t");
    const size_t b = six.find("PolygonVertexIndex: ", six.find("PolygonVertexIndex: ") + 1);
    ASSERT_NE(b, std::string::npos);
    six.replace(b, std::string("PolygonVertexIndex: 0,1,-3").size(), "PolygonVertexIndex: 0,7,-3");
    for (bool fbx5 : {true, false}) {
        SCOPED_TRACE(fbx5 ? "5.8" : "6.1");
        Manager read;
        const std::string path = testing::TempDir() + (fbx5 ? "/meshes_58.fbx" : "/meshes_61.fbx");
        std::ofstream(path, std::ios::binary) << (fbx5 ? As58(six) : six);
        FbxStatus status;
        FbxScene* back = fbx_file_test::ReadScene(read.m, path, status, false);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        ASSERT_NE(back->FindNodeByName("A"), nullptr);
        FbxMesh* mesh = back->FindNodeByName("A")->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetMeshEdgeCount(), fbx5 ? 0 : 3);
        EXPECT_EQ(mesh->GetSmoothness() == 2, !fbx5);
        ASSERT_NE(back->FindNodeByName("B"), nullptr);
        EXPECT_EQ(back->FindNodeByName("B")->GetMesh() == nullptr, fbx5);
        EXPECT_EQ(fbx_file_test::Said(status,
                                      "Bad value in array (PolygonVertexIndex) would cause an out of bounds "
                                      "access"),
                  fbx5)
            << status.GetErrorString();
    }
}
