// Layered textures through the FBX writers and readers: one blend mode and
// one alpha per layer texture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

// A material whose diffuse is a layered texture of two file textures, the
// second added (mode 1) at alpha 0.25.
FbxScene* LayeredScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "layered");
    FbxNode* node = FbxNode::Create(scene, "Plate");
    scene->GetRootNode()->AddChild(node);
    FbxSurfacePhong* material = FbxSurfacePhong::Create(scene, "Paint");
    node->AddMaterial(material);
    FbxLayeredTexture* layered = FbxLayeredTexture::Create(scene, "Stack");
    for (const char* name : {"base", "dirt"}) {
        FbxFileTexture* t = FbxFileTexture::Create(scene, name);
        t->SetFileName((std::string(name) + ".png").c_str());
        layered->ConnectSrcObject(t);
    }
    layered->SetTextureBlendMode(0, FbxTexture::eTranslucent);
    layered->SetTextureBlendMode(1, FbxTexture::eAdditive);
    layered->SetTextureAlpha(0, 1.0);
    layered->SetTextureAlpha(1, 0.25);
    material->Diffuse.ConnectSrcObject(layered);
    return scene;
}

FbxLayeredTexture* StackOf(FbxScene* scene) { return scene ? scene->GetSrcObject<FbxLayeredTexture>() : nullptr; }

TEST(FbxLayeredTextures, LayersKeepTheirBlendModesAndAlphas) {
    const struct {
        fbx_file_test::File_Layout layout;
        bool alphas;  // written in the file
    } cases[] = {{{"ascii_7700", 1, "FBX202000", false}, true},
                 {{"binary_7400", 0, "FBX201400", false}, true},
                 {{"ascii_7100", 1, "FBX201100", false}, false},
                 {{"six_ascii", 1, "FBX201000", true}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.name);
        fbx_file_test::Manager m;
        const std::string path = testing::TempDir() + "/layered_" + c.layout.name + ".fbx";
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, LayeredScene(m.m), c.layout, path, &error);
        ASSERT_NE(back, nullptr) << error;
        if (c.layout.format == 1) {
            const std::string text = fbx_file_test::FileText(path);
            EXPECT_NE(text.find("BlendModes: 0, 1"), std::string::npos);
            EXPECT_EQ(text.find("Alphas: 1, 0.25") != std::string::npos, c.alphas);
        }
        FbxLayeredTexture* stack = StackOf(back);
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(stack->GetSrcObjectCount<FbxTexture>(), 2);
        EXPECT_STREQ(stack->GetSrcObject<FbxTexture>(1)->GetName(), "dirt");
        FbxTexture::EBlendMode mode;
        ASSERT_TRUE(stack->GetTextureBlendMode(1, mode));
        EXPECT_EQ(mode, FbxTexture::eAdditive);
        double alpha = 0;
        ASSERT_TRUE(stack->GetTextureAlpha(1, alpha));
        // Without "Alphas" a layer takes its texture's own alpha (1 here).
        EXPECT_DOUBLE_EQ(alpha, c.alphas ? 0.25 : 1.0);
        // The material still draws from the stack.
        FbxSurfacePhong* paint = back->GetSrcObject<FbxSurfacePhong>();
        ASSERT_NE(paint, nullptr);
        EXPECT_EQ(paint->Diffuse.GetSrcObject(0), stack);
    }
}

// Out-of-range modes are normal (5); alphas are clamped; alphas beyond the
// layers are left out.
TEST(FbxLayeredTextures, OddValuesRead) {
    fbx_file_test::Manager m;
    const std::string path = testing::TempDir() + "/layered_odd.fbx";
    std::string error;
    ASSERT_NE(fbx_file_test::WriteAndReadBack(m.m, LayeredScene(m.m), {"a", 1, "FBX202000", false}, path, &error),
              nullptr)
        << error;
    std::string text = fbx_file_test::FileText(path);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"BlendModes: 0, 1", "BlendModes: 40, -3"},
                                   {"Alphas: 1, 0.25", "Alphas: 2, -1, 0.5"}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    const std::string edited = testing::TempDir() + "/layered_odd_edited.fbx";
    std::ofstream(edited, std::ios::binary) << text;
    FbxScene* back = fbx_file_test::ReadScene(m.m, edited, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxLayeredTexture* stack = StackOf(back);
    ASSERT_NE(stack, nullptr);
    const double alphas[] = {1.0, 0.0};
    for (int i = 0; i < 2; i++) {
        FbxTexture::EBlendMode mode;
        double alpha = -1;
        ASSERT_TRUE(stack->GetTextureBlendMode(i, mode) && stack->GetTextureAlpha(i, alpha));
        EXPECT_EQ((int)mode, 5) << i;
        EXPECT_DOUBLE_EQ(alpha, alphas[i]) << i;
    }
}

}  // namespace
