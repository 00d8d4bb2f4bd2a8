// The FBX 5 reader's section readers on small text files written by hand:
// layout detection, lights and gobos, the scene's lighting blocks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

// FBX 5 text held in memory, read with the options given (null: defaults).
struct Fbx5Read {
    Manager m;
    FbxStatus status;
    FbxScene* scene = nullptr;
    explicit Fbx5Read(const std::string& text, FbxIOSettings* options = nullptr) {
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        if (options) reader.SetIOSettings(options);
        FbxScene* s = FbxScene::Create(m.m, "text");
        if (reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true) && reader.Read(s)) scene = s;
    }
    FbxLight* Light(const char* node) const {
        FbxNode* n = scene ? scene->FindNodeByName(node) : nullptr;
        return n ? n->GetLight() : nullptr;
    }
};

const char* kHead = "; FBX 5.0.0 project file\n";

std::string Lamp(const char* name, const std::string& fields) {
    return std::string("Model: \"Model::") + name + "\" {\n  Type: \"Light\"\n" + fields + "}\n";
}

}  // namespace

TEST(Fbx5Sections, OldLayoutIsToldFromTheVersionAndTheDefinitions) {
    struct Case {
        const char* head;
        bool definitions;
        bool old_layout;
    } cases[] = {
        {"; FBX 4.2.0 project file\n", true, true},   {"; FBX 5.7.0 project file\n", true, true},
        {"; FBX 5.8.0 project file\n", false, true},  {"; FBX 5.8.0 project file\n", true, false},
        {"; FBX 5.8.1 project file\n", false, false},
    };
    for (const Case& c : cases) {
        Manager m;
        FbxStatus status;
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        const std::string text = std::string(c.head) + (c.definitions ? "Definitions: {\n  Version: 100\n}\n" : "") +
                                 "Model: \"Model::A\" {\n}\n";
        ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size())) << c.head;
        EXPECT_EQ(reader.IsBeforeLayout58(), c.old_layout) << c.head << c.definitions;
        ASSERT_TRUE(reader.GetReadOptions(true));
        EXPECT_EQ(reader.IsBeforeLayout58(), c.old_layout) << c.head << c.definitions;
    }
}

TEST(Fbx5Sections, LightFieldsOfEveryTypeVersionAreKept) {
    const std::string fields = "  LightType: 2\n  Color: 0.5,0.25,1\n  Intensity: 80\n  ConeAngle: 30\n  Fog: 12\n";
    struct Case {
        const char* name;
        std::string fields;
        int type;
        bool cast;
        double intensity, cone, fog, red;
    } cases[] = {
        // Below version 202 the values the file gives are kept too; what it
        // does not give keeps the light's own defaults.
        {"Old", "  LightTypeVersion: 201\n" + fields, 2, true, 80, 30, 12, 0.5},
        {"OldTypeOnly", "  LightTypeVersion: 201\n  LightType: 1\n", 1, true, 100, 45, 50, 1},
        {"Unversioned", fields, 2, true, 80, 30, 12, 0.5},
        {"New", "  LightTypeVersion: 202\n" + fields + "  CastLight: 0\n", 2, false, 80, 30, 12, 0.5},
        // Absent values of a versioned light are 0; no type is a point light.
        {"Bare", "  LightTypeVersion: 202\n", 0, true, 0, 0, 0, 1},
    };
    std::string text = kHead;
    for (const Case& c : cases) text += Lamp(c.name, c.fields);
    Fbx5Read read(text);
    ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
    for (const Case& c : cases) {
        FbxLight* light = read.Light(c.name);
        ASSERT_NE(light, nullptr) << c.name;
        EXPECT_EQ(light->LightType.Get(), c.type) << c.name;
        EXPECT_EQ(light->CastLight.Get(), c.cast) << c.name;
        EXPECT_DOUBLE_EQ(light->Intensity.Get(), c.intensity) << c.name;
        EXPECT_DOUBLE_EQ(light->OuterAngle.Get(), c.cone) << c.name;
        EXPECT_DOUBLE_EQ(light->Fog.Get(), c.fog) << c.name;
        EXPECT_DOUBLE_EQ(light->Color.Get()[0], c.red) << c.name;
    }
}

