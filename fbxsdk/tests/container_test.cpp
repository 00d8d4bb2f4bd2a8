// Exclusive collections and display layers, containers with their template
// objects, and the template-file parser.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

namespace {
using scene_test::Scene;

std::string TempFile(const char* name, const char* text) {
    const std::string path = scene_test::TempPath(name);
    std::ofstream(path) << text;
    return path;
}
}  // namespace

TEST(DisplayLayer, DefaultsAndExclusiveMembership) {
    Scene s;
    FbxDisplayLayer* a = FbxDisplayLayer::Create(s.scene, "A");
    FbxDisplayLayer* b = FbxDisplayLayer::Create(s.scene, "B");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(s.scene->Contains(a));
    EXPECT_EQ(FbxDisplayLayer::Create(static_cast<FbxObject*>(nullptr), "C"), nullptr);
    EXPECT_EQ(a->Color.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_TRUE(a->Show.Get());
    EXPECT_FALSE(a->Freeze.Get());
    EXPECT_FALSE(a->LODBox.Get());
    EXPECT_STREQ(FbxDisplayLayer::ClassId.GetFbxFileTypeName(), "CollectionExclusive");
    EXPECT_STREQ(FbxDisplayLayer::ClassId.GetFbxFileSubTypeName(), "DisplayLayer");
    EXPECT_STREQ(FbxDisplayLayer::ClassId.GetObjectTypePrefix(), "DisplayLayer::");

    FbxNode* node = FbxNode::Create(s.scene, "n");
    EXPECT_TRUE(a->Add(node));
    EXPECT_FALSE(b->Add(node));
    EXPECT_TRUE(a->Contains(node));
    EXPECT_FALSE(b->Contains(node));
    // Plain collections take an object any number of times over.
    FbxCollection* c1 = FbxCollection::Create(s.manager, "c1");
    FbxCollection* c2 = FbxCollection::Create(s.manager, "c2");
    EXPECT_TRUE(c1->Add(node));
    EXPECT_TRUE(c2->Add(node));
    EXPECT_FALSE(a->Contains(nullptr));
    EXPECT_TRUE(a->Remove(node));
    EXPECT_FALSE(a->Contains(node));
    // Out of one layer, into another.
    EXPECT_TRUE(b->Add(node));
    EXPECT_FALSE(b->Add(nullptr));
    // The collection's own slots reach the layer's rule.
    FbxCollection* as_collection = a;
    EXPECT_FALSE(as_collection->Add(node));
    EXPECT_FALSE(as_collection->Contains(node));

    FbxNode* more[2] = {FbxNode::Create(s.scene, "m1"), FbxNode::Create(s.scene, "m2")};
    for (FbxNode* m : more) b->Add(m);
    b->SetSelectedAll(true);
    EXPECT_TRUE(node->GetSelected());
    for (FbxNode* m : more) EXPECT_TRUE(m->GetSelected());
    a->SetSelectedAll(true);  // empty: nothing
}

TEST(DisplayLayer, TravelsThroughFbxFiles) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        Scene out, in;
        FbxNode* n = FbxNode::Create(out.scene, "Pump");
        out.scene->GetRootNode()->AddChild(n);
        FbxDisplayLayer* layer = FbxDisplayLayer::Create(out.scene, "Machines");
        layer->Color.Set(FbxDouble3(1, 0.5, 0));
        layer->Freeze.Set(true);
        layer->Add(n);
        ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, format, "layers.fbx"), "");
        ASSERT_EQ(in.scene->GetSrcObjectCount<FbxDisplayLayer>(), 1);
        FbxDisplayLayer* read = in.scene->GetSrcObject<FbxDisplayLayer>(0);
        EXPECT_STREQ(read->GetName(), "Machines");
        EXPECT_EQ(read->Color.Get(), FbxDouble3(1, 0.5, 0));
        EXPECT_TRUE(read->Freeze.Get());
        EXPECT_TRUE(read->Show.Get());
        ASSERT_EQ(read->GetMemberCount(), 1);
        EXPECT_STREQ(read->GetMember(0)->GetName(), "Pump");
    }
}

