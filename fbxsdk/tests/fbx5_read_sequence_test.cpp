// The FBX 5 reader's main sequence on files of the old layout: what it
// completes once every section is read, and when a fault left in the
// status fails the read.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

// A 5.0 file: a hip bone, the perspective producer camera as a model of
// its own, a character on the bone with the constraint that declares it,
// and the settings that place the producer camera.
const char* kOldLayout =
    "; FBX 5.0.0 project file\n"
    "Model: \"Model::Hips\" {\n"
    "  Type: \"Root\"\n"
    "}\n"
    "Model: \"Model::Producer Perspective\" {\n"
    "  Type: \"Camera\"\n"
    "  Position: 1,2,3\n"
    "}\n"
    "CHARACTER: {\n"
    "  CONSTRAINT: \"Constraint::Hero\"\n"
    "  BASE: {\n"
    "    LINK: \"\" {\n"
    "      MODEL: \"Model::Hips\"\n"
    "    }\n"
    "  }\n"
    "}\n"
    "Constraints: {\n"
    "  Version: 4\n"
    "  Group: \"Constraint Group\" {\n"
    "    Constraint: \"Hero\" {\n"
    "      Type: \"Character\"\n"
    "    }\n"
    "  }\n"
    "}\n"
    "Settings: {\n"
    "  Camera: \"Model::Producer Perspective\" {\n"
    "    Position: 12,-34,560\n"
    "  }\n"
    "}\n";

std::string WriteFixture(const char* name, const std::string& text) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

// Read through the importer, the old layout gives the character on its
// bone at the current version, counts the constraint that declares it,
// keeps the producer camera's model, and the settings' producer camera
// stands where its settings say.
TEST(Fbx5ReadSequence, OldLayoutCompletesCharactersConstraintsAndProducerCameras) {
    Manager m;
    const std::string path = WriteFixture("old_layout_completed.fbx", kOldLayout);
    FbxIOSettings settings_held;
    FbxIOSettings* settings = &settings_held;
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    importer->SetIOSettings(settings);
    ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorString();
    FbxScene* scene = FbxScene::Create(m.m, "old");
    ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Fbx|Character_Count", -1), 1);
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Fbx|Constraint_Count", -1), 1);

    ASSERT_EQ(scene->GetCharacterCount(), 1);
    FbxCharacter* hero = scene->GetCharacter(0);
    EXPECT_STREQ(hero->GetName(), "Hero");
    EXPECT_EQ(hero->GetVersion(), (int)FbxCharacter::eCurrentVersion);
    FbxCharacterLink link;
    ASSERT_TRUE(hero->GetCharacterLink(FbxCharacter::GetCharacterGroupElementByIndex(0, 0), &link));
    EXPECT_EQ(link.mNode, scene->FindNodeByName("Hips"));

    // The file's model stays a node of the scene in this layout.
    FbxNode* model = scene->FindNodeByName("Producer Perspective");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetCamera(), nullptr);
    FbxCamera* producer = scene->GetGlobalCameraSettings().GetCameraProducerPerspective();
    ASSERT_NE(producer, nullptr);
    ASSERT_NE(producer->GetNode(), nullptr);
    const FbxDouble3 position = producer->FindProperty("Position").Get<FbxDouble3>();
    EXPECT_EQ(position[0], 12);
    EXPECT_EQ(position[2], 560);
    const FbxDouble3 at = producer->GetNode()->LclTranslation.Get();
    EXPECT_EQ(at[0], 12);
    EXPECT_EQ(at[1], -34);
    EXPECT_EQ(at[2], 560);
    importer->Destroy();
}

// A fault of the file (code 7) left in the status fails a strict read even
// when the read went on, and an old-layout read of any kind once its models
// are read; any other code does not.
TEST(Fbx5ReadSequence, OnlyAFaultOfTheFileFailsAndOnlyAStrictRead) {
    struct Case {
        FbxStatus::EStatusCode code;
        bool relaxed;
        bool reads;
    } cases[] = {
        {FbxStatus::eSuccess, false, true},         {FbxStatus::eSuccess, true, true},
        {FbxStatus::eInvalidFile, false, false},    {FbxStatus::eInvalidFile, true, false},
        {FbxStatus::eFailure, false, true},         {FbxStatus::eFailure, true, true},
        {FbxStatus::eIndexOutOfRange, false, true}, {FbxStatus::eSceneCheckFail, false, true},
        {FbxStatus::eInvalidParameter, true, true},
    };
    const std::string text = kOldLayout;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << (int)c.code << (c.relaxed ? " relaxed" : " strict"));
        Manager m;
        FbxStatus status;
        FbxIOSettings options;
        options.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", c.relaxed);
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&options);
        ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true));
        if (c.code != FbxStatus::eSuccess) status.SetCode(c.code, "left by an earlier step");
        FbxScene* scene = FbxScene::Create(m.m, "coded");
        EXPECT_EQ(reader.Read(scene), c.reads);
        EXPECT_EQ(status.GetCode(), c.code);
    }
}

