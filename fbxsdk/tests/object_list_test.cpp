// The manager's list of objects keeps registration order through removals
// from any place; a class's root property holds the class's properties as
// its first object made them; an object's properties walk in order after
// one of them goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/core/fbxobject_internal.h"
#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

struct ObjectList : ::testing::Test {
    FbxManager* manager = FbxManager::Create();
    ~ObjectList() override { manager->Destroy(); }
    std::vector<FbxObject*> Listed() const {
        std::vector<FbxObject*> all;
        for (int i = 0; i < manager->GetObjectCount(); i++) all.push_back(manager->GetObject(i));
        return all;
    }
    std::vector<FbxObject*> Make(int count) {
        std::vector<FbxObject*> made;
        for (int i = 0; i < count; i++) made.push_back(FbxObject::Create(manager, ("o" + std::to_string(i)).c_str()));
        return made;
    }
};

TEST_F(ObjectList, RemovalsFromAnyPlaceKeepTheOrderOfTheRest) {
    const int before = manager->GetObjectCount();
    const std::vector<FbxObject*> base = Listed();
    std::vector<FbxObject*> o = Make(6);
    // Middle, first made, last made, then two neighbours: each look-up after
    // a removal sees the others in order, with nothing in between.
    struct Step {
        int index;
        bool destroy;
    };
    const Step steps[] = {{2, true}, {0, false}, {5, true}, {3, true}, {4, false}};
    std::vector<FbxObject*> expected = o;
    for (const Step& s : steps) {
        FbxObject* gone = o[(size_t)s.index];
        if (s.destroy)
            gone->Destroy();
        else
            manager->UnregisterObject(gone);
        std::erase(expected, gone);
        std::vector<FbxObject*> want = base;
        want.insert(want.end(), expected.begin(), expected.end());
        EXPECT_EQ(Listed(), want) << "after removing o" << s.index;
        EXPECT_EQ(manager->GetObjectCount(), before + (int)expected.size());
        EXPECT_EQ(manager->GetObject(manager->GetObjectCount()), nullptr);
        EXPECT_EQ(manager->GetObject(-1), nullptr);
    }
    // Unlisted objects come back at the end, once however often they are
    // listed; removing one not listed changes nothing.
    manager->RegisterObject(o[4]);
    manager->RegisterObject(o[0]);
    manager->RegisterObject(o[0]);
    manager->UnregisterObject(o[4]);
    manager->UnregisterObject(o[4]);
    manager->RegisterObject(o[4]);
    std::vector<FbxObject*> want = base;
    want.insert(want.end(), {o[1], o[0], o[4]});
    EXPECT_EQ(Listed(), want);
}

TEST_F(ObjectList, RemovalsBetweenCountsAndLookUps) {
    std::vector<FbxObject*> o = Make(40);
    // Every other object goes, first made first, with the count asked
    // between removals and the list read only at the end.
    for (size_t i = 0; i < o.size(); i += 2) {
        const int count = manager->GetObjectCount();
        o[i]->Destroy();
        EXPECT_EQ(manager->GetObjectCount(), count - 1);
    }
    std::vector<FbxObject*> left;
    for (size_t i = 1; i < o.size(); i += 2) left.push_back(o[i]);
    const std::vector<FbxObject*> all = Listed();
    ASSERT_GE(all.size(), left.size());
    EXPECT_EQ(std::vector<FbxObject*>(all.end() - (long)left.size(), all.end()), left);
    // Then from the last listed, as the manager's own end does.
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        EXPECT_EQ(manager->GetObject(manager->GetObjectCount() - 1), *it);
        (*it)->Destroy();
    }
}

TEST_F(ObjectList, TheDefaultEvaluatorDestroyedByItsUserIsMadeAgain) {
    FbxAnimEvaluator* first = manager->GetDefaultAnimationEvaluator();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(manager->HasDefaultAnimationEvaluator());
    first->Destroy();
    EXPECT_FALSE(manager->HasDefaultAnimationEvaluator());
    FbxAnimEvaluator* second = manager->GetDefaultAnimationEvaluator();
    ASSERT_NE(second, nullptr);
    bool listed = false;
    for (FbxObject* o : Listed()) listed = listed || o == second;
    EXPECT_TRUE(listed);
}

