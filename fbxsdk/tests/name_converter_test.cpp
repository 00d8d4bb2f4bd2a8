// Name conversion between naming rules: clashes encoded reversibly in a
// scene and decoded back, the numbered strategy, and the single-name rules
// of the clash strategy on a table of names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fileio/namecvt/fbxnameconverter.h"
#include "fbxsdk/scene/constraint/fbxconstraint.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxvideo.h"

using namespace fbxsdk;

namespace {

TEST(NameConverter, SceneClashesEncodeAndDecode) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "names");
    std::vector<FbxNode*> nodes;
    for (const char* name : {"Box", "box", "Box"}) {
        nodes.push_back(FbxNode::Create(scene, name));
        scene->GetRootNode()->AddChild(nodes.back());
    }
    FbxSceneNameConverter converter(scene);
    converter.ConvertNames(3);
    EXPECT_STREQ(nodes[0]->GetName(), "Box");
    EXPECT_STREQ(nodes[1]->GetName(), "Box_ncl2_ul1");
    EXPECT_STREQ(nodes[2]->GetName(), "Box_ncl1_1");
    converter.ConvertNames(7);
    EXPECT_STREQ(nodes[0]->GetName(), "Box");
    EXPECT_STREQ(nodes[1]->GetName(), "box");
    EXPECT_STREQ(nodes[2]->GetName(), "Box");
    // Types without a conversion leave the names.
    converter.ConvertNames(5);
    EXPECT_STREQ(nodes[1]->GetName(), "box");
    manager->Destroy();
}

// Objects take the name space their converted names leave: the text before
// the last separator, none without one; the conversion back leaves it too.
TEST(NameConverter, ObjectsTakeTheNameSpaceOfTheirNames) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "spaces");
    FbxNode* spaced = FbxNode::Create(scene, "rig:arm");
    FbxNode* plain = FbxNode::Create(scene, "hand");
    plain->SetNameSpace("old");
    scene->GetRootNode()->AddChild(spaced);
    spaced->AddChild(plain);
    FbxSceneNameConverter converter(scene);
    converter.ConvertNames(3);
    EXPECT_STREQ(spaced->GetName(), "rig:arm");
    EXPECT_STREQ(spaced->GetNameSpace(), "rig");
    EXPECT_STREQ(plain->GetNameSpace(), "");
    converter.ConvertNames(7);
    EXPECT_STREQ(spaced->GetName(), "rig:arm");
    EXPECT_STREQ(spaced->GetNameSpace(), "rig");
    manager->Destroy();
}

// Names are made unique per kind of object: clips and constraints clash
// among themselves, not with a node of the same name.
TEST(NameConverter, EveryKindOfObjectIsUniqueOnItsOwn) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "kinds");
    FbxNode* node = FbxNode::Create(scene, "Clip");
    scene->GetRootNode()->AddChild(node);
    FbxVideo* videos[2] = {FbxVideo::Create(scene, "Clip"), FbxVideo::Create(scene, "Clip")};
    FbxConstraint* constraints[2] = {FbxConstraint::Create(scene, "Aim"), FbxConstraint::Create(scene, "Aim")};
    FbxSceneNameConverter(scene).ConvertNames(3);
    EXPECT_STREQ(node->GetName(), "Clip");
    EXPECT_STREQ(videos[0]->GetName(), "Clip");
    EXPECT_STREQ(videos[1]->GetName(), "Clip_ncl1_1");
    EXPECT_STREQ(constraints[0]->GetName(), "Aim");
    EXPECT_STREQ(constraints[1]->GetName(), "Aim_ncl1_1");
    manager->Destroy();
}

TEST(NameConverter, NumberedNames) {
    FbxNumberedNameStrategy numbered;
    std::vector<std::string> out;
    for (const char* name : {"Box", "Box", "Box", "Cone"}) {
        FbxNameHandler h{name, ""};
        numbered.Rename(h);
        out.push_back(h.name);
    }
    EXPECT_EQ(out, (std::vector<std::string>{"Box", "Box1", "Box2", "Cone"}));
}

TEST(NameConverter, SingleNameRules) {
    struct Case {
        const char* what;
        FbxNameClashStrategy::EDirection direction;
        bool first_not_digit, replace;
        const char *out, *in, *expected;
    } cases[] = {
        {"digit first", FbxNameClashStrategy::eEncode, true, false, "_", "3DText", "_3DText"},
        {"non-alphanumeric", FbxNameClashStrategy::eEncode, false, true, ":", "a b:c-d", "a_b:c_d"},
        {"non-digit in parentheses", FbxNameClashStrategy::eDecode, false, false, ":", "Box_ncl1_3(x)",
         "Box_ncl1_3(x)"},
        {"digits in parentheses", FbxNameClashStrategy::eDecode, false, false, ":", "Box_ncl1_3(12)", "Box_ncl1_3"},
        // A closing parenthesis alone still guards what stands before it.
        {"closing parenthesis only", FbxNameClashStrategy::eDecode, false, false, ":", "Box_ncl1_3)", "Box_ncl1_3)"},
        {"mask past the end", FbxNameClashStrategy::eDecode, false, false, ":", "ab_ncl2_lu1024", "ab"},
        {"upper and lower", FbxNameClashStrategy::eDecode, false, false, ":", "abC_ncl2_ul4lu1", "Abc"},
    };
    for (const Case& c : cases) {
        FbxNameClashStrategy s(c.direction);
        s.SetFirstNotDigit(c.first_not_digit);
        s.SetReplaceNonAlphanumeric(c.replace);
        s.SetOutSymbol(c.out);
        s.SetClashType(1);
        FbxNameHandler h{c.in, ""};
        s.Rename(h);
        EXPECT_EQ(h.name, c.expected) << c.what;
    }
}

}  // namespace
