// The process-wide interned names and the (name, category) id registry.
#include <gtest/gtest.h>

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
