// The services the FBX writers lean on: animation shared between
// properties, shape properties, widened time spans, document chains, a
// texture element's texture ids and the character parameter table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"

using namespace fbxsdk;

namespace {

struct Manager {
    FbxManager* m = FbxManager::Create();
    ~Manager() { m->Destroy(); }
};

// Two layers, the source animated in both, the target already animated in
// the second: the curves are shared, a node is made only in the first.
TEST(PropertyCopyAnimation, TheSourceCurvesAnimateTheTargetInEveryLayer) {
    Manager m;
    anim_test::TakeScene t = anim_test::MakeTakeScene(m.m, "Lamp");
    FbxAnimLayer* second = FbxAnimLayer::Create(t.scene, "Second");
    t.stack->Add(second);
    FbxProperty source = FbxProperty::Create(t.node, FbxDoubleDT(), "Source");
    FbxProperty target = FbxProperty::Create(t.node, FbxDoubleDT(), "Target");
    FbxProperty still = FbxProperty::Create(t.node, FbxDoubleDT(), "Still");
    for (FbxProperty p : {source, target, still}) p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    std::vector<FbxAnimCurve*> curves;
    for (FbxAnimLayer* layer : {t.layer, second}) {
        FbxAnimCurveNode* node = source.GetCurveNode(layer, true);
        curves.push_back(node->CreateCurve(node->GetName(), 0u));
        curves.back()->KeyAdd(anim_test::Sec(1));
    }
    FbxAnimCurveNode* own = target.GetCurveNode(second, true);

    const std::vector<FbxAnimCurveNode*> made = target.CopyAnimation(source, t.scene);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], target.GetCurveNode(t.layer));
    EXPECT_EQ(made[0]->GetCurve(0), curves[0]);
    EXPECT_EQ(target.GetCurveNode(second), own);
    EXPECT_EQ(own->GetCurve(0), curves[1]);
    // The source keeps its curves; a property without animation copies none.
    EXPECT_EQ(source.GetCurveNode(t.layer)->GetCurve(0), curves[0]);
    EXPECT_TRUE(target.CopyAnimation(still, t.scene).empty());
    EXPECT_TRUE(target.CopyAnimation(source, nullptr).empty());
}

TEST(GeometryShapeProperty, IsMadeOnceAndKeepsAPropertyOfThatName) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxMesh* mesh = FbxMesh::Create(scene, "Face");
    FbxProperty smile = mesh->AddShapeProperty("Smile");
    ASSERT_TRUE(smile.IsValid());
    EXPECT_EQ(smile.GetPropertyDataType().GetType(), eFbxDouble);
    EXPECT_TRUE(smile.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_EQ(smile.Get<double>(), 0.0);
    smile.Set(40.0);
    EXPECT_EQ(mesh->AddShapeProperty("Smile"), smile);
    EXPECT_EQ(smile.Get<double>(), 40.0);
    FbxProperty label = FbxProperty::Create(mesh, FbxStringDT(), "Frown");
    EXPECT_EQ(mesh->AddShapeProperty("Frown"), label);
    EXPECT_EQ(label.GetPropertyDataType().GetType(), eFbxString);
}

TEST(TimeSpanUnion, WidensToHoldTheOther) {
    const struct {
        int64_t start, stop, other_start, other_stop, want_start, want_stop;
    } cases[] = {
        {0, 10, 5, 20, 0, 20},                 // overlapping
        {0, 10, 30, 40, 0, 40},                // apart: the gap is held too
        {0, 10, 2, 3, 0, 10},                  // inside
        {INT64_MAX, INT64_MIN, -5, 5, -5, 5},  // empty takes the other
        {-5, 5, INT64_MAX, INT64_MIN, -5, 5},  // an empty other adds nothing
    };
    for (const auto& c : cases) {
        FbxTimeSpan span{FbxTime(c.start), FbxTime(c.stop)};
        span.UnionAssignment(FbxTimeSpan(FbxTime(c.other_start), FbxTime(c.other_stop)));
        EXPECT_EQ(span.GetStart().Get(), c.want_start) << c.start << " " << c.other_start;
        EXPECT_EQ(span.GetStop().Get(), c.want_stop) << c.stop << " " << c.other_stop;
    }
}

// Values are compared as the first property's value type.
TEST(PropertyValueEquals, ComparesAsTheFirstPropertysType) {
    Manager m;
    FbxObject* o = FbxObject::Create(m.m, "o");
    FbxProperty whole = FbxProperty::Create(o, FbxIntDT(), "Whole");
    FbxProperty real = FbxProperty::Create(o, FbxDoubleDT(), "Real");
    FbxProperty same = FbxProperty::Create(o, FbxDoubleDT(), "Same");
    FbxProperty text = FbxProperty::Create(o, FbxStringDT(), "Text");
    FbxProperty other = FbxProperty::Create(o, FbxStringDT(), "Other");
    whole.Set(3);
    real.Set(3.5);
    same.Set(3.5);
    text.Set(FbxString("phong"));
    other.Set(FbxString("Phong"));
    EXPECT_TRUE(real.ValueEquals(same));
    EXPECT_TRUE(whole.ValueEquals(real));  // 3.5 read as an int
    EXPECT_FALSE(real.ValueEquals(whole));
    EXPECT_FALSE(text.ValueEquals(other));  // letter case counts
    other.Set(FbxString("phong"));
    EXPECT_TRUE(text.ValueEquals(other));
    EXPECT_FALSE(real.ValueEquals(FbxProperty()));
    EXPECT_FALSE(FbxProperty().ValueEquals(real));
}

