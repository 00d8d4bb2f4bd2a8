// How a skin blends its clusters ("SkinningType") and the blend weights of
// a blend skin, through the FBX 7 writer and reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

FbxSkin* FirstSkin(FbxScene* scene) { return scene ? scene->GetSrcObject<FbxSkin>() : nullptr; }

// A triangle with a skin of the given type; a blend skin holds four blend
// weights.
FbxScene* SkinnedScene(FbxManager* m, int type) {
    FbxScene* scene = FbxScene::Create(m, "skinned");
    FbxNode* node = FbxNode::Create(scene, "Tri");
    FbxMesh* mesh = FbxMesh::Create(scene, "TriMesh");
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i % 2, i / 2, 0), i);
    mesh->BeginPolygon();
    for (int k = 0; k < 3; k++) mesh->AddPolygon(k);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    FbxSkin* skin = FbxSkin::Create(scene, "Skin");
    skin->SetSkinningType(type);
    if (type == FbxSkin::eBlend) {
        skin->SetBlendWeightCount(4);
        for (int i = 0; i < 4; i++) {
            skin->GetBlendIndices()[i] = i;
            skin->GetBlendWeights()[i] = 0.25 * i;
        }
    }
    mesh->AddDeformer(skin);
    return scene;
}

TEST(FbxSkinningType, TheTypeAndBlendWeightsComeBack) {
    const struct {
        const char* name;
        int type;
        const char* field;
    } cases[] = {{"rigid", FbxSkin::eRigid, nullptr},
                 {"linear", FbxSkin::eLinear, "SkinningType: \"Linear\""},
                 {"dual quaternion", FbxSkin::eDualQuaternion, "SkinningType: \"DualQuaternion\""},
                 {"blend", FbxSkin::eBlend, "SkinningType: \"Blend\""}};
    for (const auto& c : cases) {
        for (const fbx_file_test::File_Layout& l : {fbx_file_test::File_Layout{"ascii_7700", 1, "FBX202000", false},
                                                    fbx_file_test::File_Layout{"binary_7400", 0, "FBX201400", false}}) {
            SCOPED_TRACE(std::string(c.name) + " " + l.name);
            fbx_file_test::Manager m;
            const std::string path = testing::TempDir() + "/skinning_" + l.name + ".fbx";
            std::string error;
            FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, SkinnedScene(m.m, c.type), l, path, &error);
            ASSERT_NE(back, nullptr) << error;
            if (l.format == 1) {
                const std::string text = fbx_file_test::FileText(path);
                EXPECT_EQ(text.find("SkinningType") != std::string::npos, c.field != nullptr);
                if (c.field) {
                    EXPECT_NE(text.find(c.field), std::string::npos);
                }
                EXPECT_EQ(text.find("BlendWeights") != std::string::npos, c.type == FbxSkin::eBlend);
            }
            FbxSkin* skin = FirstSkin(back);
            ASSERT_NE(skin, nullptr);
            EXPECT_EQ(skin->GetSkinningType(), c.type);
            if (c.type != FbxSkin::eBlend) continue;
            ASSERT_EQ(skin->GetBlendIndexCount(), 4);
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(skin->GetBlendIndices()[i], i);
                EXPECT_DOUBLE_EQ(skin->GetBlendWeights()[i], 0.25 * i);
            }
        }
    }
}

// The reader's side of the older and odd records: version 100 keeps the
// skin's type; a type of another case reads; missing weights are 0.
TEST(FbxSkinningType, OddRecordsRead) {
    fbx_file_test::Manager m;
    const std::string path = testing::TempDir() + "/skinning_odd.fbx";
    std::string error;
    ASSERT_NE(fbx_file_test::WriteAndReadBack(m.m, SkinnedScene(m.m, FbxSkin::eBlend), {"a", 1, "FBX202000", false},
                                              path, &error),
              nullptr)
        << error;
    const std::string text = fbx_file_test::FileText(path);
    const struct {
        const char* name;
        const char* from;
        const char* to;
        int type;
        std::vector<double> weights;
    } cases[] = {
        {"lower case", "SkinningType: \"Blend\"", "SkinningType: \"dualquaternion\"", FbxSkin::eDualQuaternion, {}},
        {"short weights",
         "BlendWeights: *4 {\n\t\t\ta: 0,0.25,0.5,0.75",
         "BlendWeights: *2 {\n\t\t\ta: 0,0.25",
         FbxSkin::eBlend,
         {0, 0.25, 0, 0}},
        {"unknown", "SkinningType: \"Blend\"", "SkinningType: \"Smooth\"", FbxSkin::eRigid, {}},
        // Without a version the skin is of version 100: its type is not read.
        {"no version", "\"Skin\" {\n\t\tVersion: 101\n", "\"Skin\" {\n", FbxSkin::eRigid, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string edited = text;
        const size_t at = edited.find(c.from);
        ASSERT_NE(at, std::string::npos) << text.substr(text.find("SkinningType"), 200);
        edited.replace(at, std::string(c.from).size(), c.to);
        const std::string file = testing::TempDir() + "/skinning_edited.fbx";
        std::ofstream(file, std::ios::binary) << edited;
        FbxScene* back = fbx_file_test::ReadScene(m.m, file, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxSkin* skin = FirstSkin(back);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->GetSkinningType(), c.type);
        if (c.weights.empty()) continue;
        ASSERT_EQ(skin->GetBlendIndexCount(), (int)c.weights.size());
        for (size_t i = 0; i < c.weights.size(); i++) EXPECT_DOUBLE_EQ(skin->GetBlendWeights()[i], c.weights[i]);
    }
}

}  // namespace
