// Selection sets and selection nodes: class identity, the annotation
// property, splitting members into nodes and direct objects, and a node
// leaving its set when it is cut from what it selects.
#include <gtest/gtest.h>


#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

using scene_test::Scene;

TEST(SelectionSet, ClassesAndDefaults) {
    Scene s;
    FbxSelectionSet* set = FbxSelectionSet::Create(s.manager, "Set");
    FbxSelectionNode* node = FbxSelectionNode::Create(s.manager, "Part");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(set->Is<FbxCollection>());
    EXPECT_STREQ(FbxSelectionSet::ClassId.GetFbxFileTypeName(), "Collection");
    EXPECT_STREQ(FbxSelectionSet::ClassId.GetFbxFileSubTypeName(), "SelectionSet");
    EXPECT_STREQ(FbxSelectionSet::ClassId.GetObjectTypePrefix(), "SelectionSet::");
    EXPECT_STREQ(FbxSelectionNode::ClassId.GetFbxFileTypeName(), "SelectionNode");
    EXPECT_STREQ(FbxSelectionNode::ClassId.GetObjectTypePrefix(), "SelectionNode::");
    EXPECT_EQ(s.manager->FindFbxFileClass("Collection", "SelectionSet"), FbxSelectionSet::ClassId);
    EXPECT_EQ(set->SelectionSetAnnotation.Get(), FbxString());
    EXPECT_TRUE(set->FindProperty("SelectionSetAnnotation").GetFlag(FbxPropertyFlags::eStatic));
    set->SelectionSetAnnotation.Set("legs");
    EXPECT_EQ(FbxSelectionSet::Create(s.manager, "Other")->SelectionSetAnnotation.Get(), FbxString());

    EXPECT_FALSE(node->mIsTheNodeInSet);
    EXPECT_EQ(
        node->mVertexIndexArray.GetCount() + node->mEdgeIndexArray.GetCount() + node->mPolygonIndexArray.GetCount(), 0);
    ASSERT_EQ(node->mSubTypeSelectedArray.GetCount(), 3);
    EXPECT_EQ(node->mSubTypeSelectedArray[0], &node->mVertexIndexArray);
    EXPECT_EQ(node->mSubTypeSelectedArray[1], &node->mEdgeIndexArray);
    EXPECT_EQ(node->mSubTypeSelectedArray[2], &node->mPolygonIndexArray);
    EXPECT_EQ(node->GetSelectionObject(), nullptr);

    FbxArray<FbxSelectionNode*> nodes;
    FbxArray<FbxObject*> objects;
    set->GetSelectionNodesAndDirectObjects(nodes, objects);
    EXPECT_EQ(nodes.GetCount() + objects.GetCount(), 0);
}

TEST(SelectionSet, MembersSplitIntoSelectionNodesAndDirectObjects) {
    Scene s;
    FbxSelectionSet* set = FbxSelectionSet::Create(s.scene, "Set");
    FbxNode* a = FbxNode::Create(s.scene, "A");
    FbxSelectionNode* part = FbxSelectionNode::Create(s.scene, "Part");
    FbxMesh* mesh = FbxMesh::Create(s.scene, "M");
    ASSERT_TRUE(set->Add(a));
    ASSERT_TRUE(set->Add(part));
    ASSERT_TRUE(set->Add(mesh));
    part->SetSelectionObject(mesh);
    part->mPolygonIndexArray.Add(2);
    EXPECT_EQ(part->GetSelectionObject(), mesh);
    FbxArray<FbxSelectionNode*> nodes;
    FbxArray<FbxObject*> objects;
    objects.Add(nullptr);  // the arrays are appended to
    set->GetSelectionNodesAndDirectObjects(nodes, objects);
    ASSERT_EQ(nodes.GetCount(), 1);
    EXPECT_EQ(nodes[0], part);
    ASSERT_EQ(objects.GetCount(), 3);
    EXPECT_EQ(objects[1], a);
    EXPECT_EQ(objects[2], mesh);
}

TEST(SelectionSet, ANodeCutFromADestinationLeavesItsSet) {
    Scene s;
    FbxSelectionSet* first = FbxSelectionSet::Create(s.scene, "First");
    FbxSelectionSet* second = FbxSelectionSet::Create(s.scene, "Second");
    FbxSelectionNode* part = FbxSelectionNode::Create(s.scene, "Part");
    FbxMesh* mesh = FbxMesh::Create(s.scene, "M");
    part->SetSelectionObject(mesh);
    first->Add(part);
    second->Add(part);
    // The selected object leaving the node is a disconnection at the node's
    // destination end: the node keeps its sets.
    part->DisconnectSrcObject(mesh);
    EXPECT_TRUE(first->Contains(part));
    EXPECT_TRUE(second->Contains(part));
    // The node leaving one set by its own root property also leaves the
    // first set it still belongs to.
    part->DisconnectDstObject(first);
    EXPECT_FALSE(first->Contains(part));
    EXPECT_FALSE(second->Contains(part));
}

// The selected object letting the node go from its own side (the call made
// on the object) takes the node out of its set; the same cut made on the
// node's side does not.
TEST(SelectionSet, TheSelectedObjectLeavingFromItsSideTakesTheNodeOut) {
    for (bool from_object : {true, false}) {
        SCOPED_TRACE(from_object ? "object side" : "node side");
        Scene s;
        FbxSelectionSet* set = FbxSelectionSet::Create(s.scene, "Set");
        FbxSelectionNode* part = FbxSelectionNode::Create(s.scene, "Part");
        FbxMesh* mesh = FbxMesh::Create(s.scene, "M");
        part->SetSelectionObject(mesh);
        set->Add(part);
        if (from_object)
            mesh->DisconnectDstObject(part);
        else
            part->DisconnectSrcObject(mesh);
        EXPECT_EQ(part->GetSelectionObject(), nullptr);
        EXPECT_EQ(set->Contains(part), !from_object);
    }
}

// A selection set of a scene goes through an FBX file with its annotation
// and its members.
TEST(SelectionSet, RoundTripsThroughAnFbxFile) {
    for (int format : {1, 0}) {
        SCOPED_TRACE(format);
        Scene out, in;
        FbxNode* a = FbxNode::Create(out.scene, "A");
        out.scene->GetRootNode()->AddChild(a);
        FbxSelectionSet* set = FbxSelectionSet::Create(out.scene, "Legs");
        set->SelectionSetAnnotation.Set("left and right");
        set->Add(a);
        ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, format, "selection_set.fbx"), "");
        ASSERT_EQ(in.scene->GetSrcObjectCount<FbxSelectionSet>(), 1);
        FbxSelectionSet* read = in.scene->GetSrcObject<FbxSelectionSet>(0);
        EXPECT_STREQ(read->GetName(), "Legs");
        EXPECT_EQ(read->SelectionSetAnnotation.Get(), FbxString("left and right"));
        ASSERT_EQ(read->GetMemberCount(), 1);
        EXPECT_STREQ(read->GetMember(0)->GetName(), "A");
    }
}