// Plain collections are "Collection" objects of the file, beside the
// selection sets that share the type name with a sub-type of their own.
TEST(Collection, TravelsThroughFbxFilesBesideSelectionSets) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        Scene out, in;
        EXPECT_STREQ(FbxCollection::ClassId.GetFbxFileTypeName(), "Collection");
        EXPECT_EQ(FbxCollection::ClassId.GetFbxFileSubTypeName(), nullptr);
        EXPECT_STREQ(FbxCollection::ClassId.GetObjectTypePrefix(), "Collection::");
        FbxNode* n = FbxNode::Create(out.scene, "Valve");
        out.scene->GetRootNode()->AddChild(n);
        FbxCollection* group = FbxCollection::Create(out.scene, "Parts");
        group->Add(n);
        FbxSelectionSet* set = FbxSelectionSet::Create(out.scene, "Picked");
        set->Add(n);
        ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, format, "collections.fbx"), "");
        ASSERT_EQ(in.scene->GetSrcObjectCount<FbxSelectionSet>(), 1);
        EXPECT_STREQ(in.scene->GetSrcObject<FbxSelectionSet>(0)->GetName(), "Picked");
        FbxCollection* read = nullptr;
        for (int i = 0; i < in.scene->GetSrcObjectCount<FbxCollection>(); i++) {
            FbxCollection* c = in.scene->GetSrcObject<FbxCollection>(i);
            if (c->GetClassId() == FbxCollection::ClassId) {
                EXPECT_EQ(read, nullptr) << "a second plain collection";
                read = c;
            }
        }
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetName(), "Parts");
        ASSERT_EQ(read->GetMemberCount(), 1);
        EXPECT_STREQ(read->GetMember(0)->GetName(), "Valve");
    }
}

TEST(Container, OwnsATemplateNamedAfterIt) {
    Scene s;
    FbxContainer* c = FbxContainer::Create(s.manager, "Rig");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->mContainerTemplate, nullptr);
    EXPECT_STREQ(c->mContainerTemplate->GetName(), "Rig");
    EXPECT_EQ(c->mContainerTemplate->GetExtendTemplateCount(), 0);
    EXPECT_EQ(c->mContainerTemplate->ContainerTemplatePath.Get(), FbxString());
    EXPECT_TRUE(c->FindProperty("templateName").IsValid());
    EXPECT_TRUE(c->FindProperty("viewName").IsValid());
    EXPECT_TRUE(c->mContainerTemplate->FindProperty("containerTemplatePackageName").IsValid());
    EXPECT_STREQ(FbxContainerTemplate::ClassId.GetFbxFileSubTypeName(), "ContainerTemplate");
}

TEST(Container, TemplateFilesListTheirExtendedTemplates) {
    Scene s;
    FbxContainerTemplate* t = FbxContainerTemplate::Create(s.manager, "t");
    struct Case {
        const char* name;
        const char* text;  // null: no file
        std::vector<std::string> expected;
        bool parsed;
    };
    const Case cases[] = {
        {"two.xml",
         "<?xml version=\"1.0\"?><templates>"
         "<template name=\"a\"><extends template=\"base\"/><note/><extends template=\"wheels\"/></template>"
         "<other><extends template=\"skipped\"/></other>"
         "<template><extends/></template></templates>",
         {"base", "wheels", ""},
         true},
        {"single.xml", "<template><extends template=\"base\"/></template>", {}, true},
        {"broken.xml", "<templates><template><extends template=\"x\"></templates>", {}, false},
        // An external entity is never fetched: the file is refused.
        {"entity.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE templates [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
         "<templates><template><extends template=\"&e;\"/></template></templates>",
         {},
         false},
        {"missing.xml", nullptr, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text ? TempFile(c.name, c.text) : TempFile("x", "") + "-none";
        std::vector<std::string> names{"kept"};
        t->ParseTemplateFile(path.c_str(), &names);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(t->HasParsedDocument(), c.parsed);
    }
    t->ParseTemplateFile(nullptr, nullptr);
    EXPECT_FALSE(t->HasParsedDocument());
}
