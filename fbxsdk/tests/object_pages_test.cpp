// The property values and flags of objects live in pages: one per class,
// holding what an object of the class has when it is made, and one per
// object, an instance of its class's page, holding only what differs.
#include <gtest/gtest.h>

#include "fbxsdk/core/fbxobject_internal.h"
#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

struct Pages : ::testing::Test {
    FbxManager* manager = FbxManager::Create();
    ~Pages() override { manager->Destroy(); }
    static const FbxPropertyPage& PageOf(const FbxProperty& p) { return p.Data()->store->page; }
    static bool HoldsOwnValue(const FbxProperty& p) {
        FbxPropertyPage* holder = nullptr;
        return PageOf(p).GetValueItem(p.Data()->id, &holder) && holder == &PageOf(p);
    }
};

TEST_F(Pages, AnObjectHoldsOnlyTheValuesItChanged) {
    FbxNode* first = FbxNode::Create(manager, "first");
    FbxNode* a = FbxNode::Create(manager, "a");
    FbxNode* b = FbxNode::Create(manager, "b");
    (void)first;
    // Every node reads the class's defaults through its class page.
    for (FbxNode* n : {a, b}) {
        EXPECT_FALSE(HoldsOwnValue(n->LclScaling));
        EXPECT_EQ(PageOf(n->LclScaling).GetInstanceOf(), &FbxNode::ClassId.Info()->page);
        EXPECT_EQ(n->LclScaling.Get()[1], 1.0);
        EXPECT_EQ(n->LclScaling.GetValueInheritType(), FbxPropertyFlags::eInherit);
    }
    ASSERT_TRUE(a->LclScaling.Set(FbxDouble3(2, 3, 4)));
    EXPECT_TRUE(HoldsOwnValue(a->LclScaling));
    EXPECT_EQ(a->LclScaling.GetValueInheritType(), FbxPropertyFlags::eOverride);
    EXPECT_EQ(a->LclScaling.Get()[2], 4.0);
    // Neither the class nor the other objects see it, nor one made after.
    EXPECT_EQ(b->LclScaling.Get()[2], 1.0);
    EXPECT_EQ(FbxNode::Create(manager, "c")->LclScaling.Get()[2], 1.0);

    // Inheriting again gives the value back: the class's shows, and the
    // object's entry goes.
    ASSERT_TRUE(a->LclScaling.SetValueInheritType(FbxPropertyFlags::eInherit));
    EXPECT_EQ(a->LclScaling.Get()[2], 1.0);
    EXPECT_EQ(PageOf(a->LclScaling).GetLocalEntry(a->LclScaling.Data()->id), nullptr);
    // Overriding makes the class value the object's own copy.
    ASSERT_TRUE(b->LclScaling.SetValueInheritType(FbxPropertyFlags::eOverride));
    EXPECT_TRUE(HoldsOwnValue(b->LclScaling));
    EXPECT_EQ(b->LclScaling.Get()[0], 1.0);
}

TEST_F(Pages, FlagsAreInheritedBitByBit) {
    FbxNode* a = FbxNode::Create(manager, "a");
    FbxNode* b = FbxNode::Create(manager, "b");
    const int animatable = FbxPropertyFlags::eAnimatable;
    ASSERT_TRUE(b->LclTranslation.GetFlag((FbxPropertyFlags::EFlags)animatable));
    ASSERT_TRUE(b->LclTranslation.ModifyFlag(FbxPropertyFlags::eHidden, true));
    EXPECT_TRUE(b->LclTranslation.GetFlag(FbxPropertyFlags::eHidden));
    EXPECT_FALSE(a->LclTranslation.GetFlag(FbxPropertyFlags::eHidden));
    // The bits b did not set still come from the class.
    EXPECT_EQ(b->LclTranslation.GetFlags(), a->LclTranslation.GetFlags() | FbxPropertyFlags::eHidden);
    ASSERT_TRUE(b->LclTranslation.ModifyFlag(animatable, false));
    EXPECT_FALSE(b->LclTranslation.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_TRUE(a->LclTranslation.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_TRUE(FbxNode::Create(manager, "c")->LclTranslation.GetFlag(FbxPropertyFlags::eAnimatable));
}

TEST_F(Pages, PropertiesAddedLaterAreTheObjectsOwn) {
    FbxNode* a = FbxNode::Create(manager, "a");
    FbxNode* b = FbxNode::Create(manager, "b");
    FbxProperty pa = FbxProperty::Create(a, FbxDoubleDT(), "Extra");
    ASSERT_TRUE(pa.Set(5.0));
    // The same property on another object starts from the type's default,
    // not from anything another object holds under that id.
    FbxProperty pb = FbxProperty::Create(b, FbxDoubleDT(), "Extra");
    EXPECT_EQ(pb.Get<double>(), 0.0);
    EXPECT_TRUE(HoldsOwnValue(pb));
    EXPECT_EQ(pb.GetValueInheritType(), FbxPropertyFlags::eInherit);
    // Giving back a value no class knows keeps it.
    ASSERT_TRUE(pa.SetValueInheritType(FbxPropertyFlags::eInherit));
    EXPECT_EQ(pa.Get<double>(), 5.0);
    // A destroyed property leaves nothing in the page.
    const int id = pa.Data()->id;
    const FbxPropertyPage* page = &PageOf(pa);
    pa.Destroy();
    EXPECT_EQ(page->GetLocalEntry(id), nullptr);
}

TEST_F(Pages, ClonesCopyOnlyWhatDiffers) {
    FbxCamera::Create(manager, "first");
    FbxCamera* a = FbxCamera::Create(manager, "a");
    ASSERT_TRUE(a->Get("FocalLength").Set(85.0));
    FbxCamera* b = FbxCast<FbxCamera>(a->Clone());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Get("FocalLength").Get<double>(), 85.0);
    EXPECT_TRUE(HoldsOwnValue(b->Get("FocalLength")));
    EXPECT_FALSE(HoldsOwnValue(b->Get("NearPlane")));
    EXPECT_EQ(b->GetNearPlane(), a->GetNearPlane());
    // Each class has a page of its own.
    EXPECT_EQ(PageOf(b->Get("NearPlane")).GetInstanceOf(), &FbxCamera::ClassId.Info()->page);
    EXPECT_NE(&FbxCamera::ClassId.Info()->page, &FbxNode::ClassId.Info()->page);
}

}  // namespace