TEST_F(ObjectList, TheClassRootPropertyHoldsTheClassDefaults) {
    EXPECT_EQ(FbxClassId().GetClassRootPropertyHandle(), nullptr);
    FbxProperty* root = FbxCamera::ClassId.GetClassRootPropertyHandle();
    ASSERT_NE(root, nullptr);
    // Each test runs in a process of its own: no camera was made yet.
    if (FbxCamera::ClassId.Info()->page_state.load() == 0) {
        EXPECT_FALSE(root->IsValid());
    }
    FbxCamera* first = FbxCamera::Create(manager, "first");
    ASSERT_TRUE(root->IsValid());
    EXPECT_EQ(root->GetFbxObject(), nullptr);
    EXPECT_EQ(FbxCamera::ClassId.GetClassRootPropertyHandle(), root);
    // Every class property, with the name, type, value and flags an object
    // of the class starts with, in the object's order.
    FbxCamera* second = FbxCamera::Create(manager, "second");
    int count = 0;
    FbxProperty c = root->GetFirstDescendent();
    for (FbxProperty p = second->GetFirstProperty(); p.IsValid(); p = second->GetNextProperty(p), count++) {
        ASSERT_TRUE(c.IsValid()) << p.GetName().Buffer();
        EXPECT_EQ(c.GetName(), p.GetName());
        EXPECT_EQ(c.GetPropertyDataType(), p.GetPropertyDataType()) << p.GetName().Buffer();
        // References hold objects, not values.
        if (p.GetPropertyDataType().GetType() != eFbxReference) {
            EXPECT_TRUE(FbxProperty::HasSameValue(c, p)) << p.GetName().Buffer();
        }
        EXPECT_EQ(c.GetFlags(), p.GetFlags()) << p.GetName().Buffer();
        c = root->GetNextDescendent(c);
    }
    EXPECT_FALSE(c.IsValid());
    EXPECT_GT(count, 50);
    FbxProperty near_plane = root->Find("NearPlane");
    ASSERT_TRUE(near_plane.IsValid());
    const double class_near = near_plane.Get<double>();
    EXPECT_EQ(class_near, second->GetNearPlane());
    // What an object changes stays the object's.
    first->SetNearPlane(class_near + 7);
    ASSERT_EQ(first->GetNearPlane(), class_near + 7);
    EXPECT_EQ(near_plane.Get<double>(), class_near);
    EXPECT_EQ(FbxCamera::Create(manager, "third")->GetNearPlane(), class_near);
    // The camera's class is not the node's.
    EXPECT_NE(FbxNode::ClassId.GetClassRootPropertyHandle(), root);
}

// The class trees are the process's: their names stay readable after the
// last manager goes (and the name table with it), and the objects of the
// next manager find their class's properties by name.
TEST(ClassRootProperty, ItsNamesOutliveEveryManager) {
    FbxManager* first = FbxManager::Create();
    FbxNode::Create(first, "made");
    first->Destroy();
    FbxProperty* root = FbxNode::ClassId.GetClassRootPropertyHandle();
    ASSERT_TRUE(root && root->IsValid());
    FbxProperty lcl = root->Find("Lcl Translation");
    ASSERT_TRUE(lcl.IsValid());
    EXPECT_STREQ(lcl.GetName().Buffer(), "Lcl Translation");
    EXPECT_STREQ(lcl.GetHierarchicalName().Buffer(), "Lcl Translation");
    FbxManager* second = FbxManager::Create();
    FbxNode* node = FbxNode::Create(second, "again");
    EXPECT_EQ(node->FindProperty("Lcl Translation"), node->LclTranslation);
    EXPECT_EQ(root->Find("Lcl Translation").GetName(), node->LclTranslation.GetName());
    EXPECT_FALSE(node->FindProperty("Lcl translation").IsValid());
    EXPECT_EQ(node->FindProperty("Lcl translation", false), node->LclTranslation);
    second->Destroy();
}