namespace {

// Reads the file through the importer with the options given; null when
// the import fails (the status then in error).
FbxScene* Import(FbxManager* m, const std::string& path, FbxIOSettings& options, FbxStatus* status = nullptr) {
    FbxImporter* importer = FbxImporter::Create(m, "");
    importer->SetIOSettings(&options);
    FbxScene* scene = FbxScene::Create(m, "imported");
    const bool ok = importer->Initialize(path.c_str()) && importer->Import(scene);
    if (status) *status = importer->GetStatus();
    importer->Destroy();
    return ok ? scene : nullptr;
}

FbxFileTexture* TextureNamed(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<FbxFileTexture>(); i++)
        if (std::string(scene->GetSrcObject<FbxFileTexture>(i)->GetName()) == name)
            return scene->GetSrcObject<FbxFileTexture>(i);
    return nullptr;
}

}  // namespace

// A texture record that does not open is still a texture of the model: the
// ids after it keep counting it. A record without "MaterialMode" or
// "BlendMode" uses the model's material and blends translucently; the clip
// it shows gives its file name, and the relative name is that file seen from
// the FBX file's folder.
TEST(Fbx5ReadSequence, OldLayoutTexturesKeepTheirPlacesAndTheirClipsFiles) {
    const std::string path = WriteFixture("old_layout_textures.fbx",
                                          "; FBX 5.0.0 project file\n"
                                          "Media: {\n  Video: {\n    Video: \"Video::clip\" {\n"
                                          "      Type: \"Clip\"\n      Filename: \"/nowhere/shown.png\"\n"
                                          "      RelativeFilename: \"elsewhere/shown.png\"\n    }\n  }\n}\n"
                                          "Model: \"Model::Card\" {\n"
                                          "  Material: \"Material::Paint\" {\n    Version: 100\n  }\n"
                                          "  Vertices: 0,0,0,1,0,0,0,1,0\n"
                                          "  PolygonVertexIndex: 0,1,-3\n"
                                          "  Texture: \"Texture::Lost\"\n"
                                          "  Texture: \"Texture::Shown\" {\n    Media: \"clip\"\n  }\n"
                                          "  TextureMode: \"ByPolygon\"\n"
                                          "  TextureId: 1\n"
                                          "}\n");
    Manager m;
    FbxIOSettings options;
    FbxStatus status;
    FbxScene* scene = Import(m.m, path, options, &status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* card = scene->FindNodeByName("Card");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(TextureNamed(scene, "Lost"), nullptr);
    FbxFileTexture* shown = TextureNamed(scene, "Shown");
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(card->GetMaterialCount(), 1);
    EXPECT_EQ(card->GetMaterial(0)->FindProperty("DiffuseColor").GetSrcObject(0), shown);
    EXPECT_EQ(shown->GetMaterialUse(), FbxFileTexture::eModelMaterial);
    EXPECT_EQ(shown->CurrentTextureBlendMode.Get(), 0);
    EXPECT_STREQ(shown->GetFileName(), "/nowhere/shown.png");
    const FbxString folder = FbxPathUtils::GetFolderName(path.c_str());
    EXPECT_STREQ(shown->GetRelativeFileName(), FbxPathUtils::MakeRelative(folder, "/nowhere/shown.png").Buffer());
}

// "Type" decides the attribute: a record without one is a mesh, one whose
// "Type" is empty or unknown has none.
TEST(Fbx5ReadSequence, OnlyAModelWithoutATypeIsAMesh) {
    const struct {
        const char* name;
        const char* type_field;
        bool mesh;
    } cases[] = {{"Untyped", "", true}, {"Empty", "  Type: \"\"\n", false}, {"Unknown", "  Type: \"Mesh\"\n", false}};
    std::string text = "; FBX 5.0.0 project file\n";
    for (const auto& c : cases)
        text += std::string("Model: \"Model::") + c.name + "\" {\n" + c.type_field +
                "  Vertices: 0,0,0,1,0,0,0,1,0\n  PolygonVertexIndex: 0,1,-3\n}\n";
    Manager m;
    FbxIOSettings options;
    FbxStatus status;
    FbxScene* scene = Import(m.m, WriteFixture("old_layout_types.fbx", text), options, &status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    for (const auto& c : cases) {
        FbxNode* node = scene->FindNodeByName(c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->GetMesh() != nullptr, c.mesh) << c.name;
        EXPECT_EQ(node->GetNodeAttribute() != nullptr, c.mesh) << c.name;
    }
}

// The takes become stacks, and the take the caller chose after the file
// was opened (the file's current one by default) is the active one: the
// read does not make the file's own current take the scene's.
TEST(Fbx5ReadSequence, TheCallersChosenTakeIsTheActiveOne) {
    const std::string path = WriteFixture("old_layout_takes.fbx",
                                          "; FBX 5.0.0 project file\n"
                                          "Model: \"Model::Box\" {\n  Type: \"Null\"\n}\n"
                                          "Takes: {\n  Current: \"Walk\"\n"
                                          "  Take: \"Run\" {\n    LocalTime: 0,46186158000\n  }\n"
                                          "  Take: \"Walk\" {\n    LocalTime: 0,46186158000\n  }\n"
                                          "}\n");
    const char* kTake = "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name";
    for (const char* chosen : {"", "Run"}) {
        SCOPED_TRACE(chosen);
        Manager m;
        FbxIOSettings options;
        FbxStatus status;
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&options);
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true)) << status.GetErrorString();
        EXPECT_EQ(options.GetStringProp(kTake, ""), "Walk");
        if (*chosen) options.SetStringProp(kTake, chosen);
        FbxScene* scene = FbxScene::Create(m.m, "takes");
        ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
        ASSERT_NE(scene->FindAnimStack("Run"), nullptr);
        ASSERT_NE(scene->GetCurrentAnimationStack(), nullptr);
        EXPECT_STREQ(scene->GetCurrentAnimationStack()->GetName(), *chosen ? chosen : "Walk");
    }
}

