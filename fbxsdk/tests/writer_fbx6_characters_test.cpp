// The FBX 6 writer's characters and other constraints: a character's links
// by body part with their offsets and rotation spaces, the links it leaves
// out, the options that choose characters and constraints, the parent
// constraint's offsets, character poses and control-set plugs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/constraint/fbxcharacterpose.h"
#include "fbxsdk/scene/constraint/fbxcontrolset.h"
#include "writer_fbx6_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::ReadScene;
using writer_fbx6_test::BlockOf;
using writer_fbx6_test::Has;
using writer_fbx6_test::Manager;
using writer_fbx6_test::Write;

namespace {

std::string Path(const char* name) { return testing::TempDir() + "/" + name; }

// The id and name of a group's element, and whether FBX 6 knows it.
struct Element {
    int id;
    std::string name;
};
Element FirstElement(int group, bool newer) {
    for (int i = 0; i < FbxCharacter::GetCharacterGroupCount(group); i++)
        if ((FbxCharacter::GetCharacterGroupVersionByElement(group, i) >= 2016500) == newer)
            return {FbxCharacter::GetCharacterGroupElementByIndex(group, i),
                    FbxCharacter::GetCharacterGroupNameByElement(group, i)};
    return {-1, ""};
}

TEST(WriterFbx6Characters, LinksComeBackWithTheirOffsetsAndRotationSpaces) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxScene* elsewhere = FbxScene::Create(m.m, "elsewhere");
    FbxNode* hips = FbxNode::Create(scene, "Hips");
    scene->GetRootNode()->AddChild(hips);
    FbxNode* stranger = FbxNode::Create(elsewhere, "Stranger");
    FbxNode* named = FbxNode::Create(elsewhere, "Named");
    FbxCharacter* character = FbxCharacter::Create(scene, "Hero");
    character->LockXForm.Set(true);

    const Element base = FirstElement(0, false);
    const Element spine = FirstElement(2, false);
    const Element neck = FirstElement(9, false);
    const Element roll = FirstElement(3, false);
    const Element leaf = FirstElement(3, true);
    ASSERT_GE(base.id, 0);
    ASSERT_GE(leaf.id, 0);
    FbxCharacterLink link;
    link.mNode = hips;
    link.mOffsetT = FbxVector4(1, 2, 3);
    link.mOffsetR = FbxVector4(10, 20, 30);
    link.mOffsetS = FbxVector4(2, 2, 2);
    link.mParentROffset = FbxVector4(4, 5, 6);
    link.mHasRotSpace = true;
    link.mPreRotation = FbxVector4(7, 8, 9);
    link.mPostRotation = FbxVector4(-1, -2, -3);
    link.mAxisLen = 12.5;
    link.mRotOrder = 3;
    link.mRLimits.SetMinActive(true, false, true);
    link.mRLimits.SetMaxActive(false, true, false);
    link.mRLimits.SetMin(FbxVector4(-45, -30, -15));
    link.mRLimits.SetMax(FbxVector4(45, 30, 15));
    ASSERT_TRUE(character->SetCharacterLink(base.id, link));
    // Of another scene: left out without a template name, kept with one.
    FbxCharacterLink foreign;
    foreign.mNode = stranger;
    ASSERT_TRUE(character->SetCharacterLink(spine.id, foreign));
    FbxCharacterLink templated;
    templated.mNode = named;
    templated.mTemplateName = "NeckTemplate";
    ASSERT_TRUE(character->SetCharacterLink(neck.id, templated));
    // A roll of a newer character that FBX 6 does not know, and one it does.
    FbxCharacterLink plain;
    plain.mNode = hips;
    ASSERT_TRUE(character->SetCharacterLink(roll.id, plain));
    ASSERT_TRUE(character->SetCharacterLink(leaf.id, plain));