TEST(Fbx5Sections, GobosGoToTheLightsTheyAreAssignedTo) {
    const std::string text = std::string(kHead) + Lamp("Spot", "") + Lamp("Other", "") + Lamp("Lone", "") +
                             "Model: \"Model::Plain\" {\n}\n"
                             "GoboManager: {\n"
                             "  Gobo: {\n    GoboName: \"Gobo::Leaves\"\n    GoboPath: \"/maps/leaves.png\"\n"
                             "    DrawComponent: 1,0,1\n  }\n"
                             "  Gobo: {\n    GoboName: \"Leaves\"\n    GoboPath: \"/maps/second.png\"\n"
                             "    DrawComponent: 0,1,0\n  }\n"
                             "  Gobo: {\n    GoboName: \"Bars\"\n    GoboPath: \"/maps/bars.png\"\n  }\n"
                             "  LightGobo: \"Model::Spot\", \"Gobo::Leaves\"\n"
                             "  LightGobo: \"Other\", \"Bars\"\n"
                             "  LightGobo: \"Lone\", \"Missing\"\n"
                             "  LightGobo: \"Plain\", \"Bars\"\n"
                             "}\n";
    Fbx5Read read(text);
    ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
    // Of two gobos of one name the first counts; prefixes are dropped on
    // both sides.
    FbxLight* spot = read.Light("Spot");
    ASSERT_NE(spot, nullptr);
    EXPECT_STREQ(spot->FileName.Get().Buffer(), "/maps/leaves.png");
    EXPECT_TRUE(spot->DrawGroundProjection.Get());
    EXPECT_FALSE(spot->DrawVolumetricLight.Get());
    EXPECT_TRUE(spot->DrawFrontFacingVolumetricLight.Get());
    // Without "DrawComponent" every switch is off.
    FbxLight* other = read.Light("Other");
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->FileName.Get().Buffer(), "/maps/bars.png");
    EXPECT_FALSE(other->DrawGroundProjection.Get());
    // A gobo of no record changes nothing.
    ASSERT_NE(read.Light("Lone"), nullptr);
    EXPECT_STREQ(read.Light("Lone")->FileName.Get().Buffer(), "");

    // Without the gobo option the block is not read.
    FbxIOSettings options;
    options.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Gobo", false);
    Fbx5Read without(text, &options);
    ASSERT_NE(without.scene, nullptr);
    EXPECT_STREQ(without.Light("Spot")->FileName.Get().Buffer(), "");
}

// A light whose file names a clip of the "Media" section shows the clip's
// file; a texture keeps the name of its medium, without its prefix.
TEST(Fbx5Sections, LightsAndTexturesNamingAClipTakeItsFile) {
    const std::string text = std::string(kHead) +
                             "Media: {\n  Video: {\n    Video: \"Video::Leaves\" {\n      Type: \"Clip\"\n"
                             "      Filename: \"/maps/leaves.png\"\n    }\n  }\n}\n" +
                             Lamp("Spot", "") + Lamp("Other", "") +
                             "Model: \"Model::Card\" {\n  Vertices: 0,0,0,1,0,0,0,1,0\n  PolygonVertexIndex: 0,1,-3\n"
                             "  Texture: \"Texture::Foliage\" {\n    Media: \"Video::Leaves\"\n  }\n}\n"
                             "GoboManager: {\n"
                             "  Gobo: {\n    GoboName: \"Canopy\"\n    GoboPath: \"Leaves\"\n  }\n"
                             "  Gobo: {\n    GoboName: \"Bars\"\n    GoboPath: \"/maps/bars.png\"\n  }\n"
                             "  LightGobo: \"Spot\", \"Canopy\"\n  LightGobo: \"Other\", \"Bars\"\n}\n";
    Fbx5Read read(text);
    ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
    ASSERT_NE(read.Light("Spot"), nullptr);
    EXPECT_STREQ(read.Light("Spot")->FileName.Get().Buffer(), "/maps/leaves.png");
    EXPECT_STREQ(read.Light("Other")->FileName.Get().Buffer(), "/maps/bars.png");
    FbxFileTexture* foliage = nullptr;
    for (int i = 0; i < read.scene->GetSrcObjectCount<FbxFileTexture>(); i++)
        if (std::string(read.scene->GetSrcObject<FbxFileTexture>(i)->GetName()) == "Foliage")
            foliage = read.scene->GetSrcObject<FbxFileTexture>(i);
    ASSERT_NE(foliage, nullptr);
    EXPECT_STREQ(foliage->GetMediaName(), "Leaves");
    EXPECT_STREQ(foliage->GetFileName(), "/maps/leaves.png");
}