// A clip that carries its bytes has them written into the file's media
// folder, a second clip of the same file name into its sub-folder "1"; the
// textures show the files written, named from the FBX file's folder. With
// extraction off nothing is written and the names stay as the file has them.
TEST(Fbx5ReadSequence, EmbeddedClipsAreWrittenOutForTheirTextures) {
    auto clip = [](const char* name, const char* file, const char* base64) {
        return std::string("    Video: \"Video::") + name + "\" {\n      Type: \"Clip\"\n      Filename: \"" + file +
               "\"\n      Content: \"" + base64 + "\"\n    }\n";
    };
    auto textured = [](const char* name) {
        return std::string("Model: \"Model::") + name +
               "\" {\n  Vertices: 0,0,0,1,0,0,0,1,0\n  PolygonVertexIndex: 0,1,-3\n  Texture: \"Texture::" + name +
               "\" {\n    Media: \"" + name + "\"\n  }\n}\n";
    };
    const std::string folder = FbxPathUtils::Clean((testing::TempDir() + "/fbx5_embedded").c_str()).Buffer();
    ASSERT_TRUE(FbxPathUtils::Create(folder.c_str()));
    const std::string path = folder + "/clips.fbx";
    std::ofstream(path, std::ios::binary)
        << "; FBX 5.0.0 project file\nMedia: {\n  Video: {\n"
        << clip("One", "/gone/pic.png", "aGVsbG8=") << clip("Two", "/elsewhere/pic.png", "d29ybGQ=") << "  }\n}\n"
        << textured("One") << textured("Two");
    auto bytes_of = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (bool extract : {true, false}) {
        SCOPED_TRACE(extract ? "extracted" : "kept");
        Manager m;
        FbxIOSettings options;
        options.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", extract);
        FbxStatus status;
        FbxScene* scene = Import(m.m, path, options, &status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        FbxFileTexture* one = TextureNamed(scene, "One");
        FbxFileTexture* two = TextureNamed(scene, "Two");
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        if (!extract) {
            EXPECT_STREQ(one->GetFileName(), "/gone/pic.png");
            EXPECT_STREQ(two->GetFileName(), "/elsewhere/pic.png");
            continue;
        }
        EXPECT_EQ(std::string(one->GetFileName()), folder + "/clips.fbm/pic.png");
        EXPECT_EQ(bytes_of(one->GetFileName()), "hello");
        EXPECT_STREQ(one->GetRelativeFileName(), "clips.fbm/pic.png");
        EXPECT_EQ(std::string(two->GetFileName()), folder + "/clips.fbm/1/pic.png");
        EXPECT_EQ(bytes_of(two->GetFileName()), "world");
    }
}