    const std::string path = Path("character.fbx");
    const std::string text = Write(*m.m, scene, path);
    const std::string block = BlockOf(text, "Constraint: \"Constraint::Hero\", \"Character\"");
    ASSERT_FALSE(block.empty()) << text;
    EXPECT_TRUE(Has(block, "\t\tLOCK_XFORM: 1\n")) << block;
    // No reference link: its block is there, empty.
    EXPECT_TRUE(Has(block, "\t\tREFERENCE:  {\n\t\t}\n")) << block;
    EXPECT_FALSE(Has(block, "\"" + spine.name + "\"")) << block;
    EXPECT_TRUE(Has(block, "LINK: \"" + neck.name + "\" {\n\t\t\t\tNAME: \"NeckTemplate\"")) << block;
    EXPECT_TRUE(Has(block, "LINK: \"" + roll.name + "\"")) << block;
    EXPECT_FALSE(Has(block, "LINK: \"" + leaf.name + "\"")) << block;
    const size_t order[] = {block.find("\t\tBASE:"), block.find("\t\tSPINE:"), block.find("\t\tNECK:"),
                            block.find("\t\tROLL:"), block.find("\t\tPROPS:")};
    for (size_t i = 1; i < std::size(order); i++) EXPECT_LT(order[i - 1], order[i]) << i;

    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->GetCharacterCount(), 1);
    FbxCharacter* read = back->GetCharacter(0);
    FbxCharacterLink got;
    ASSERT_TRUE(read->GetCharacterLink(base.id, &got));
    ASSERT_NE(got.mNode, nullptr);
    EXPECT_STREQ(got.mNode->GetName(), "Hips");
    EXPECT_EQ(got.mOffsetT, FbxVector4(1, 2, 3, 1));
    EXPECT_EQ(got.mOffsetR, FbxVector4(10, 20, 30, 1));
    EXPECT_EQ(got.mOffsetS, FbxVector4(2, 2, 2, 1));
    EXPECT_EQ(got.mParentROffset, FbxVector4(4, 5, 6, 1));
    ASSERT_TRUE(got.mHasRotSpace);
    EXPECT_EQ(got.mPreRotation[1], 8);
    EXPECT_EQ(got.mPostRotation[2], -3);
    EXPECT_EQ(got.mAxisLen, 12.5);
    EXPECT_EQ(got.mRotOrder, 3);
    EXPECT_TRUE(got.mRLimits.GetMinXActive());
    EXPECT_FALSE(got.mRLimits.GetMinYActive());
    EXPECT_TRUE(got.mRLimits.GetMaxYActive());
    EXPECT_EQ(got.mRLimits.GetMax()[0], 45);
    EXPECT_EQ(got.mRLimits.GetMin()[2], -15);
    FbxCharacterLink got_neck;
    ASSERT_TRUE(read->GetCharacterLink(neck.id, &got_neck));
    EXPECT_STREQ(got_neck.mTemplateName.Buffer(), "NeckTemplate");
    EXPECT_TRUE(read->LockXForm.Get());
}

TEST(WriterFbx6Characters, TheOptionsChooseCharactersAndOtherConstraints) {
    const struct { bool characters, constraints; } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.characters) + std::to_string(c.constraints));
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxCharacter::Create(scene, "Hero");
        FbxConstraintAim::Create(scene, "look");
        FbxControlSetPlug::Create(scene, "plug");
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Character", c.characters);
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Constraint", c.constraints);
        const std::string text = Write(*m.m, scene, Path("options.fbx"), FbxWriterFbx6::eASCII, &settings);
        EXPECT_EQ(Has(text, "Constraint: \"Constraint::Hero\""), c.characters);
        EXPECT_EQ(Has(text, "Constraint: \"Constraint::look\""), c.constraints);
        EXPECT_EQ(Has(text, "ControlSetPlug: \"ControlSetPlug::plug\""), c.characters);
    }
}