// Cameras before version 200 name their background's file, the clip's
// over the texture's, and take the file texture of that name as their
// background; later cameras name a medium instead and ignore those fields.
TEST(Fbx5Sections, OlderCamerasTakeTheTextureTheirBackgroundFileNames) {
    auto camera = [](const char* name, int version, const std::string& fields) {
        return std::string("Model: \"Model::") + name +
               "\" {\n  Type: \"Camera\"\n  Version: " + std::to_string(version) + "\n" + fields + "}\n";
    };
    const std::string text =
        std::string(kHead) +
        "Media: {\n  Video: {\n    Video: \"Video::Plate\" {\n      Type: \"Clip\"\n"
        "      Filename: \"/plates/plate.jpg\"\n    }\n  }\n}\n"
        "Model: \"Model::Card\" {\n  Vertices: 0,0,0,1,0,0,0,1,0\n  PolygonVertexIndex: 0,1,-3\n"
        "  Texture: \"Texture::plate.jpg\" {\n    Media: \"Video::Plate\"\n  }\n"
        "  TextureMode: \"ByPolygon\"\n  TextureId: 0\n}\n" +
        camera("Old", 150, "  BackgroundTexture: \"plate.jpg\"\n") +
        camera("Clip", 150, "  BackgroundTexture: \"none.jpg\"\n  VideoClipTexture: \"plate.jpg\"\n") +
        camera("Missing", 150, "  BackgroundTexture: \"none.jpg\"\n") +
        camera("New", 220, "  BackgroundTexture: \"plate.jpg\"\n");
    Fbx5Read read(text);
    ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
    const struct {
        const char* camera;
        const char* file;     // null: none
        const char* texture;  // null: no background texture
    } cases[] = {{"Old", "plate.jpg", "plate.jpg"},
                 {"Clip", "plate.jpg", "plate.jpg"},
                 {"Missing", "none.jpg", nullptr},
                 {"New", nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        FbxNode* node = read.scene->FindNodeByName(c.camera);
        FbxCamera* cam = node ? node->GetCamera() : nullptr;
        ASSERT_NE(cam, nullptr);
        if (c.file) {
            EXPECT_STREQ(cam->GetBackgroundFileName(), c.file);
        } else {
            EXPECT_EQ(cam->GetBackgroundFileName(), nullptr);
        }
        FbxProperty background = cam->FindProperty("Background Texture");
        ASSERT_TRUE(background.IsValid());
        ASSERT_EQ(background.GetSrcObjectCount(), c.texture ? 1 : 0);
        if (c.texture) {
            EXPECT_STREQ(background.GetSrcObject(0)->GetName(), c.texture);
        }
    }
}

TEST(Fbx5Sections, SceneLightingFollowsTheSettersRules) {
    struct Case {
        const char* name;
        std::string blocks;
        double fog_start, fog_end, fog_alpha, ambient_red, ambient_alpha, intensity;
        int planes;
        bool shadow;
    } cases[] = {
        // The start is held below the end read before it, then the end at
        // or above the start.
        {"fog", "FogOptions: {\n  FlogEnable: 1\n  FogStart: 2000\n  FogEnd: 100\n  FogColor: 0.1,0.2,0.3,0.5\n}\n",
         1000, 1000, 1, 0.4, 0, 0, 0, false},
        // The ambient colour keeps its alpha; a block without it is black.
        {"ambient", "AmbientRenderSettings: {\n  AmbientLightColor: 0.1,0.2,0.3,0.5\n}\n", 0.3, 1000, 0, 0.1, 0.5, 0, 0,
         false},
        {"no colour", "AmbientRenderSettings: {\n  Version: 101\n}\n", 0.3, 1000, 0, 0, 0, 0, 0, false},
        // No planes: the shadow switch and intensity are not read.
        {"no planes", "ShadowPlanes: {\n  Count: 0\n  UseShadow: 1\n  ShadowIntensity: 40\n}\n", 0.3, 1000, 0, 0.4, 0,
         0, 0, false},
        // Planes beyond those present are not made; intensity is clamped.
        {"planes",
         "ShadowPlanes: {\n  Count: 3\n  Plane: 0,0,0,0,1,0,1\n  Plane: 1,2,3,0,0,1,0\n  UseShadow: 1\n"
         "  ShadowIntensity: 500\n}\n",
         0.3, 1000, 0, 0.4, 0, 300, 2, true},
    };
    for (const Case& c : cases) {
        Fbx5Read read(std::string(kHead) + "Model: \"Model::A\" {\n}\n" + c.blocks);
        ASSERT_NE(read.scene, nullptr) << c.name;
        FbxGlobalLightSettings& light = read.scene->GetGlobalLightSettings();
        EXPECT_DOUBLE_EQ(light.GetFogStart(), c.fog_start) << c.name;
        EXPECT_DOUBLE_EQ(light.GetFogEnd(), c.fog_end) << c.name;
        EXPECT_DOUBLE_EQ(light.GetFogColor().mAlpha, c.fog_alpha) << c.name;
        EXPECT_DOUBLE_EQ(light.GetAmbientColor().mRed, c.ambient_red) << c.name;
        EXPECT_DOUBLE_EQ(light.GetAmbientColor().mAlpha, c.ambient_alpha) << c.name;
        EXPECT_DOUBLE_EQ(light.GetShadowIntensity(), c.intensity) << c.name;
        EXPECT_EQ(light.GetShadowPlaneCount(), c.planes) << c.name;
        EXPECT_EQ(light.GetShadowEnable(), c.shadow) << c.name;
    }
    Fbx5Read planes(std::string(kHead) + "Model: \"Model::A\" {\n}\n" + cases[4].blocks);
    ASSERT_NE(planes.scene, nullptr);
    FbxGlobalLightSettings::ShadowPlane* second = planes.scene->GetGlobalLightSettings().GetShadowPlane(1);
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->mOrigin[2], 3);
    EXPECT_DOUBLE_EQ(second->mNormal[2], 1);
    EXPECT_FALSE(second->mEnable);
}

