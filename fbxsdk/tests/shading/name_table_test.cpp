// The process-wide interned names and the (name, category) id registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

TEST(NameTable, InternedWhileAManagerLives) {
    // Before any manager (and after the last one) there is no table.
    EXPECT_EQ(FbxNameTable::Intern("Lcl Translation"), nullptr);
    FbxManager* first = FbxManager::Create();
    FbxManager* second = FbxManager::Create();
    FbxNameTable::Handle a = FbxNameTable::Intern("Lcl Translation");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FbxNameTable::Intern("Lcl Translation"), a);
    EXPECT_NE(FbxNameTable::Intern("lcl translation"), a);
    EXPECT_STREQ(FbxNameTable::GetText(a), "Lcl Translation");
    EXPECT_EQ(FbxNameTable::InternOrNull(nullptr), nullptr);
    EXPECT_EQ(FbxNameTable::InternOrNull("Lcl Translation"), a);
    // The table outlives the first manager and goes with the last.
    first->Destroy();
    EXPECT_EQ(FbxNameTable::Intern("Lcl Translation"), a);
    second->Destroy();
    EXPECT_FALSE(FbxNameTable::Exists());
    EXPECT_EQ(FbxNameTable::Intern("Lcl Translation"), nullptr);
}

TEST(NamePairRegistry, IdsFollowFirstRegistration) {
    // Other tests of this program may have taken ids already: count from
    // the first new pair.
    const int first = FbxNamePairRegistry::GetId("map1-pairs", "UVMapName-pairs");
    EXPECT_EQ(FbxNamePairRegistry::GetId("map2-pairs", "UVMapName-pairs"), first + 1);
    EXPECT_EQ(FbxNamePairRegistry::GetId("map1-pairs", "UVMapName-pairs"), first);
    EXPECT_EQ(FbxNamePairRegistry::GetId("map1-pairs", "Other-pairs"), first + 2);
    EXPECT_EQ(FbxNamePairRegistry::GetId("map2-pairs", "UVMapName-pairs"), first + 1);
}

TEST(NameTable, PropertyNamesAreInternedAndLookedUpByHandle) {
    FbxManager* m = FbxManager::Create();
    FbxObject* a = FbxObject::Create(m, "a");
    FbxObject* b = FbxObject::Create(m, "b");
    EXPECT_EQ(FbxNameTable::Find("Grip Strength Of Issue 58"), nullptr);
    FbxProperty pa = FbxProperty::Create(a, FbxIntDT(), "Grip Strength Of Issue 58");
    FbxProperty pb = FbxProperty::Create(b, FbxIntDT(), "Grip Strength Of Issue 58");
    ASSERT_TRUE(pa.IsValid() && pb.IsValid());
    EXPECT_NE(FbxNameTable::Find("Grip Strength Of Issue 58"), nullptr);
    // A copy of the text in a buffer of its own finds each object's property.
    std::string text = "Grip Strength Of Issue 58";
    EXPECT_EQ(a->FindProperty(text.c_str()), pa);
    EXPECT_EQ(b->FindProperty(text.c_str()), pb);
    // Case counts unless asked not to.
    EXPECT_FALSE(a->FindProperty("grip strength of issue 58").IsValid());
    EXPECT_EQ(a->FindProperty("grip strength of issue 58", false), pa);
    // Children are found under their parent, not elsewhere.
    FbxProperty child = FbxProperty::Create(pa, FbxIntDT(), "Left");
    ASSERT_TRUE(child.IsValid());
    EXPECT_EQ(pa.Find("Left"), child);
    EXPECT_FALSE(a->FindProperty("Left").IsValid());
    // Looking up a name no property has adds nothing to the table.
    EXPECT_FALSE(a->FindProperty("No Property Is Called This 58").IsValid());
    EXPECT_EQ(FbxNameTable::Find("No Property Is Called This 58"), nullptr);
    m->Destroy();
}

// Texts asked from one buffer that is written over between the asks, and
// asked again across the table's end and remaking: each answer is the
// handle of the text the buffer holds then, alive in the table that exists.
TEST(NameTable, ABufferWrittenOverBetweenLookUpsGetsTheHandleOfItsNewText) {
    FbxManager* m = FbxManager::Create();
    char buffer[32] = "Buffer Text One";
    FbxNameTable::Handle one = FbxNameTable::Intern(buffer);
    std::strcpy(buffer, "Buffer Text Two");
    FbxNameTable::Handle two = FbxNameTable::Intern(buffer);
    ASSERT_NE(one, two);
    EXPECT_STREQ(FbxNameTable::GetText(two), "Buffer Text Two");
    std::strcpy(buffer, "Buffer Text One");
    EXPECT_EQ(FbxNameTable::Intern(buffer), one);
    // The types named by the same buffer follow its text too.
    std::strcpy(buffer, "Bool");
    EXPECT_EQ(FbxGetDataTypeFromName(buffer), FbxBoolDT());
    std::strcpy(buffer, "Integer");
    EXPECT_EQ(FbxGetDataTypeFromName(buffer), FbxIntDT());
    std::strcpy(buffer, "No Such Type");
    EXPECT_FALSE(FbxGetDataTypeFromName(buffer).Valid());
    m->Destroy();
    std::strcpy(buffer, "Buffer Text One");
    EXPECT_EQ(FbxNameTable::Intern(buffer), nullptr);
    // A new table: a handle of its own, holding the text.
    m = FbxManager::Create();
    FbxNameTable::Handle again = FbxNameTable::Intern(buffer);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(FbxNameTable::GetText(again), "Buffer Text One");
    EXPECT_EQ(FbxNameTable::Find("Buffer Text One"), again);
    m->Destroy();
}
