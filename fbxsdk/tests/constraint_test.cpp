// The constraint kinds: their types, file names, reference properties and
// property sets.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

TEST(Constraints, EveryKindByItsFileNames) {
    struct Row {
        const char* sub_type;
        int type;
        const char* constrained;  // the reference property of the constrained object
        const char* sources;
        int properties;  // counted below the root, base ones included
    };
    const Row rows[] = {
        {"Constraint", 0, nullptr, nullptr, 3},
        {"Position From Positions", 1, "Constrained Object", "Source", 9},
        {"Rotation From Rotations", 2, "Constrained Object", "Source", 9},
        {"Scale From Scales", 3, "Constrained Object", "Source", 9},
        {"Parent-Child", 4, "Constrained object (Child)", "Source (Parent)", 14},
        {"Single Chain IK", 5, nullptr, nullptr, 12},
        {"Aim", 6, "Constrained Object", "Aim At Object", 14},
        {"Character", 7, nullptr, nullptr, 3 + 320 + 241},
        {"Custom", 8, nullptr, nullptr, 3},
    };
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "scene");
    FbxNode* a = FbxNode::Create(scene, "a");
    FbxNode* b = FbxNode::Create(scene, "b");
    for (const Row& r : rows) {
        const FbxClassId id = manager->FindFbxFileClass("Constraint", r.sub_type);
        ASSERT_TRUE(id.IsValid()) << r.sub_type;
        EXPECT_TRUE(id.Is(FbxConstraint::ClassId)) << r.sub_type;
        auto* c = FbxCast<FbxConstraint>(manager->CreateNewObjectFromClassId(id, "c", scene));
        ASSERT_NE(c, nullptr) << r.sub_type;
        EXPECT_EQ((int)c->GetConstraintType(), r.type) << r.sub_type;
        EXPECT_STREQ(c->GetTypeName(), r.sub_type);
        EXPECT_EQ(c->Weight.Get(), 100.0) << r.sub_type;
        EXPECT_TRUE(c->Weight.GetFlag(FbxPropertyFlags::eAnimatable));
        EXPECT_STREQ(c->Weight.GetPropertyDataType().GetName(), "Weight");
        int count = 0;
        for (FbxProperty p = c->GetFirstProperty(); p.IsValid(); p = c->GetNextProperty(p)) count++;
        EXPECT_EQ(count, r.properties) << r.sub_type;
        EXPECT_EQ(c->GetConstrainedObject(), nullptr) << r.sub_type;
        EXPECT_EQ(c->GetConstraintSourceCount(), 0) << r.sub_type;
        if (r.constrained) {
            ASSERT_TRUE(c->FindProperty(r.constrained).ConnectSrcObject(a)) << r.sub_type;
            ASSERT_TRUE(c->FindProperty(r.sources).ConnectSrcObject(b)) << r.sub_type;
            EXPECT_EQ(c->GetConstrainedObject(), a) << r.sub_type;
            EXPECT_EQ(c->GetConstraintSourceCount(), 1) << r.sub_type;
            EXPECT_EQ(c->GetConstraintSource(0), b) << r.sub_type;
            EXPECT_EQ(c->GetConstraintSource(1), nullptr) << r.sub_type;
        }
    }
    EXPECT_STREQ(FbxConstraint::ClassId.GetObjectTypePrefix(), "Constraint::");
    EXPECT_STREQ(FbxCharacterPose::ClassId.GetFbxFileSubTypeName(), "CharacterPose");
    EXPECT_FALSE(FbxCharacterPose::ClassId.Is(FbxPose::ClassId));
    EXPECT_STREQ(FbxControlSetPlug::ClassId.GetFbxFileTypeName(), "ControlSetPlug");
    manager->Destroy();
}

TEST(Constraints, ParentOffsetsAreFoundByTheSourceName) {
    FbxManager* manager = FbxManager::Create();
    FbxConstraintParent* parent = FbxConstraintParent::Create(manager, "parent");
    FbxNode* arm = FbxNode::Create(manager, "Arm");
    EXPECT_TRUE(parent->GetTranslationOffset(arm) == FbxVector4(0, 0, 0, 1));
    EXPECT_TRUE(parent->GetTranslationOffset(nullptr) == FbxVector4(0, 0, 0, 1));
    parent->SetRotationOffset(arm, FbxVector4(1, 2, 3, 0));  // no property: nothing happens
    EXPECT_FALSE(parent->FindRotationOffsetProperty(arm).IsValid());
    FbxProperty t = FbxProperty::Create(parent, FbxDouble3DT(), "Arm.Offset T");
    t.Set(FbxDouble3(4, 5, 6));
    EXPECT_TRUE(parent->GetTranslationOffset(arm) == FbxVector4(4, 5, 6, 1));
    EXPECT_TRUE(parent->FindTranslationOffsetProperty(arm) == t);
    // A renamed source loses its offsets.
    arm->SetName("Leg");
    EXPECT_TRUE(parent->GetTranslationOffset(arm) == FbxVector4(0, 0, 0, 1));
    manager->Destroy();
}