TEST(Fbx5Sections, PosesOfTheGenericPersistenceBlockAreReadByTheirType) {
    const std::string identity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";
    auto entry = [&](const char* node, const char* more) {
        return std::string("    PoseNode: {\n      Node: \"") + node + "\"\n      Matrix: " + identity + "\n" + more +
               "    }\n";
    };
    const std::string text =
        std::string(kHead) + "Model: \"Model::A\" {\n}\nModel: \"Model::B\" {\n}\n" +
        "SceneGenericPersistence: {\n"
        "  SceneInfo: \"SceneInfo::GlobalInfo\" {\n    Type: \"UserData\"\n    MetaData: {\n      Title: \"Posed\"\n"
        "    }\n  }\n"
        // A bind pose is global whatever "Local" says, and holds no more
        // entries than it counts.
        "  Pose: \"Pose::Bind\" {\n    Type: \"BindPose\"\n    NbPoseNodes: 1\n" +
        entry("A", "      Local: 1\n") + entry("B", "") +
        "  }\n"
        // An entry of no node is dropped.
        "  Pose: \"Pose::Rest\" {\n    Type: \"RestPose\"\n    NbPoseNodes: 2\n" +
        entry("Nobody", "") + entry("B", "      Local: 1\n") +
        "  }\n"
        // A pose of no known type is passed over.
        "  Pose: \"Pose::Untyped\" {\n    NbPoseNodes: 1\n" +
        entry("A", "") + "  }\n}\n";
    Manager m;
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()));
    EXPECT_EQ(reader.GetSceneInfo(), nullptr);
    ASSERT_TRUE(reader.GetReadOptions(true));
    // The read options carry the scene information already.
    ASSERT_NE(reader.GetSceneInfo(), nullptr);
    EXPECT_STREQ(reader.GetSceneInfo()->Title.Get().Buffer(), "Posed");
    FbxScene* scene = FbxScene::Create(m.m, "posed");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    ASSERT_EQ(scene->GetPoseCount(), 2);
    FbxPose* bind = scene->GetPose(0);
    FbxPose* rest = scene->GetPose(1);
    EXPECT_STREQ(bind->GetName(), "Bind");
    EXPECT_TRUE(bind->IsBindPose());
    ASSERT_EQ(bind->GetCount(), 1);
    EXPECT_STREQ(bind->GetNode(0)->GetName(), "A");
    EXPECT_FALSE(bind->IsLocalMatrix(0));
    EXPECT_FALSE(rest->IsBindPose());
    ASSERT_EQ(rest->GetCount(), 1);
    EXPECT_STREQ(rest->GetNode(0)->GetName(), "B");
    EXPECT_TRUE(rest->IsLocalMatrix(0));
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_STREQ(scene->GetDocumentInfo()->Title.Get().Buffer(), "Posed");
}

