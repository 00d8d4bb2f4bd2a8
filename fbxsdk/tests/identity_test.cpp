// Class identifiers, data types and their file names, text-to-value
// conversion, object names with name spaces, string lists and event ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

class Identity : public ::testing::Test {
protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
};

std::vector<std::string> Strings(const FbxArray<FbxString>& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.GetCount(); i++) out.push_back(a[i].Buffer());
    return out;
}

}  // namespace

TEST_F(Identity, ClassIdsWalkTheirParents) {
    struct Case {
        FbxClassId id, other;
        bool is;
    };
    const Case cases[] = {
        {FbxScene::ClassId, FbxDocument::ClassId, true},  {FbxScene::ClassId, FbxCollection::ClassId, true},
        {FbxScene::ClassId, FbxObject::ClassId, true},    {FbxScene::ClassId, FbxNode::ClassId, false},
        {FbxDocument::ClassId, FbxScene::ClassId, false}, {FbxClassId(), FbxObject::ClassId, false},
        {FbxObject::ClassId, FbxClassId(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.id.Is(c.other), c.is) << c.id.GetName() << " / " << c.other.GetName();
    EXPECT_STREQ(FbxClassId().GetName(), "");
    EXPECT_FALSE(FbxClassId().Override(nullptr));
    EXPECT_EQ(FbxClassId().Create(*manager, "x", nullptr), nullptr);
    EXPECT_EQ(FbxClassId().ClassInstanceIncRef(), 0);
}

TEST_F(Identity, TypeNamesComeFromTheNearestAncestorOnRequest) {
    // A class registered without a type name of its own, under "Model".
    const FbxClassId id = manager->RegisterFbxClass("IdentityChildNode", FbxNode::ClassId, nullptr, nullptr, nullptr);
    ASSERT_TRUE(id.IsValid());
    const char* own = id.GetFbxFileTypeName(false);
    EXPECT_TRUE(own == nullptr || std::string(own).empty());
    EXPECT_STREQ(id.GetFbxFileTypeName(true), "Model");
    FbxClassId writable = id;
    EXPECT_TRUE(writable.SetFbxFileTypeName("Thing"));
    EXPECT_TRUE(writable.SetFbxFileSubTypeName("Special"));
    EXPECT_STREQ(id.GetFbxFileTypeName(false), "Thing");
    EXPECT_STREQ(id.GetFbxFileSubTypeName(), "Special");
}

namespace {
int g_allocations = 0;
FbxObject* CountingAllocate(FbxManager& m, const char* name, const FbxObject* from) {
    g_allocations++;
    return FbxNull::ClassId.Create(m, name, from);
}
}  // namespace

TEST_F(Identity, InstancesAreCountedAndAllocatorsReplaced) {
    const int before = FbxNode::ClassId.GetInstanceCount();
    FbxNode* a = FbxNode::Create(manager, "a");
    FbxNode* b = FbxNode::Create(manager, "b");
    EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), before + 2);
    b->Destroy();
    EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), before + 1);
    a->Destroy();
    EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), before);
    // Creation by class goes through the allocator held by the class, so an
    // override takes effect for every such creation.
    const FbxClassId id = manager->RegisterFbxClass("IdentityOverridden", FbxNull::ClassId, nullptr, nullptr, nullptr);
    FbxClassId writable = id;
    ASSERT_TRUE(writable.Override(&CountingAllocate));
    FbxObject* o = manager->CreateNewObjectFromClassId(id, "made");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(g_allocations, 1);
    EXPECT_STREQ(o->GetName(), "made");
    o->Destroy();
}

TEST(DataTypes, NumbersNameTheirBuiltInTypes) {
    struct Case {
        int number;
        const char* name;  // null: the undefined type
    };
    const Case cases[] = {{0, nullptr},    {1, "Byte"},       {2, "UByte"},     {3, "Short"},     {4, "UShort"},
                          {5, "UInteger"}, {6, "LongLong"},   {7, "ULongLong"}, {8, "HalfFloat"}, {9, "Bool"},
                          {10, "Integer"}, {11, "Float"},     {12, "Number"},   {13, "Vector2"},  {14, "Vector"},
                          {15, "Vector4"}, {16, "Matrix"},    {17, "Enum"},     {-17, "Enum"},    {18, "KString"},
                          {19, "Time"},    {20, "Reference"}, {21, "Blob"},     {22, "Distance"}, {23, "DateTime"},
                          {24, nullptr},   {-3, nullptr}};
    for (const Case& c : cases) {
        const FbxDataType t = FbxGetDataTypeFromEnum((EFbxType)c.number);
        if (!c.name) {
            EXPECT_FALSE(t.Valid()) << c.number;
            continue;
        }
        ASSERT_TRUE(t.Valid()) << c.number;
        EXPECT_STREQ(t.GetName(), c.name) << c.number;
        EXPECT_EQ((int)t.GetType(), c.number == -17 ? 17 : c.number) << c.number;
    }
}

