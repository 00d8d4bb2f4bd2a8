// The names the FBX 6 layout keeps unique: made so before writing and given
// back after reading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxnameclashrenamer.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

TEST(FbxNameClashRenamerFbx6, RepeatedNamesEncodeWithCountsAndDecodeBack) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "names");
    std::vector<FbxNode*> cubes;
    for (const char* name : {"Cube", "Cube", "Cube", "cube"}) {
        cubes.push_back(FbxNode::Create(scene, name));
        scene->GetRootNode()->AddChild(cubes.back());
    }
    // A material of a node's name clashes too: the table spans the classes.
    FbxSurfaceMaterial* material = FbxSurfaceLambert::Create(scene, "Cube");
    FbxShape* shape = FbxShape::Create(scene, "Cube");
    std::vector<std::string> before;
    FbxNameClashRenamerFbx6 encoder;
    EXPECT_TRUE(encoder.EncodeScene(
        scene, [&](FbxObject* o) { return o != scene->GetRootNode(); },
        [&](FbxObject*, const char* name) { before.push_back(name); }));
    EXPECT_STREQ(cubes[0]->GetName(), "Cube");
    EXPECT_STREQ(cubes[1]->GetName(), "Cube_ncl1_1");
    EXPECT_STREQ(cubes[2]->GetName(), "Cube_ncl1_2");
    // Letter case tells names apart.
    EXPECT_STREQ(cubes[3]->GetName(), "cube");
    EXPECT_STREQ(material->GetName(), "Cube_ncl1_3");
    // Shapes are left out of the writer's pass.
    EXPECT_STREQ(shape->GetName(), "Cube");
    EXPECT_EQ(before, (std::vector<std::string>{"Cube", "Cube", "Cube"}));

    FbxNameClashRenamerFbx6 decoder;
    EXPECT_TRUE(decoder.DecodeScene(scene));
    for (FbxNode* node : {cubes[0], cubes[1], cubes[2]}) EXPECT_STREQ(node->GetName(), "Cube");
    EXPECT_STREQ(material->GetName(), "Cube");
    EXPECT_FALSE(FbxNameClashRenamerFbx6().DecodeScene(scene));
}

// "Scene" in any letter case takes the next number of a count that runs on
// from one pass to the next.
TEST(FbxNameClashRenamerFbx6, SceneNamesTakeARunningCount) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "names");
    FbxNode* first = FbxNode::Create(scene, "Scene");
    scene->GetRootNode()->AddChild(first);
    FbxNameClashRenamerFbx6().EncodeScene(
        scene, [&](FbxObject* o) { return o == first; }, nullptr);
    const std::string name = first->GetName();
    ASSERT_EQ(name.rfind("Scene_ncl1_", 0), 0u) << name;
    const int count = std::stoi(name.substr(11));
    FbxNode* second = FbxNode::Create(scene, "sCeNe");
    scene->GetRootNode()->AddChild(second);
    FbxNameClashRenamerFbx6().EncodeScene(
        scene, [&](FbxObject* o) { return o == second; }, nullptr);
    EXPECT_EQ(std::string(second->GetName()), "sCeNe_ncl1_" + std::to_string(count + 1));
}

// The reader gives clips their names back as it does the other classes.
TEST(FbxNameClashRenamerFbx6, DecodingReachesVideos) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "names");
    FbxVideo* video = FbxVideo::Create(scene, "clip_ncl1_2");
    EXPECT_TRUE(FbxNameClashRenamerFbx6().DecodeScene(scene));
    EXPECT_STREQ(video->GetName(), "clip");
}

// The base strategy makes clashing names unique and nothing more: "Scene"
// keeps its name and shapes are renamed like every other attribute; the
// FBX 6 strategy, used through the base, adds its two rules.
TEST(FbxNameClashRenamer, TheBaseRenamesClashesOnly) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "names");
    FbxNode* scenes[] = {FbxNode::Create(scene, "Scene"), FbxNode::Create(scene, "Scene")};
    for (FbxNode* node : scenes) scene->GetRootNode()->AddChild(node);
    FbxNode* cube = FbxNode::Create(scene, "Cube");
    scene->GetRootNode()->AddChild(cube);
    FbxShape* shape = FbxShape::Create(scene, "Cube");
    FbxNameClashRenamer base;
    EXPECT_TRUE(base.EncodeScene(scene));
    EXPECT_STREQ(scenes[0]->GetName(), "Scene");
    EXPECT_STREQ(scenes[1]->GetName(), "Scene_ncl1_1");
    EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_STREQ(shape->GetName(), "Cube_ncl1_1");

    std::unique_ptr<FbxNameClashRenamer> six = std::make_unique<FbxNameClashRenamerFbx6>();
    FbxName name("scene");
    EXPECT_TRUE(six->EncodeName(name));
    EXPECT_EQ(std::string(name.GetCurrentName()).rfind("scene_ncl1_", 0), 0u) << name.GetCurrentName();
    EXPECT_TRUE(FbxNameClashRenamer().DecodeScene(scene));
    EXPECT_STREQ(scenes[1]->GetName(), "Scene");
    EXPECT_STREQ(shape->GetName(), "Cube");
}

}  // namespace