TEST(Fbx5Sections, NestedImportNeedsAFieldLayerAndAScene) {
    Manager m;
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    FbxScene* scene = FbxScene::Create(m.m, "pose");
    EXPECT_FALSE(importer->ImportFbx5FromFileObject(scene, nullptr));
    EXPECT_STREQ(importer->GetStatus().GetErrorString(), "File not created");
    FbxIO io;
    const std::string text = std::string(kHead) + "Model: \"Model::A\" {\n}\n";
    ASSERT_TRUE(io.ProjectOpenMemory(text.data(), text.size()));
    EXPECT_FALSE(importer->ImportFbx5FromFileObject(FbxDocument::Create(m.m, "doc"), &io));
    EXPECT_EQ(importer->GetStatus().GetCode(), FbxStatus::eFailure);
    ASSERT_TRUE(importer->ImportFbx5FromFileObject(scene, &io));
    EXPECT_NE(scene->FindNodeByName("A"), nullptr);
    importer->Destroy();
}

TEST(Fbx5Sections, OldMaterialsKeepTheirShininessScale) {
    struct Case {
        const char* head;
        double shininess;
    } cases[] = {{"; FBX 2.0.0 project file\n", 20}, {"; FBX 3.0.0 project file\n", 25.6}};
    for (const Case& c : cases) {
        Fbx5Read read(std::string(c.head) +
                      "Model: \"Model::Ball\" {\n  Vertices: 0,0,0,1,0,0,0,1,0\n  PolygonVertexIndex: 0,1,-3\n"
                      "  Material: \"Material::Shiny\" {\n    ShadingModel: \"Phong\"\n    Shininess: 25.6\n  }\n}\n");
        ASSERT_NE(read.scene, nullptr) << c.head << read.status.GetErrorString();
        FbxNode* ball = read.scene->FindNodeByName("Ball");
        ASSERT_EQ(ball->GetMaterialCount(), 1) << c.head;
        auto* shiny = FbxCast<FbxSurfacePhong>(ball->GetMaterial(0));
        ASSERT_NE(shiny, nullptr) << c.head;
        EXPECT_NEAR(shiny->Shininess.Get(), c.shininess, 1e-9) << c.head;
        EXPECT_STREQ(shiny->ShadingModel.Get().Buffer(), "phong") << c.head;
    }
}

