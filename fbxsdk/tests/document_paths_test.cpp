// The path of a document from its root document down to itself.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

TEST(DocumentPaths, FromTheRootDownToTheDocument) {
    FbxManager* manager = FbxManager::Create();
    FbxDocument* a = FbxDocument::Create(manager, "A");
    FbxDocument* b = FbxDocument::Create(a, "ns::B");
    FbxDocument* c = FbxDocument::Create(b, "C");
    FbxDocument* other = FbxDocument::Create(manager, "Other");

    FbxArray<FbxDocument*> path;
    path.Add(other);
    c->GetDocumentPathToRootDocument(path);  // a first call starts afresh
    ASSERT_EQ(path.GetCount(), 3);
    EXPECT_EQ(path.GetAt(0), a);
    EXPECT_EQ(path.GetAt(1), b);
    EXPECT_EQ(path.GetAt(2), c);
    // A later call puts its path in front of what the array holds.
    b->GetDocumentPathToRootDocument(path, false);
    ASSERT_EQ(path.GetCount(), 5);
    EXPECT_EQ(path.GetAt(0), a);
    EXPECT_EQ(path.GetAt(1), b);
    EXPECT_EQ(path.GetAt(2), a);
    EXPECT_EQ(path.GetAt(4), c);

    // Names without their name-space prefix; a root document alone.
    EXPECT_STREQ(c->GetPathToRootDocument().Buffer(), "A::B::C");
    EXPECT_STREQ(a->GetPathToRootDocument().Buffer(), "A");

    // Moving a document under another parent, then out of any.
    c->SetDocument(other);
    EXPECT_EQ(c->GetParentDocument(), other);
    EXPECT_FALSE(b->IsConnectedSrcObject(c));
    EXPECT_STREQ(c->GetPathToRootDocument().Buffer(), "Other::C");
    c->SetDocument(other);
    EXPECT_EQ(c->GetDstObjectCount<FbxDocument>(), 1);
    c->SetDocument(nullptr);
    EXPECT_EQ(c->GetParentDocument(), nullptr);
    EXPECT_STREQ(c->GetPathToRootDocument().Buffer(), "C");
    manager->Destroy();
}

}  // namespace