TEST(DataTypes, FilesNameTypesByIdentityThenByValueType) {
    struct Case {
        FbxDataType type;
        const char* file;
    };
    const Case cases[] = {
        {FbxGetDataTypeFromName("Color"), "ColorRGB"},
        {FbxGetDataTypeFromName("Number"), "double"},
        {FbxGetDataTypeFromName("Matrix"), "matrix4x4"},
        {FbxGetDataTypeFromName("Bool"), "bool"},
        {FbxGetDataTypeFromName("Float"), "float"},
        {FbxGetDataTypeFromName("Time"), "KTime"},
        {FbxGetDataTypeFromName("Alias"), "Alias"},
        {FbxGetDataTypeFromName("Visibility Inheritance"), "Visibility Inheritance"},
        // Types of no row go by their value type: the first row of it wins.
        {FbxDataType::Create("IdentityUserNumber", eFbxDouble), "double"},
        {FbxDataType::Create("IdentityUserFlag", eFbxBool), "Action"},
        {FbxDataType::Create("IdentityUserTriple", eFbxDouble3), "ColorRGB"},
        {FbxDataType::Create("IdentityUserText", eFbxString), "KString"},
        {FbxDataType::Create("IdentityUserLink", eFbxReference), "ReferenceProperty"},
        {FbxDataType::Create("IdentityUserOdd", (EFbxType)24), "unknown"},
        {FbxDataType(), "unknown"},
    };
    for (const Case& c : cases) EXPECT_STREQ(FbxGetDataTypeNameForIO(c.type), c.file) << c.type.GetName();
}

TEST(DataTypes, TextConvertsAsTheTargetsNumber) {
    const FbxString t("true"), upper("TRUE"), mixed("12abc"), neg("-7"), frac("2.5"), none("abc");
    bool b = false;
    EXPECT_TRUE(FbxTypeCopy(&b, eFbxBool, &t, eFbxString));
    EXPECT_TRUE(b);
    EXPECT_TRUE(FbxTypeCopy(&b, eFbxBool, &upper, eFbxString));
    EXPECT_FALSE(b);
    int i = -1;
    EXPECT_TRUE(FbxTypeCopy(&i, eFbxInt, &mixed, eFbxString));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(FbxTypeCopy(&i, eFbxInt, &none, eFbxString));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(FbxTypeCopy(&i, eFbxInt, &frac, eFbxString));
    EXPECT_EQ(i, 2);
    double d = 0;
    EXPECT_TRUE(FbxTypeCopy(&d, eFbxDouble, &frac, eFbxString));
    EXPECT_EQ(d, 2.5);
    int64_t l = 0;
    EXPECT_TRUE(FbxTypeCopy(&l, eFbxLongLong, &neg, eFbxString));
    EXPECT_EQ(l, -7);
    const FbxString big("9000000000000000000");
    uint64_t u = 0;
    EXPECT_TRUE(FbxTypeCopy(&u, eFbxULongLong, &big, eFbxString));
    EXPECT_EQ(u, 9000000000000000000ull);
    const FbxString wide("300");
    int8_t c = 0;
    EXPECT_TRUE(FbxTypeCopy(&c, eFbxChar, &wide, eFbxString));
    EXPECT_EQ(c, (int8_t)(300 & 0xFF));
}

TEST_F(Identity, ObjectNamesKeepTheirInitialNameAndNameSpace) {
    FbxName n("first");
    n.SetCurrentName("renamed");
    EXPECT_STREQ(n.GetInitialName(), "first");
    EXPECT_STREQ(n.GetCurrentName(), "renamed");
    n.SetInitialName("again");
    EXPECT_STREQ(n.GetCurrentName(), "again");
    n.SetNameSpace("a:b:c");
    EXPECT_EQ(Strings(n.GetNameSpaceArray(':')), (std::vector<std::string>{"c", "b", "a"}));
    const FbxName copy(n);
    EXPECT_STREQ(copy.GetNameSpace(), "");
    FbxName assigned;
    assigned = n;
    EXPECT_STREQ(assigned.GetNameSpace(), "a:b:c");
    struct Case {
        const char* space;
        std::vector<std::string> parts;
    };
    for (const Case& c : {Case{"", {}}, Case{"solo", {"solo"}}, Case{"a::b", {"b", "", "a"}}, Case{":x", {"x", ""}}}) {
        FbxName s("n");
        s.SetNameSpace(c.space);
        EXPECT_EQ(Strings(s.GetNameSpaceArray(':')), c.parts) << c.space;
    }
    // Objects keep their names in one.
    FbxNode* node = FbxNode::Create(manager, "made");
    node->SetName("now");
    EXPECT_STREQ(node->GetInitialName(), "made");
    node->SetNameSpace("rig:arm");
    EXPECT_EQ(Strings(node->GetNameSpaceArray(':')), (std::vector<std::string>{"arm", "rig"}));
    FbxNode* clone = FbxCast<FbxNode>(node->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "now");
    EXPECT_STREQ(clone->GetInitialName(), "made");
}

TEST(StringList, ItemsCarryTheirReferences) {
    FbxStringList a;
    EXPECT_EQ(a.Add("one", 11), 0);
    EXPECT_EQ(a.Add("two", 22), 1);
    EXPECT_TRUE(a.InsertAt(0, "zero"));
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetReferenceAt(2), 22);
    EXPECT_EQ(a.GetReferenceAt(0), 0);
    EXPECT_EQ(a.Find("two"), 2);
    EXPECT_EQ(a.Find("none"), -1);
    FbxStringList b;
    b.Add("old");
    b = a;
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_STREQ(b.GetStringAt(1).Buffer(), "one");
    EXPECT_EQ(b.GetReferenceAt(1), 11);
    EXPECT_EQ(b.GetReferenceAt(7), 0);
}

TEST(EventTypes, IdsAreHandedOutOnceInOrder) {
    const int first = FbxEventBase::GetStaticTypeId("IdentityTestEventA");
    const int second = FbxEventBase::GetStaticTypeId("IdentityTestEventB");
    EXPECT_GE(first, 2);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(FbxEventBase::GetStaticTypeId("IdentityTestEventA"), first);
}