// Each model of the old layout brings its own copies of the materials and
// textures it uses: twins become one again, wherever they were used, so
// the materials made to carry the texture are shared too.
TEST(Fbx5Sections, TwinMaterialsAndTexturesOfTheModelsAreMerged) {
    auto model = [](const char* name, const char* diffuse) {
        return std::string("Model: \"Model::") + name +
               "\" {\n  Vertices: 0,0,0,1,0,0,0,1,0,1,1,0\n  PolygonVertexIndex: 0,1,-3,1,3,-3\n"
               "  Material: \"Material::Red\" {\n    ShadingModel: \"Phong\"\n    Diffuse: " +
               diffuse +
               "\n  }\n"
               "  Material: \"Material::Blue\" {\n    Diffuse: 0,0,1\n  }\n"
               "  MaterialAssignation: \"ByPolygon\"\n  Materials: 0,1\n"
               "  Texture: \"Texture::Bricks\" {\n    Media: \"Video::Bricks\"\n  }\n"
               "  TextureMode: \"ByPolygon\"\n  TextureId: 0,0\n}\n";
    };
    const std::string text = std::string(kHead) +
                             "Media: {\n  Video: {\n    Video: \"Video::Bricks\" {\n      Type: \"Clip\"\n"
                             "      Filename: \"/maps/bricks.png\"\n    }\n  }\n}\n" +
                             model("A", "1,0,0") + model("B", "1,0,0") + model("C", "0.5,0,0");
    Fbx5Read read(text);
    ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
    FbxNode* a = read.scene->FindNodeByName("A");
    FbxNode* b = read.scene->FindNodeByName("B");
    FbxNode* c = read.scene->FindNodeByName("C");
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(read.scene->GetSrcObjectCount<FbxFileTexture>(), 1);
    FbxFileTexture* bricks = read.scene->GetSrcObject<FbxFileTexture>(0);
    // Two reds (C's is darker) and one blue; the nodes keep their order,
    // and the texture feeds each of them.
    EXPECT_EQ(read.scene->GetSrcObjectCount<FbxSurfaceMaterial>(), 3);
    for (FbxNode* n : {a, b, c}) {
        ASSERT_EQ(n->GetMaterialCount(), 2) << n->GetName();
        EXPECT_STREQ(n->GetMaterial(0)->GetName(), "Red");
        EXPECT_STREQ(n->GetMaterial(1)->GetName(), "Blue");
        EXPECT_EQ(n->GetMaterial(1), a->GetMaterial(1));
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(n->GetMaterial(k)->FindProperty("DiffuseColor").GetSrcObject(0), bricks) << n->GetName();
        auto* mesh = FbxCast<FbxMesh>(n->GetNodeAttribute());
        EXPECT_EQ(mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr);
        FbxLayerElementMaterial* e = mesh->GetElementMaterial(0);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->GetIndexArray().GetCount(), 2);
        EXPECT_EQ(e->GetIndexArray().GetAt(0), 0);
        EXPECT_EQ(e->GetIndexArray().GetAt(1), 1);
    }
    EXPECT_EQ(b->GetMaterial(0), a->GetMaterial(0));
    EXPECT_NE(c->GetMaterial(0), a->GetMaterial(0));

    // Without materials of the file each model's polygons wear one made to
    // carry the texture, named after the model.
    FbxIOSettings options;
    options.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Material", false);
    Fbx5Read without(text, &options);
    ASSERT_NE(without.scene, nullptr);
    EXPECT_EQ(without.scene->GetSrcObjectCount<FbxSurfaceMaterial>(), 3);
    for (const char* name : {"A", "B", "C"}) {
        FbxNode* n = without.scene->FindNodeByName(name);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(n->GetMaterialCount(), 1) << name;
        EXPECT_EQ(std::string(n->GetMaterial(0)->GetName()), std::string(name) + "Mat");
        EXPECT_NE(n->GetMaterial(0)->FindProperty("DiffuseColor").GetSrcObject(0), nullptr) << name;
    }
}