TEST(DocumentChain, RunsFromTheRootDownWithOrWithoutTheDocument) {
    Manager m;
    FbxDocument* root = FbxDocument::Create(m.m, "Root");
    FbxDocument* shelf = FbxDocument::Create(m.m, "ns::Shelf");
    FbxDocument* box = FbxDocument::Create(m.m, "Box");
    root->ConnectSrcObject(shelf);
    shelf->ConnectSrcObject(box);
    FbxArray<FbxDocument*> chain;
    chain.Add(box);  // emptied first
    box->GetDocumentChain(chain, false);
    ASSERT_EQ(chain.GetCount(), 2);
    EXPECT_EQ(chain.GetAt(0), root);
    EXPECT_EQ(chain.GetAt(1), shelf);
    box->GetDocumentChain(chain, true);
    ASSERT_EQ(chain.GetCount(), 3);
    EXPECT_EQ(chain.GetAt(2), box);
    EXPECT_STREQ(box->GetPathToRoot().Buffer(), "Root::Shelf::Box");
    EXPECT_STREQ(root->GetPathToRoot().Buffer(), "Root");
}

// An element's item names a texture through its index; the id is that
// texture's place among the node's textures.
TEST(WriterFbx6TextureIndex, IsThePlaceAmongTheNodesTextures) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* node = FbxNode::Create(scene, "Box");
    FbxMesh* mesh = FbxMesh::Create(scene, "BoxMesh");
    node->SetNodeAttribute(mesh);
    FbxFileTexture* a = FbxFileTexture::Create(scene, "a");
    FbxFileTexture* b = FbxFileTexture::Create(scene, "b");
    FbxFileTexture* stray = FbxFileTexture::Create(scene, "stray");
    node->ConnectSrcObject(a);
    node->ConnectSrcObject(b);
    FbxLayerElementTexture* e = FbxLayerElementTexture::Create(mesh, "");
    for (FbxObject* t : {(FbxObject*)b, (FbxObject*)stray, (FbxObject*)a}) e->GetDirectArray().Add(t);
    for (int i : {0, 2, 1, -1, 7}) e->GetIndexArray().Add(i);
    const int want[] = {1, 0, -1, -1, -1};
    for (int item = 0; item < 5; item++) EXPECT_EQ(FbxWriterFbx6::GetTextureIndex(node, e, item), want[item]) << item;
    EXPECT_EQ(FbxWriterFbx6::GetTextureIndex(node, e, 5), -1);
    EXPECT_EQ(FbxWriterFbx6::GetTextureIndex(mesh, e, 0), -1);  // no textures of its own
}

TEST(CharacterParameterInfo, RowsOfTheTableAndNoneOutsideIt) {
    const char *name = nullptr, *mode = nullptr, *value = nullptr;
    int component = -1, unit = -1;
    ASSERT_TRUE(FbxCharacter::GetParameterInfo(0, name, mode, value, component, unit));
    ASSERT_NE(name, nullptr);
    const char *value2 = nullptr, *mode2 = nullptr;
    int unit2 = -1, component2 = -1;
    FbxCharacter::FindPropertyForParameter(name, value2, mode2, unit2, component2);
    EXPECT_EQ(value ? std::string(value) : "", value2 ? std::string(value2) : "");
    EXPECT_EQ(mode ? std::string(mode) : "", mode2 ? std::string(mode2) : "");
    EXPECT_EQ(component, component2);
    EXPECT_EQ(unit, unit2);
    EXPECT_FALSE(FbxCharacter::GetParameterInfo(-1, name, mode, value, component, unit));
    EXPECT_FALSE(FbxCharacter::GetParameterInfo(FbxCharacter::GetParameterCount(), name, mode, value, component, unit));
}

}  // namespace

namespace {

// The nested FBX 5 write needs the field layer of the writer it writes into.
TEST(ExporterEmbeddedFbx5, WithoutRecordsNothingIsCreated) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "Pose");
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    EXPECT_FALSE(exporter->WriteEmbeddedFbx5(scene, nullptr));
    EXPECT_EQ(exporter->GetStatus().GetCode(), FbxStatus::eFailure);
    EXPECT_STREQ(exporter->GetStatus().GetErrorString(), "File not created");
    exporter->Destroy();
}

}  // namespace