TEST(WriterFbx6Constraints, EachKindReadsBackAndAParentKeepsItsFirstSourcesOffsets) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* target = FbxNode::Create(scene, "target");
    FbxNode* driver = FbxNode::Create(scene, "driver");
    scene->GetRootNode()->AddChild(target);
    scene->GetRootNode()->AddChild(driver);
    FbxConstraintPosition::Create(scene, "position");
    FbxConstraintRotation::Create(scene, "rotation");
    FbxConstraintScale::Create(scene, "scale");
    FbxConstraintAim::Create(scene, "aim");
    FbxConstraintSingleChainIK::Create(scene, "ik");
    FbxConstraintParent::Create(scene, "lonely");
    FbxConstraintParent* parent = FbxConstraintParent::Create(scene, "parent");
    parent->ConstrainedObject.ConnectSrcObject(target);
    parent->ConstraintSources.ConnectSrcObject(driver);
    FbxProperty::Create(parent, FbxDouble3DT(), "driver.Offset T").Set(FbxDouble3(1, 2, 3));
    FbxProperty::Create(parent, FbxDouble3DT(), "driver.Offset R").Set(FbxDouble3(10, 20, 30));

    const std::string path = Path("constraints.fbx");
    const std::string text = Write(*m.m, scene, path);
    const std::string lonely = BlockOf(text, "Constraint: \"Constraint::lonely\"");
    ASSERT_FALSE(lonely.empty()) << text;
    EXPECT_FALSE(Has(lonely, "Version:")) << lonely;
    EXPECT_FALSE(Has(lonely, "Offset:")) << lonely;
    EXPECT_TRUE(Has(BlockOf(text, "Constraint: \"Constraint::parent\""), "\t\tVersion: 101\n")) << text;

    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    const struct {
        const char* name;
        FbxConstraint::EType type;
    } kinds[] = {{"position", FbxConstraint::ePosition}, {"rotation", FbxConstraint::eRotation},
                 {"scale", FbxConstraint::eScale},       {"aim", FbxConstraint::eAim},
                 {"ik", FbxConstraint::eSingleChainIK},  {"lonely", FbxConstraint::eParent},
                 {"parent", FbxConstraint::eParent}};
    for (const auto& k : kinds) {
        FbxConstraint* found = nullptr;
        for (int i = 0; i < back->GetSrcObjectCount<FbxConstraint>(); i++)
            if (!std::strcmp(back->GetSrcObject<FbxConstraint>(i)->GetName(), k.name))
                found = back->GetSrcObject<FbxConstraint>(i);
        ASSERT_NE(found, nullptr) << k.name;
        EXPECT_EQ(found->GetConstraintType(), k.type) << k.name;
    }
    FbxConstraintParent* read = nullptr;
    for (int i = 0; i < back->GetSrcObjectCount<FbxConstraintParent>(); i++)
        if (!std::strcmp(back->GetSrcObject<FbxConstraintParent>(i)->GetName(), "parent"))
            read = back->GetSrcObject<FbxConstraintParent>(i);
    ASSERT_NE(read, nullptr);
    FbxObject* source = read->GetConstraintSource(0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(read->GetRotationOffset(source)[1], 20);
    EXPECT_EQ(read->GetTranslationOffset(source)[2], 3);
}

TEST(WriterFbx6Characters, CharacterPosesHoldTheirSceneAndLeaveTheOptionsAsTheyWere) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxCharacterPose* pose = FbxCharacterPose::Create(scene, "stance");
    ASSERT_NE(pose->GetPoseScene(), nullptr);
    FbxNode* hips = FbxNode::Create(pose->GetPoseScene(), "PoseHips");
    pose->GetPoseScene()->GetRootNode()->AddChild(hips);
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|Material", true);
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|Animation", true);
    const std::string text = Write(*m.m, scene, Path("pose.fbx"), FbxWriterFbx6::eASCII, &settings);
    const std::string block = BlockOf(text, "Pose: \"Pose::stance\", \"CharacterPose\"");
    ASSERT_FALSE(block.empty()) << text;
    EXPECT_TRUE(Has(block, "PoseScene:  {")) << block;
    EXPECT_TRUE(Has(block, "PoseHips")) << block;
    EXPECT_TRUE(settings.GetBoolProp("Export|AdvOptGrp|Fbx|Material", false));
    EXPECT_TRUE(settings.GetBoolProp("Export|AdvOptGrp|Fbx|Animation", false));
    // An option the write was given without keeps its default.
    EXPECT_TRUE(settings.GetBoolProp("Export|AdvOptGrp|Fbx|Model", true));
}

}  // namespace