TEST_F(ObjectList, PropertiesWalkInOrderAfterOneGoes) {
    FbxObject* o = FbxObject::Create(manager, "o");
    std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    for (const std::string& n : names) FbxProperty::Create(o, FbxDoubleDT(), n.c_str());
    FbxProperty c = o->FindProperty("c");
    FbxProperty::Create(c, FbxDoubleDT(), "c1");
    FbxProperty::Create(c, FbxDoubleDT(), "c2");
    auto walk = [&]() {
        std::vector<std::string> seen;
        for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p))
            seen.push_back(p.GetName().Buffer());
        return seen;
    };
    EXPECT_EQ(walk(), (std::vector<std::string>{"a", "b", "c", "c1", "c2", "d", "e"}));
    FbxProperty b = o->FindProperty("b");
    b.Destroy();
    o->FindProperty("c").GetChild().Destroy();
    EXPECT_EQ(walk(), (std::vector<std::string>{"a", "c", "c2", "d", "e"}));
    EXPECT_EQ(o->FindProperty("a").GetSibling().GetName(), FbxString("c"));
    EXPECT_EQ(o->FindProperty("c").GetSibling().GetName(), FbxString("d"));
    EXPECT_FALSE(o->FindProperty("e").GetSibling().IsValid());
    // A property made after the removals comes last.
    FbxProperty::Create(o, FbxDoubleDT(), "f");
    EXPECT_EQ(o->FindProperty("e").GetSibling().GetName(), FbxString("f"));
    EXPECT_EQ(o->RootProperty.GetChildAt(4).GetName(), FbxString("f"));
}

TEST_F(ObjectList, APointKeepsItsViewsAndFiltersThroughDisconnections) {
    FbxScene* scene = FbxScene::Create(manager, "s");
    FbxNode* a = FbxNode::Create(scene, "a");
    FbxMesh* mesh = FbxMesh::Create(scene, "m");
    FbxNode* b = FbxNode::Create(scene, "b");
    // A point with no connection yet answers every query empty.
    FbxNode* lone = FbxNode::Create(manager, "lone");
    EXPECT_EQ(lone->GetSrcObjectCount(), 0);
    EXPECT_EQ(lone->GetSrcObjectCount<FbxMesh>(), 0);
    EXPECT_EQ(lone->RootProperty.GetConnectionPoint()->FindDst(a->RootProperty.GetConnectionPoint()), -1);
    a->ConnectSrcObject(mesh);
    a->ConnectSrcObject(b);
    EXPECT_EQ(a->GetSrcObjectCount<FbxMesh>(), 1);
    EXPECT_EQ(a->GetSrcObjectCount<FbxNode>(), 1);
    a->DisconnectSrcObject(mesh);
    EXPECT_EQ(a->GetSrcObjectCount<FbxMesh>(), 0);
    EXPECT_EQ(a->GetSrcObject<FbxNode>(0), b);
    a->DisconnectAllSrcObject();
    EXPECT_EQ(a->GetSrcObjectCount(), 0);
    EXPECT_EQ(a->GetSrcObjectCount<FbxNode>(), 0);
    // The views made before listen to connections made after.
    a->ConnectSrcObject(mesh);
    EXPECT_EQ(a->GetSrcObject<FbxMesh>(0), mesh);
    EXPECT_EQ(a->GetSrcObjectCount<FbxNode>(), 0);
    FbxConnectionPoint* view =
        a->RootProperty.GetConnectionPoint()->SubConnectGetOrCreate(FbxCriteria::ObjectType(FbxMesh::ClassId).Filter());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetOwner(), a->RootProperty.GetConnectionPoint());
    EXPECT_NE(view->GetFilter(), nullptr);
    EXPECT_EQ(a->RootProperty.GetConnectionPoint()->GetOwner(), nullptr);
    EXPECT_EQ(a->RootProperty.GetConnectionPoint()->GetFilter(), nullptr);
    mesh->Destroy();
    EXPECT_EQ(view->GetSrcCount(), 0);
    EXPECT_EQ(view->GetOwner(), a->RootProperty.GetConnectionPoint());
}

}  // namespace
