// Create-or-find passes on a property: finds and creations among its
// children answer what they answer without a pass, while properties come
// and go during it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/core/fbxpropertyhandle.h"
#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

struct PropertyHandle : ::testing::Test {
    FbxManager* manager = FbxManager::Create();
    FbxObject* object = FbxObject::Create(manager, "holder");
    ~PropertyHandle() override { manager->Destroy(); }
};

}  // namespace

// Duplicate names answer the first child of the name; destroying it makes
// the next one found, destroying both finds none; a property made during
// the pass is found at once; after the pass every find is as before.
TEST_F(PropertyHandle, FindsDuringAPassAnswerTheFirstChildOfTheName) {
    FbxProperty first = FbxProperty::Create(object, FbxDoubleDT(), "Weight");
    FbxProperty second = FbxProperty::Create(object, FbxIntDT(), "Weight", "", false);
    ASSERT_TRUE(first.IsValid() && second.IsValid() && first != second);

    FbxPropertyHandle root(object->RootProperty);
    ASSERT_TRUE(root.BeginCreateOrFindProperty());
    EXPECT_EQ(object->FindProperty("Weight"), first);
    EXPECT_FALSE(object->FindProperty("weight").IsValid());
    EXPECT_EQ(object->FindProperty("weight", false), first);

    bool found = false;
    FbxProperty made = FbxProperty::Create(object, FbxStringDT(), "Label", "", true, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(object->FindProperty("Label"), made);
    EXPECT_EQ(FbxProperty::Create(object, FbxStringDT(), "Label", "", true, &found), made);
    EXPECT_TRUE(found);

    // Passes nest: the inner end keeps the outer pass's lookup.
    ASSERT_TRUE(root.BeginCreateOrFindProperty());
    root.EndCreateOrFindProperty();
    first.Destroy();
    EXPECT_EQ(object->FindProperty("Weight"), second);
    second.Destroy();
    EXPECT_FALSE(object->FindProperty("Weight").IsValid());
    root.EndCreateOrFindProperty();

    EXPECT_FALSE(object->FindProperty("Weight").IsValid());
    EXPECT_EQ(object->FindProperty("Label"), made);
    // Ending a pass that is not open changes nothing.
    root.EndCreateOrFindProperty();
    EXPECT_EQ(object->FindProperty("Label"), made);
    EXPECT_FALSE(FbxPropertyHandle().BeginCreateOrFindProperty());
}

// Many children, some of one name, made before the pass or during it, then
// every third destroyed during it: each find answers what a walk of the
// children answers (the first child of the name still there).
TEST_F(PropertyHandle, FindsDuringAPassFollowManyChildrenComingAndGoing) {
    for (const bool made_during_pass : {false, true}) {
        SCOPED_TRACE(made_during_pass ? "made during the pass" : "made before the pass");
        FbxObject* holder = FbxObject::Create(manager, "many");
        FbxPropertyHandle root(holder->RootProperty);
        if (made_during_pass) {
            ASSERT_TRUE(root.BeginCreateOrFindProperty());
        }
        std::vector<FbxProperty> made;
        for (int i = 0; i < 300; i++)
            made.push_back(
                FbxProperty::Create(holder, FbxDoubleDT(), ("P" + std::to_string(i % 120)).c_str(), "", false));
        if (!made_during_pass) {
            ASSERT_TRUE(root.BeginCreateOrFindProperty());
        }
        for (size_t i = 0; i < made.size(); i += 3) made[i].Destroy();
        for (int n = 0; n < 125; n++) {
            const std::string name = "P" + std::to_string(n);
            FbxProperty walked;
            for (int c = 0; c < holder->RootProperty.GetChildCount() && !walked.IsValid(); c++)
                if (holder->RootProperty.GetChildAt(c).GetName() == name.c_str())
                    walked = holder->RootProperty.GetChildAt(c);
            EXPECT_EQ(holder->FindProperty(name.c_str()), walked) << name;
        }
        root.EndCreateOrFindProperty();
    }
}
