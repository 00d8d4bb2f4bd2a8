// Gathering the objects that feed an object, to a depth.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

class Collect : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        node = FbxNode::Create(manager, "node");
        material = FbxSurfacePhong::Create(manager, "material");
        texture = FbxFileTexture::Create(manager, "texture");
        // The material feeds one of the node's properties; the texture feeds
        // the material's diffuse colour.
        FbxProperty slot = FbxProperty::Create(node, FbxReferenceDT(), "Look");
        slot.ConnectSrcObject(material);
        material->FindProperty("DiffuseColor").ConnectSrcObject(texture);
    }
    void TearDown() override { manager->Destroy(); }
    std::set<std::string> Names(const std::set<FbxObject*>& s) {
        std::set<std::string> out;
        for (FbxObject* o : s) out.insert(o->GetName());
        return out;
    }
    FbxManager* manager = nullptr;
    FbxNode* node = nullptr;
    FbxSurfaceMaterial* material = nullptr;
    FbxFileTexture* texture = nullptr;
};

}  // namespace

TEST_F(Collect, DepthBoundsHowFarSourcesAreFollowed) {
    struct Case {
        int depth, added;
        std::set<std::string> names;
    };
    const Case cases[] = {{1, 1, {"material"}},
                          {2, 2, {"material", "texture"}},
                          {255, 2, {"material", "texture"}},
                          {0, 0, {}},
                          {256, 0, {}},
                          {-1, 0, {}}};
    for (const Case& c : cases) {
        std::set<FbxObject*> s;
        EXPECT_EQ(CollectConnectedObjects(s, node, FbxCriteria(), c.depth), c.added) << c.depth;
        EXPECT_EQ(Names(s), c.names) << c.depth;
    }
    std::set<FbxObject*> s;
    EXPECT_EQ(CollectConnectedObjects(s, nullptr, FbxCriteria(), 3), 0);
}

TEST_F(Collect, CyclesAndObjectsAlreadyThereAreVisitedOnce) {
    FbxObject* a = FbxNode::Create(manager, "a");
    FbxObject* b = FbxNode::Create(manager, "b");
    a->ConnectSrcObject(b);
    b->ConnectSrcObject(a);
    std::set<FbxObject*> s;
    EXPECT_EQ(CollectConnectedObjects(s, a, FbxCriteria(), 10), 2);
    EXPECT_EQ(Names(s), (std::set<std::string>{"a", "b"}));
    // The material is in the set already: neither counted nor followed.
    std::set<FbxObject*> pre{material};
    EXPECT_EQ(CollectConnectedObjects(pre, node, FbxCriteria(), 5), 0);
    EXPECT_EQ(pre.size(), 1u);
}

TEST_F(Collect, CriteriaFilterObjectsAndPropertyOwners) {
    // Only nodes: the material is passed over, and the texture behind it too.
    std::set<FbxObject*> s;
    EXPECT_EQ(CollectConnectedObjects(s, node, FbxCriteria::ObjectType(FbxNode::ClassId), 5), 0);
    // A property fed by another object's property brings that object.
    FbxNode* driver = FbxNode::Create(manager, "driver");
    node->Visibility.ConnectSrcProperty(driver->Visibility);
    std::set<FbxObject*> t;
    EXPECT_EQ(CollectConnectedObjects(t, node, FbxCriteria::ObjectType(FbxNode::ClassId), 1), 1);
    EXPECT_EQ(Names(t), (std::set<std::string>{"driver"}));
    std::set<FbxObject*> u;
    EXPECT_EQ(CollectConnectedObjects(u, node, FbxCriteria::ObjectType(FbxTexture::ClassId), 1), 0);
}

TEST(PropertyTypes, AliasOptionsResolveToEnum) {
    FbxIOSettings ios{FbxIOSettings::GeneralOnly{}};
    FbxIOProperty* option =
        ios.AddProperty(ios.GetRoot(), "IdentityAlias", FbxGetDataTypeFromName("Alias"), "Alias option");
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->GetPropertyDataType().GetType(), eFbxEnum);
    EXPECT_STREQ(option->GetPropertyDataType().GetName(), "Alias");
}
