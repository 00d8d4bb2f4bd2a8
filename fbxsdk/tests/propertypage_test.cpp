// Instance pages inherit the items they do not hold, make them local on
// demand and give them back.
#include <gtest/gtest.h>

#include "fbxsdk/core/fbxpropertypage.h"

using namespace fbxsdk;

namespace {

double ValueOf(const FbxPropertyValue* v) { return v ? *static_cast<const double*>(v->GetData()) : -1; }

FbxPropertyValue* Number(double d) { return FbxPropertyValue::Create(1, &d, sizeof d); }

TEST(PropertyPage, ValuesBecomeLocalAndComeBack) {
    FbxPropertyPage klass;
    FbxPropertyValue* v = Number(2.5);
    klass.Add(7, nullptr, v);
    FbxPropertyPage instance(&klass);
    FbxPropertyPage* holder = nullptr;
    EXPECT_EQ(instance.GetValueItem(7, &holder), v);
    EXPECT_EQ(holder, &klass);

    // Made local: a copy the instance may change alone.
    FbxPropertyValue* local = instance.ChangeValueState(7, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local, v);
    EXPECT_EQ(local->GetRefCount(), 1);
    const double changed = 9;
    local->Set(&changed, sizeof changed);
    EXPECT_EQ(ValueOf(instance.GetValueItem(7, &holder)), 9);
    EXPECT_EQ(holder, &instance);
    EXPECT_EQ(ValueOf(klass.GetValueItem(7)), 2.5);
    EXPECT_EQ(instance.ChangeValueState(7, 0), local);  // already local

    // Given back: the class value shows again and the empty entry goes.
    EXPECT_EQ(instance.ChangeValueState(7, 1), nullptr);
    EXPECT_EQ(ValueOf(instance.GetValueItem(7, &holder)), 2.5);
    EXPECT_EQ(holder, &klass);
    EXPECT_EQ(instance.GetLocalEntry(7), nullptr);

    // Nothing to make local when the chain has no value.
    EXPECT_EQ(instance.ChangeValueState(8, 0), nullptr);
    EXPECT_EQ(instance.GetValueItem(8, &holder), nullptr);
    EXPECT_EQ(holder, nullptr);
}

TEST(PropertyPage, GivingBackAValueTheChainDoesNotKnow) {
    FbxPropertyPage klass;
    FbxPropertyPage instance(&klass);
    const auto* info = reinterpret_cast<const FbxPropertyInfo*>(&klass);  // only carried
    instance.Add(3, info, Number(4));
    // State 1 keeps a value the parent chain cannot give; state 2 drops it.
    EXPECT_EQ(instance.ChangeValueState(3, 1), nullptr);
    EXPECT_EQ(ValueOf(instance.GetValueItem(3)), 4);
    instance.ChangeValueState(3, 2);
    EXPECT_EQ(instance.GetValueItem(3), nullptr);
    // The entry keeps its information pointer, so it stays.
    EXPECT_NE(instance.GetLocalEntry(3), nullptr);
}

TEST(PropertyPage, ItemsAreLookedUpThroughTheChain) {
    // Class, a middle instance that has an entry without value or point,
    // and the instance of that.
    FbxPropertyPage klass;
    auto* point = reinterpret_cast<FbxConnectionPoint*>(&klass);  // only compared
    klass.Add(1, nullptr, Number(1));
    klass.SetConnectionPoint(1, point);
    FbxPropertyPage middle(&klass);
    middle.ChangeFlagsState(1, 0)->mFlags = 0x4;
    FbxPropertyPage leaf(&middle);
    FbxPropertyPage* holder = nullptr;
    EXPECT_EQ(leaf.GetConnectionPoint(1, &holder), point);
    EXPECT_EQ(holder, &klass);
    EXPECT_EQ(ValueOf(leaf.GetValueItem(1, &holder)), 1);
    EXPECT_EQ(holder, &klass);
    // The flags come from the first entry found: the middle page's.
    FbxPropertyFlagsRecord* flags = leaf.GetFlagsItem(1, &holder);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(holder, &middle);
    EXPECT_EQ(flags->mFlags, 0x4u);
    EXPECT_EQ(leaf.FindEntry(1, &holder), middle.GetLocalEntry(1));
    EXPECT_EQ(leaf.GetConnectionPoint(2, &holder), nullptr);
    EXPECT_EQ(holder, nullptr);
}

TEST(PropertyPage, FlagsBecomeLocalAndComeBack) {
    FbxPropertyPage klass;
    FbxPropertyPage instance(&klass);
    EXPECT_EQ(instance.ChangeFlagsState(5, 0), nullptr);  // unknown id
    FbxPropertyFlagsRecord* inherited = &klass.Add(5, nullptr)->mFlags;
    inherited->mFlags = 0x2;
    inherited->mMask = 0x2;
    FbxPropertyFlagsRecord* own = instance.ChangeFlagsState(5, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, inherited);
    EXPECT_EQ(own->mMask, 0u);  // no bit of its own yet
    EXPECT_EQ(instance.ChangeFlagsState(5, 0), own);
    own->mFlags = own->mMask = 0x20;
    EXPECT_EQ(instance.ChangeFlagsState(5, 1), nullptr);
    EXPECT_EQ(instance.GetLocalEntry(5), nullptr);  // empty, removed
    FbxPropertyPage* holder = nullptr;
    EXPECT_EQ(instance.GetFlagsItem(5, &holder), inherited);
    EXPECT_EQ(holder, &klass);
    // Giving back on the class page itself (no chain above): state 1 keeps
    // the record, state 2 clears it.
    klass.ChangeFlagsState(5, 1);
    EXPECT_EQ(inherited->mMask, 0x2u);
    klass.ChangeFlagsState(5, 2);
    EXPECT_EQ(klass.GetLocalEntry(5), nullptr);
}

}  // namespace
