// The fields of a file texture that are no properties (its media, UV
// placement, alpha source and cropping) come back from the FBX 6 and 7
// writers through their readers; a layered texture's alphas past its layers
// are left out and said.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::File_Layout;
using fbx_file_test::Manager;

namespace {

const File_Layout kLayouts[] = {{"ascii_7400", 1, "FBX201400", false},
                                {"binary_7700", 0, "FBX202000", false},
                                {"ascii_6100", 1, "FBX201000", true},
                                {"binary_6100", 0, "FBX201000", true}};

FbxFileTexture* FindTexture(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<FbxFileTexture>(); i++)
        if (std::string(scene->GetSrcObject<FbxFileTexture>(i)->GetName()) == name)
            return scene->GetSrcObject<FbxFileTexture>(i);
    return nullptr;
}

}  // namespace

TEST(ReaderTextureFields, TextureFieldsSurviveTheFbx6And7Writers) {
    for (const File_Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "textures");
        FbxNode* node = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(node);
        FbxSurfacePhong* paint = FbxSurfacePhong::Create(scene, "Paint");
        node->AddMaterial(paint);
        FbxFileTexture* wood = FbxFileTexture::Create(scene, "Wood");
        wood->SetFileName("/nowhere/wood.png");
        wood->SetMediaName("WoodClip");
        wood->SetUVTranslation(FbxVector2(0.25, 0.5));
        wood->SetUVScaling(FbxVector2(2, 3));
        wood->SetAlphaSource(FbxTexture::eBlack);
        wood->SetCropping(1, 2, 3, 4);
        paint->Diffuse.ConnectSrcObject(wood);
        const std::string path = testing::TempDir() + "/texture_fields_" + l.name + ".fbx";
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, scene, l, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxFileTexture* read = FindTexture(back, "Wood");
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetMediaName(), "WoodClip");
        EXPECT_EQ(read->GetUVTranslation(), FbxVector2(0.25, 0.5));
        EXPECT_EQ(read->GetUVScaling(), FbxVector2(2, 3));
        EXPECT_EQ(read->GetAlphaSource(), FbxTexture::eBlack);
        EXPECT_EQ(read->GetCropping0(), 1);
        EXPECT_EQ(read->GetCropping1(), 2);
        EXPECT_EQ(read->GetCropping2(), 3);
        EXPECT_EQ(read->GetCropping3(), 4);
    }
}

// The older fields override the properties; "TextureName" renames the
// texture; the alpha source's names are compared exactly; alphas past the
// layers are cut with code 3 and the read stands.
TEST(ReaderTextureFields, OlderFieldsAndLayeredAlphasOfAFbx7File) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n"
        "\tTexture: 30, \"Texture::Stored\", \"\" {\n\t\tTextureName: \"Texture::Wood\"\n"
        "\t\tMedia: \"Video::Clip\"\n\t\tModelUVTranslation: 0.25,0.5\n\t\tTexture_Alpha_Source: \"alpha_black\"\n"
        "\t\tCropping: 4,3,2,1\n\t}\n"
        "\tLayeredTexture: 40, \"LayeredTexture::Stack\", \"\" {\n\t\tBlendModes: 1,40\n"
        "\t\tAlphas: 0.5,2,0.25\n\t}\n"
        "}\n"
        "Connections:  {\n\tC: \"OO\",30,40\n}\n";
    const std::string path = testing::TempDir() + "/older_texture_fields.fbx";
    std::ofstream(path, std::ios::binary) << text;
    Manager m;
    FbxStatus status;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, path, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidParameter);
    EXPECT_STREQ(status.GetErrorString(), "Invalid parameter while reading layered texture Alphas");
    FbxFileTexture* wood = FindTexture(scene, "Wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_STREQ(wood->GetMediaName(), "Clip");
    EXPECT_EQ(wood->GetUVTranslation(), FbxVector2(0.25, 0.5));
    EXPECT_EQ(wood->GetAlphaSource(), FbxTexture::eNone);
    EXPECT_EQ(wood->GetCropping0(), 4);
    FbxLayeredTexture* stack = scene->GetSrcObject<FbxLayeredTexture>(0);
    ASSERT_NE(stack, nullptr);
    double alpha = 0;
    ASSERT_TRUE(stack->GetTextureAlpha(0, alpha));
    EXPECT_EQ(alpha, 0.5);
}

// Two embedded files of one name: the first goes into the media folder,
// the second into its numbered sub-folder "1", neither over the other.
TEST(ReaderTextureFields, ASecondEmbeddedFileOfTheSameNameGoesIntoASubFolder) {
    namespace fs = std::filesystem;
    auto video = [](int id, const char* folder, const char* base64) {
        return "\tVideo: " + std::to_string(id) + ", \"Video::Clip" + std::to_string(id) +
               "\", \"Clip\" {\n\t\tType: \"Clip\"\n\t\tFilename: \"/gone/" + folder +
               "/wood.png\"\n\t\tRelativeFilename: \"" + folder + "/wood.png\"\n\t\tContent: , \"" + base64 +
               "\"\n\t}\n";
    };
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n" +
        video(10, "a", "Zmlyc3Q=") + video(11, "b", "c2Vjb25k") + "}\n";
    const fs::path dir = fs::path(testing::TempDir()) / "same_name";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "clips.fbx").string();
    std::ofstream(path, std::ios::binary) << text;
    Manager m;
    FbxStatus status;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, path, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    ASSERT_EQ(scene->GetSrcObjectCount<FbxVideo>(), 2);
    EXPECT_EQ(fbx_file_test::FileText((dir / "clips.fbm" / "wood.png").string()), "first");
    EXPECT_EQ(fbx_file_test::FileText((dir / "clips.fbm" / "1" / "wood.png").string()), "second");
    std::vector<std::string> files;
    for (int i = 0; i < 2; i++) files.push_back(scene->GetSrcObject<FbxVideo>(i)->GetFileName().Buffer());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{(dir / "clips.fbm" / "1" / "wood.png").string(),
                                               (dir / "clips.fbm" / "wood.png").string()}));
}