TEST(Fbx5Sections, ClipsGiveTheFileThatExistsBesideTheFile) {
    const std::string folder = testing::TempDir() + "/fbx5_clips";
    ASSERT_TRUE(FbxPathUtils::Create((folder + "/maps").c_str()));
    ASSERT_TRUE(FbxPathUtils::Create((folder + "/kept").c_str()));
    for (const char* file : {"/maps/real.png", "/maps/both.png", "/kept/both.png"})
        std::ofstream(folder + file) << "png";
    const std::string kept = folder + "/kept/both.png";
    auto clip = [](const char* name, const char* type, const char* file, const char* relative) {
        return std::string("    Video: \"Video::") + name + "\" {\n      Type: \"" + type + "\"\n      Filename: \"" +
               file + "\"\n      RelativeFilename: \"" + relative + "\"\n    }\n";
    };
    auto textured = [](const char* name, const char* media) {
        return std::string("Model: \"Model::") + name +
               "\" {\n  Vertices: 0,0,0,1,0,0,0,1,0\n  PolygonVertexIndex: 0,1,-3\n  Texture: \"Texture::" + name +
               "\" {\n    Media: \"" + media + "\"\n  }\n}\n";
    };
    const std::string path = folder + "/clips.fbx";
    {
        std::ofstream out(path);
        out << kHead << "Media: {\n  Video: {\n"
            << clip("Moved", "Clip", "/nowhere/real.png", "maps/real.png")
            << clip("Moved", "Clip", "/second/real.png", "")  // a second clip of the name is not taken
            << clip("Gone", "Clip", "/nowhere/gone.png", "maps/gone.png") << clip("Still", "Still", "/maps/s.png", "")
            << clip("Relative", "Clip", "", "maps/real.png") << clip("Both", "Clip", kept.c_str(), "maps/both.png")
            << "  }\n}\n"
            << textured("Moved", "Moved") << textured("Gone", "Gone") << textured("Still", "Still")
            << textured("Relative", "Relative") << textured("Both", "Both");
    }
    auto file_of = [](FbxScene* scene, const char* texture) {
        for (int i = 0; i < scene->GetSrcObjectCount<FbxFileTexture>(); i++)
            if (std::string(scene->GetSrcObject<FbxFileTexture>(i)->GetName()) == texture)
                return std::string(scene->GetSrcObject<FbxFileTexture>(i)->GetFileName());
        return std::string("-");
    };
    for (bool extract : {true, false}) {
        Manager m;
        FbxStatus status;
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        FbxIOSettings options;
        options.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", extract);
        reader.SetIOSettings(&options);
        FbxScene* scene = FbxScene::Create(m.m, "clips");
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene))
            << status.GetErrorString();
        const std::string real = FbxPathUtils::Clean((folder + "/maps/real.png").c_str()).Buffer();
        EXPECT_EQ(file_of(scene, "Moved"), extract ? real : "/nowhere/real.png");
        // Neither name exists: the file name as the clip gives it.
        EXPECT_EQ(file_of(scene, "Gone"), "/nowhere/gone.png");
        EXPECT_EQ(file_of(scene, "Still"), "");
        EXPECT_EQ(file_of(scene, "Relative"), extract ? real : "");
        // Both exist: the file name first.
        EXPECT_EQ(file_of(scene, "Both"), extract ? FbxPathUtils::Clean(kept.c_str()).Buffer() : kept);
    }
}

TEST(Fbx5Sections, CharactersFollowTheCharacterOption) {
    const std::string text = std::string(kHead) + "Model: \"Model::Hips\" {\n}\n" +
                             "CHARACTER: {\n  BASE: {\n    LINK: \"\" {\n      MODEL: \"Model::Hips\"\n    }\n  }\n}\n"
                             "CHARACTER: {\n}\nCHARACTER: {\n}\n";
    for (bool characters : {true, false}) {
        FbxIOSettings options;
        options.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Character", characters);
        Fbx5Read read(text, &options);
        ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
        ASSERT_EQ(read.scene->GetCharacterCount(), characters ? 3 : 0);
        if (!characters) continue;
        // Characters without a name are numbered after the first.
        EXPECT_STREQ(read.scene->GetCharacter(0)->GetName(), "Character");
        EXPECT_STREQ(read.scene->GetCharacter(2)->GetName(), "Character2");
        FbxCharacterLink link;
        ASSERT_TRUE(
            read.scene->GetCharacter(0)->GetCharacterLink(FbxCharacter::GetCharacterGroupElementByIndex(0, 0), &link));
        EXPECT_EQ(link.mNode, read.scene->FindNodeByName("Hips"));
    }
}
