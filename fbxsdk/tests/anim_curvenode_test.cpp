// Channel trees: value types and their text forms, children, layers, time
// warps, copies and key-time searches; and the material element conversion
// after a read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/utils/fbxsurfaceevaluator.h"

using namespace fbxsdk;

namespace {
using anim_test::Sec;

const KFCurveNodeDataType* T(const char* name) { return KFCurveNodeDataType::Find(name); }

// A channel with a curve holding keys (time in seconds, value).
KFCurveNode* Channel(const char* name, std::initializer_list<std::pair<double, float>> keys,
                     const char* type = "Number") {
    KFCurveNode* n = KFCurveNode::CreateByType(name, T(type));
    KFCurve* c = KFCurveCreate();
    for (const auto& [t, v] : keys) c->KeyAppendFast(Sec(t), v);
    n->FCurveSet(c);
    return n;
}

// "R" of type Lcl Rotation with X, Y, Z children.
KFCurveNode* Rotation(int layer_type = KFCL_NOLAYER) {
    KFCurveNode* r = KFCurveNode::CreateByType("R", T("Lcl Rotation"), layer_type);
    r->Add(Channel("X", {{0, 0}, {1, 10}}));
    r->Add(Channel("Y", {{0.5, 1}}));
    r->Add(Channel("Z", {{2, 3}}));
    return r;
}

// A node of a scene with a take of one base layer; the manager goes with
// the test, whether it ends or fails.
struct Take_Scene {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* base = FbxAnimLayer::Create(stack, "Base");
    Take_Scene() = default;
    Take_Scene(const Take_Scene&) = delete;
    Take_Scene& operator=(const Take_Scene&) = delete;
    ~Take_Scene() { m->Destroy(); }
};
}  // namespace

TEST(CurveNodeDataType, BuiltInTable) {
    ASSERT_EQ(KFCurveNodeDataType::GetBuiltInCount(), 47);
    EXPECT_STREQ(KFCurveNodeDataType::GetBuiltIn(0)->GetName(), "Number");
    EXPECT_STREQ(KFCurveNodeDataType::GetBuiltIn(46)->GetName(), "IK Reach Rotation");
    EXPECT_EQ(KFCurveNodeDataType::GetBuiltIn(47), nullptr);
    for (int i = 0; i < 47; i++)
        EXPECT_EQ(T(KFCurveNodeDataType::GetBuiltIn(i)->GetName()), KFCurveNodeDataType::GetBuiltIn(i));

    struct Row {
        const char* name;
        int size, components;
        const char* parent;
        const char* c0;
        const char* c3;
    } rows[] = {
        {"Lcl Rotation", 24, 3, "Vector", "x", "?"},
        {"Integer", 8, 1, "Number", nullptr, nullptr},
        {"Bool", 8, 1, "Number", nullptr, nullptr},
        {"Enum", 8, 1, "Number", nullptr, nullptr},
        {"Time", 8, 0, "Time", "?", "?"},
        {"Color", 24, 3, "Vector", "r", "?"},
        {"HSB", 24, 3, "Vector", "H", "?"},
        {"Translation UV", 24, 3, "Vector", "U", "?"},
        {"Vector4", 32, 4, "Vector4", "x", "w"},
        {"Lcl Quaternion", 32, 4, "Vector4", "x", "w"},
        {"ColorAndAlpha", 32, 4, "Vector4", "r", "a"},
        {"Matrix Rotation", 128, 16, "Matrix", nullptr, nullptr},
        {"Number", 8, 1, "Number", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const KFCurveNodeDataType* t = T(r.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetValueSize(), r.size);
        EXPECT_EQ(t->GetComponentCount(), r.components);
        EXPECT_STREQ(t->GetParent()->GetName(), r.parent);
        if (r.c0) {
            EXPECT_STREQ(t->GetComponentName(0), r.c0);
            EXPECT_STREQ(t->GetComponentName(3), r.c3);
        } else {
            EXPECT_EQ(t->GetComponentName(0), nullptr);
        }
    }
    EXPECT_STREQ(T("Translation UV")->GetComponentName(1), "V");
    EXPECT_STREQ(T("Translation UV")->GetComponentName(2), "?");
    EXPECT_EQ(T("Trigger"), T("Action"));
    EXPECT_EQ(T("lcl rotation"), nullptr);
    EXPECT_EQ(T("Nothing"), nullptr);
    EXPECT_EQ(T(nullptr), nullptr);
}

TEST(CurveNodeDataType, UserTypesRegisterAndLeave) {
    {
        KFCurveNodeDataType mine(KFCurveNodeDataType::eColor, "My Colour");
        EXPECT_EQ(T("My Colour"), &mine);
        EXPECT_EQ(mine.GetParent(), T("Vector"));
        KFCurveNodeDataType base("My Base", false);
        EXPECT_EQ(T("My Base"), nullptr);
        EXPECT_EQ(base.GetParent(), &base);
        EXPECT_EQ(base.GetValueSize(), 0);
    }
    EXPECT_EQ(T("My Colour"), nullptr);
}

TEST(CurveNodeDataType, VectorTextParsing) {
    struct Row {
        const char* text;
        bool ok3, ok4;
        int stored3;  // components a vector parse stores
    } rows[] = {
        {"{1,2,3}", true, false, 3},   {"{ 1, 2.5e1,-3}", true, false, 3}, {"{1 ,2,3}", false, false, 1},
        {"{1,2,3 }", false, false, 3}, {"{1,2}", false, false, 2},         {"{1,2,3,4}", false, true, 3},
        {"", false, false, 0},         {"1,2,3}", false, false, 0},        {"{1,2,3}tail", true, false, 3},
        {"{a,2,3}", false, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        double v[4] = {-7, -7, -7, -7};
        EXPECT_EQ(ParseVector3(r.text, v), r.ok3);
        for (int i = 0; i < 4; i++) EXPECT_EQ(v[i] != -7, i < r.stored3) << i;
        double w[4] = {0, 0, 0, 0};
        EXPECT_EQ(ParseVector4(r.text, w), r.ok4);
    }
    double v[3];
    ASSERT_TRUE(ParseVector3("{ 1, 2.5e1,-3}", v));
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 25);
    EXPECT_EQ(v[2], -3);
    double w[4];
    ASSERT_TRUE(ParseVector4("{1,2,3,4}", w));
    EXPECT_EQ(w[3], 4);
    EXPECT_FALSE(ParseVector3(nullptr, v));
}

TEST(CurveNodeDataType, ValuesThroughText) {
    double v[16];
    ASSERT_TRUE(T("Lcl Translation")->ParseValue("{1,2,3}", v));
    char text[64];
    T("Lcl Translation")->FormatValue(v, text, sizeof text);
    EXPECT_STREQ(text, "{1.00,2.00,3.00}");
    ASSERT_TRUE(T("Intensity")->ParseValue("12.5", v));
    T("Intensity")->FormatValue(v, text, sizeof text);
    EXPECT_STREQ(text, "12.50");
    T("Intensity")->FormatValue(v, text, 3);  // cut, still terminated
    EXPECT_STREQ(text, "12");
    EXPECT_FALSE(T("Number")->ParseValue("x", v));
    ASSERT_TRUE(T("Matrix")->ParseValue("{1,0,0,0, 0,1,0,0, 0,0,1,0, 4,5,6,1}", v));
    EXPECT_EQ(v[12], 4);
    EXPECT_FALSE(T("Matrix")->ParseValue("{1,0,0}", v));
    int64_t ticks = 0;
    ASSERT_TRUE(T("Time")->ParseValue("141120000", &ticks));
    EXPECT_EQ(ticks, 141120000);
    double z[4] = {1, 1, 1, 1};
    T("ColorAndAlpha")->ZeroValue(z);
    for (double d : z) EXPECT_EQ(d, 0);
}

TEST(CurveNode, CreationAndNames) {
    KFCurveNode* warp = KFCurveNode::CreateByType("Warp", T("TimeWarp"));
    EXPECT_STREQ(warp->GetName(), "Warp");
    EXPECT_STREQ(warp->GetUserName(), "");
    KFCurveNode* t = KFCurveNode::CreateByTypeName("T", "Move", "Lcl Translation", KFCL_ADD, 2);
    EXPECT_STREQ(t->GetUserName(), "Move");
    EXPECT_EQ(t->GetDataType(), T("Lcl Translation"));
    EXPECT_EQ(t->GetLayerType(), KFCL_ADD);
    EXPECT_EQ(t->GetLayerId(), 2);
    EXPECT_EQ(t->GetFlags(), 0x60u);
    EXPECT_TRUE(t->IsLayered());
    EXPECT_FALSE(t->IsNonOwning());
    EXPECT_EQ(t->GetLayerBase(), t);
    EXPECT_EQ(t->GetCachedTime(), FBXSDK_TIME_INFINITE);
    EXPECT_FALSE(t->IsCacheValid());
    KFCurveNodeHandle any = KFCurveNodeHandle::Create("Any");
    EXPECT_STREQ(any.mNode->GetName(), "Any");
    EXPECT_EQ(any.mNode->GetDataType(), nullptr);
    any.Release();
    EXPECT_TRUE(any.IsEmpty());

    // An instance shares the name record; it outlives the source.
    KFCurveNode* inst = KFCurveNode::CreateInstance(t);
    EXPECT_EQ(inst->GetNameRecord(), t->GetNameRecord());
    EXPECT_EQ(t->GetNameRecord()->mRefCount, 2);
    EXPECT_EQ(inst->GetSource(), t);
    EXPECT_EQ(inst->GetLayerType(), KFCL_ADD);
    EXPECT_EQ(inst->GetLayerId(), 0);
    t->Destroy();
    EXPECT_STREQ(inst->GetUserName(), "Move");
    EXPECT_EQ(inst->GetNameRecord()->mRefCount, 1);
    inst->Destroy();
    warp->Destroy();
}

TEST(CurveNode, ChildrenAndSearch) {
    KFCurveNode* root = KFCurveNode::CreateByType("Transform", nullptr);
    KFCurveNode* r = Rotation();
    EXPECT_EQ(root->Add(r), 0);
    EXPECT_EQ(r->GetParent(), root);
    KFCurveNode* custom = KFCurveNode::CreateByType("Turn", T("Lcl Rotation"));
    root->Add(custom);
    EXPECT_EQ(root->GetCount(), 2);
    EXPECT_EQ(r->Find("x"), 0);
    EXPECT_EQ(r->Find("W"), -1);
    EXPECT_EQ(r->Find(r->Get(2)), 2);
    EXPECT_EQ(r->Get(3), nullptr);
    EXPECT_EQ(r->Get(-1), nullptr);
    EXPECT_TRUE(root->IsChild(r->Get(1), true));
    EXPECT_FALSE(root->IsChild(r->Get(1)));
    EXPECT_EQ(root->FindByType(T("Lcl Rotation")), r);
    EXPECT_EQ(root->FindRecursive("z"), r->Get(2));
    EXPECT_EQ(root->FindRecursive("Turn"), custom);
    EXPECT_EQ(root->FindRecursive("Missing"), nullptr);
    // "R" finds the channel of type Lcl Rotation whatever its name.
    KFCurveNode* other = KFCurveNode::CreateByType("Transform", nullptr);
    other->Add(Channel("Visibility", {}, "Visibility"));
    KFCurveNode* named = KFCurveNode::CreateByType("Spin", T("Lcl Rotation"));
    other->Add(named);
    EXPECT_EQ(other->FindRecursive("R"), named);
    EXPECT_EQ(other->FindRecursive("T"), nullptr);

    // Sorted insertion ignores case; the child's parent is left alone.
    KFCurveNode* sorted = KFCurveNode::CreateByType("S", nullptr);
    const char* names[] = {"b", "D", "a", "C"};
    for (const char* n : names) sorted->AddSorted(KFCurveNode::CreateByType(n, nullptr));
    std::string order;
    for (int i = 0; i < sorted->GetCount(); i++) order += sorted->Get(i)->GetName();
    EXPECT_EQ(order, "abCD");
    EXPECT_EQ(sorted->Get(0)->GetParent(), nullptr);

    // Remove hands the child back; deleting a child unlinks it.
    KFCurveNode* y = r->Remove(1);
    EXPECT_EQ(y->GetParent(), nullptr);
    EXPECT_EQ(r->GetCount(), 2);
    y->Destroy();
    r->Get(0)->Destroy();  // a child destroyed directly leaves its parent
    EXPECT_EQ(r->GetCount(), 1);
    EXPECT_STREQ(r->Get(0)->GetName(), "Z");
    root->Destroy();
    other->Destroy();
    sorted->Destroy();
}

TEST(CurveNode, NonOwningNodeDetachesChildren) {
    KFCurveNode* list = KFCurveNode::CreateByType("List", nullptr);
    list->SetFlags(list->GetFlags() | KFCN_NON_OWNING);
    KFCurveNode* a = Channel("A", {{0, 1}});
    list->Add(a);
    EXPECT_EQ(a->GetParent(), nullptr);
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(a->FCurveGet()->KeyGetCount(), 1);  // still alive
    list->Destroy();
    a->Destroy();
}

TEST(CurveNode, LayerTypeAddsAndDropsW) {
    KFCurveNode* r = Rotation(KFCL_EULER_XYZ);
    int notified = 0;
    r->CallbackRegister([](KFCurveNode*, uint32_t flags, void* data) { *(int*)data |= (int)flags; }, &notified);
    r->SetLayerType(KFCL_QUAT);
    ASSERT_EQ(r->GetCount(), 4);
    EXPECT_STREQ(r->Get(3)->GetName(), "W");
    EXPECT_EQ(r->Get(3)->GetDataType(), T("Number"));
    ASSERT_NE(r->Get(3)->FCurveGet(), nullptr);
    double id[4];
    EXPECT_EQ(r->GetIdentityValues(id), 4);
    EXPECT_EQ(id[0], 0);
    EXPECT_EQ(id[3], 1);
    r->SetLayerType(KFCL_EULER_XYZ);
    EXPECT_EQ(r->GetCount(), 3);
    r->SetLayerType(KFCL_MULT);
    EXPECT_EQ(r->GetIdentityValues(id), 3);
    EXPECT_EQ(id[2], 1);

    KFCurveNode* two = KFCurveNode::CreateByType("UV", T("Translation UV"));
    two->Add(Channel("U", {}));
    two->Add(Channel("V", {}));
    two->SetLayerType(KFCL_QUAT);
    EXPECT_EQ(two->GetCount(), 2);

    // Replacing the curve tells the callbacks.
    KFCurve* old = r->Get(0)->FCurveSet(KFCurveCreate());
    ASSERT_NE(old, nullptr);
    old->Destroy();
    EXPECT_EQ(r->Get(0)->FCurveSet(r->Get(0)->FCurveGet()), nullptr);  // same curve: nothing
    r->SetQuaternionInterpolation(2);
    EXPECT_EQ(notified & KFCN_NOTIFY_LAYERS, (int)KFCN_NOTIFY_LAYERS);
    EXPECT_EQ(r->GetQuaternionInterpolation(), 2);
    r->Destroy();
    two->Destroy();
}

TEST(CurveNode, LayersAndTheirLookup) {
    KFCurveNode* s = KFCurveNode::CreateByType("S", T("Lcl Scaling"), KFCL_MULT);
    s->Add(Channel("X", {{0, 2}}));
    s->Add(Channel("Y", {{0, 2}}));
    float red[3] = {1, 0, 0};
    s->Get(0)->FCurveGet()->SetColor(red);
    KFCurveNode* l1 = s->AddLayer(1);
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(s->GetNextLayer(), l1);
    EXPECT_EQ(l1->GetLayerId(), 1);
    EXPECT_EQ(l1->GetLayerBase(), s);
    EXPECT_EQ(l1->GetReferenceCount(), 1);
    ASSERT_EQ(l1->GetCount(), 2);
    EXPECT_EQ(l1->Get(0)->FCurveGet()->KeyGetCount(), 0);
    EXPECT_EQ(l1->Get(0)->FCurveGet()->GetValue(), 1);  // scaling identity
    EXPECT_EQ(l1->Get(0)->FCurveGet()->GetColor()[1], 0);
    KFCurveNode* l3 = l1->AddLayer(3);
    EXPECT_EQ(s->FindLayer(3), l3);
    EXPECT_EQ(s->FindLayer(2), nullptr);
    EXPECT_EQ(s->FindLayer(0), s);
    l3->Get(1)->FCurveGet()->KeyAppendFast(Sec(5), 4);
    EXPECT_EQ(s->GetKeyCount(), 2);
    EXPECT_EQ(s->GetKeyCount(true), 3);
    FbxTimeSpan span(FBXSDK_TIME_INFINITE, FBXSDK_TIME_MINUS_INFINITE);
    s->GetAnimationInterval(span);
    EXPECT_EQ(span.GetStart(), Sec(0));
    EXPECT_EQ(span.GetStop(), Sec(5));
    s->SetRotationOrder(3);
    EXPECT_EQ(l3->GetRotationOrder(), 3);

    // A node that is not layered takes no layer.
    KFCurveNode* plain = KFCurveNode::CreateByType("P", T("Number"));
    plain->SetFlags(0x20);
    EXPECT_EQ(plain->AddLayer(1), nullptr);
    EXPECT_EQ(plain->GetNextLayer(), nullptr);
    EXPECT_EQ(plain->FindLayer(5), plain);  // ids are not honoured
    plain->Destroy();
    s->Destroy();  // the layer chain goes with the base
}

TEST(CurveNode, SharedTimeWarpLivesWhileHeld) {
    KFCurveNode* warp = Channel("Warp", {{0, 0}, {1, 2}}, "TimeWarp");
    KFCurveNode* a = Channel("A", {});
    KFCurveNode* b = Channel("B", {});
    a->SetTimeWarp(warp);
    b->SetTimeWarp(warp);
    EXPECT_EQ(warp->GetReferenceCount(), 2);
    a->Destroy();
    EXPECT_EQ(warp->GetReferenceCount(), 1);
    EXPECT_EQ(b->GetTimeWarp()->FCurveGet()->KeyGetCount(), 2);
    b->SetTimeWarp(nullptr);  // the last holder deletes it

    FbxSet set;
    KFCurveNode* w7 = Channel("W7", {}, "TimeWarp");
    set.Add((uintptr_t)7, w7);
    EXPECT_EQ(KFCurveNode::FindTimeWarp(7), nullptr);
    KFCurveNode::SetTimeWarpSet(&set);
    EXPECT_EQ(KFCurveNode::FindTimeWarp(7), w7);
    EXPECT_EQ(KFCurveNode::FindTimeWarp(8), nullptr);
    EXPECT_EQ(KFCurveNode::FindTimeWarpId(w7), 7);
    EXPECT_EQ(KFCurveNode::FindTimeWarpId(b), -1);
    KFCurveNode::SetTimeWarpSet(nullptr);
    w7->Destroy();
    b->Destroy();
}

TEST(CurveNode, NextAndPreviousKeyTimes) {
    KFCurveNode* r = Rotation();  // X keys 0, 1; Y 0.5; Z 2
    struct Row {
        double at, next, prev;
    } rows[] = {{-1, 0, -1}, {0, 0.5, 0}, {0.5, 1, 0}, {0.7, 1, 0.5}, {1, 2, 0.5}, {2, 2, 1}, {3, 3, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        EXPECT_EQ(r->GetNextKeyTime(Sec(row.at)), Sec(row.next));
        EXPECT_EQ(r->GetPrevKeyTime(Sec(row.at)), Sec(row.prev));
    }
    // The mask lets only the children whose byte is set take part.
    const uint8_t only_z[3] = {0, 0, 1};
    EXPECT_EQ(r->GetNextKeyTime(Sec(0), only_z), Sec(2));
    const uint8_t only_x[3] = {1, 0, 0};
    EXPECT_EQ(r->GetNextKeyTime(Sec(1), only_x), Sec(1));  // none after: the time itself
    r->Destroy();
}

TEST(CurveNode, CopiesAndAppendedKeys) {
    KFCurveNode* r = Rotation();
    r->SetRotationOrder(2);
    KFCurveNode* keys = r->Copy(false, true, false);
    KFCurveNode* empty = r->Copy(false, false, true);
    KFCurveNode* bare = r->Copy(false, false, false);
    KFCurveNode* inst = r->Copy(true, false, false);
    ASSERT_EQ(keys->GetCount(), 3);
    EXPECT_EQ(keys->GetRotationOrder(), 2);
    EXPECT_STREQ(keys->Get(1)->GetName(), "Y");
    EXPECT_EQ(keys->Get(0)->FCurveGet()->KeyGetCount(), 2);
    EXPECT_NE(keys->Get(0)->FCurveGet(), r->Get(0)->FCurveGet());
    EXPECT_EQ(empty->Get(0)->FCurveGet()->KeyGetCount(), 0);
    EXPECT_EQ(bare->Get(0)->FCurveGet(), nullptr);
    EXPECT_EQ(inst->Get(2)->GetNameRecord(), r->Get(2)->GetNameRecord());
    EXPECT_EQ(inst->Get(2)->GetSource(), r->Get(2));

    // Appending: each child takes the next value; keys before the last
    // are refused by the store.
    const double v[3] = {20, 30, 40};
    keys->AppendKeys(Sec(3), v);
    EXPECT_EQ(keys->Get(0)->FCurveGet()->KeyGetValue(2), 20);
    EXPECT_EQ(keys->Get(2)->FCurveGet()->KeyGetValue(1), 40);
    keys->AppendKeys(Sec(1), v);
    EXPECT_EQ(keys->Get(0)->FCurveGet()->KeyGetCount(), 3);

    // With the Euler flag a rotation is unwound towards the value before:
    // X is 10 at 1 s, so 370 becomes 10.
    KFCurveNode* e = Rotation();
    e->SetRotationOrder(0);
    const double turned[3] = {370, 1, 3};
    e->AppendKeys(Sec(4), turned, true);
    EXPECT_NEAR(e->Get(0)->FCurveGet()->KeyGetValue(2), 10, 1e-4);
    double closest[3];
    EXPECT_FALSE(e->Get(0)->GetClosestRotation(closest, turned, Sec(1)));
    // The value before is the node's own evaluation, through its time warp:
    // X is 0 at 1 s, but the warp holds every time at 3 s, where X is 360.
    KFCurveNode* warped = KFCurveNode::CreateByType("R", T("Lcl Rotation"));
    warped->Add(Channel("X", {{0, 0}, {1, 0}, {3, 360}}));
    warped->Add(Channel("Y", {{0, 0}}));
    warped->Add(Channel("Z", {{0, 0}}));
    warped->SetRotationOrder(0);
    const double ten[3] = {10, 0, 0};
    ASSERT_TRUE(warped->GetClosestRotation(closest, ten, Sec(2)));
    EXPECT_NEAR(closest[0], 10, 1e-6);
    warped->SetTimeWarp(Channel("Warp", {{0, 3}, {5, 3}}, "TimeWarp"));
    ASSERT_TRUE(warped->GetClosestRotation(closest, ten, Sec(2)));
    EXPECT_NEAR(closest[0], 370, 1e-6);
    for (KFCurveNode* n : {r, keys, empty, bare, inst, e, warped}) n->Destroy();
}

TEST(CurveNode, CurveHandles) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "c");
    KFCurveHandle h = KFCurveHandle::FromObject(curve);
    EXPECT_TRUE(h.mAnimCurve);
    EXPECT_EQ(h.GetKFCurve(), curve->GetKFCurve());
    EXPECT_TRUE(KFCurveHandle::FromObject(FbxNode::Create(m, "n")).IsEmpty());
    KFCurve* bare = KFCurveCreate();
    bare->KeyAppendFast(Sec(1), 5);
    KFCurveHandle b = KFCurveHandle::FromKFCurve(bare);
    EXPECT_FALSE(b.mAnimCurve);
    KFCurveNodeCopyCurveTo(curve, b);
    ASSERT_EQ(curve->GetKFCurve()->KeyGetCount(), 1);
    EXPECT_EQ(curve->GetKFCurve()->KeyGetValue(0), 5);
    KFCurveNodeCopyCurveTo(nullptr, b);
    bare->Destroy();
    m->Destroy();
}

TEST(MaterialElements, IndexModeBecomesIndexToDirect) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxNode* node = FbxNode::Create(scene, "node");
    node->SetNodeAttribute(mesh);
    FbxSurfaceLambert* a = FbxSurfaceLambert::Create(scene, "A");
    FbxSurfaceLambert* b = FbxSurfaceLambert::Create(scene, "B");
    FbxSurfaceLambert* c = FbxSurfaceLambert::Create(scene, "C");
    for (FbxSurfaceLambert* x : {a, b, c}) node->ConnectSrcObject(x);
    FbxLayerElementMaterial* e = mesh->CreateElementMaterial();
    e->SetReferenceMode(FbxLayerElement::eIndex);
    for (int i : {2, 0, 2, 3, -1}) e->GetIndexArray().Add(i);
    // A second layer already index-to-direct keeps its indices.
    mesh->CreateLayer();
    auto* kept = (FbxLayerElementMaterial*)mesh->GetLayer(1)->CreateLayerElementOfType(FbxLayerElement::eMaterial);
    kept->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    kept->GetIndexArray().Add(1);
    // A geometry without a node is skipped.
    FbxMesh* lone = FbxMesh::Create(scene, "lone");
    FbxLayerElementMaterial* le = lone->CreateElementMaterial();
    le->SetReferenceMode(FbxLayerElement::eIndex);
    le->GetIndexArray().Add(0);

    scene->BuildMaterialLayersDirectArray();
    // The direct array lists the node's materials, so the indices still
    // name the node's materials; one past them names none.
    EXPECT_EQ(e->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    ASSERT_EQ(e->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(e->GetDirectArray().GetAt(0), a);
    EXPECT_EQ(e->GetDirectArray().GetAt(1), b);
    EXPECT_EQ(e->GetDirectArray().GetAt(2), c);
    const int want[] = {2, 0, 2, -1, -1};
    ASSERT_EQ(e->GetIndexArray().GetCount(), 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(e->GetIndexArray().GetAt(i), want[i]) << i;
    EXPECT_EQ(kept->GetIndexArray().GetAt(0), 1);
    EXPECT_EQ(kept->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(le->GetReferenceMode(), FbxLayerElement::eIndex);
    EXPECT_EQ(node->GetMaterial(0), a);

    // A second run changes nothing.
    scene->BuildMaterialLayersDirectArray();
    EXPECT_EQ(e->GetDirectArray().GetCount(), 3);
    for (int i = 0; i < 5; i++) EXPECT_EQ(e->GetIndexArray().GetAt(i), want[i]) << i;
    m->Destroy();
}

namespace {
constexpr double kPi = 3.141592653589793;

using anim_test::Keys;

// A rotation node whose Z turns from 0 to 90 degrees over a second.
KFCurveNode* ZTurn(uint32_t interpolation, uint32_t tangent, int mode) {
    KFCurveNode* r = KFCurveNode::CreateByType("R", T("Lcl Rotation"), KFCL_EULER_XYZ);
    const char* names[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; i++) {
        KFCurveNode* c = KFCurveNode::CreateByType(names[i], T("Number"));
        c->FCurveSet(Keys({{0, 0}, {1, i == 2 ? 90.0f : 0.0f}}, interpolation, tangent));
        r->Add(c);
    }
    r->SetQuaternionInterpolation(mode);
    return r;
}

// The angle about Z of the quaternion blend (1-s) q0 + s q1 from identity
// to 90 degrees about Z, normalised.
double BlendedAngle(double s) {
    const double h = std::sqrt(0.5);
    return 2 * std::atan2(s * h, (1 - s) + s * h) * 180 / kPi;
}
}  // namespace

TEST(CurveNodeEvaluation, TimeWarpLayersAndCache) {
    // A warp whose value is 2 everywhere evaluates the channel at 2 s.
    KFCurveNode* a = KFCurveNode::CreateByType("A", T("Number"));
    a->FCurveSet(Keys({{0, 0}, {4, 40}}, KFCURVE_INTERPOLATION_LINEAR));
    KFCurveNode* warp = KFCurveNode::CreateByType("Warp", T("TimeWarp"));
    warp->FCurveSet(Keys({{0, 2}, {10, 2}}, KFCURVE_INTERPOLATION_LINEAR));
    a->SetTimeWarp(warp);
    double v[8];
    EXPECT_EQ(a->Evaluate(v, Sec(0.5)), v + 1);
    EXPECT_NEAR(v[0], 20, 1e-4);

    // Layers by type: scaling multiplies, translation adds.
    struct Row {
        int type;
        double want0, want1;
    } rows[] = {{KFCL_MULT, 6, 10}, {KFCL_ADD, 5, 7}, {KFCL_NOLAYER, 5, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        KFCurveNode* n = KFCurveNode::CreateByType("N", T("Vector"), row.type);
        n->Add(Channel("X", {{0, 3}}));
        n->Add(Channel("Y", {{0, 5}}));
        KFCurveNode* layer = n->AddLayer(1);
        layer->Get(0)->FCurveGet()->KeyAppendFast(Sec(0), 2);
        layer->Get(1)->FCurveGet()->KeyAppendFast(Sec(0), 2);
        EXPECT_EQ(n->Evaluate(v, Sec(0)), v + 2);
        EXPECT_NEAR(v[0], row.want0, 1e-9);
        EXPECT_NEAR(v[1], row.want1, 1e-9);
        n->Destroy();
    }

    // Euler layers compose rotations: 30 then 40 degrees about X is 70.
    KFCurveNode* e = KFCurveNode::CreateByType("R", T("Lcl Rotation"), KFCL_EULER_XYZ);
    e->Add(Channel("X", {{0, 30}}));
    e->Add(Channel("Y", {{0, 0}}));
    e->Add(Channel("Z", {{0, 0}}));
    KFCurveNode* el = e->AddLayer(1);
    el->Get(0)->FCurveGet()->KeyAppendFast(Sec(0), 40);
    el->Get(1)->FCurveGet()->KeyAppendFast(Sec(0), 0);
    el->Get(2)->FCurveGet()->KeyAppendFast(Sec(0), 0);
    e->Evaluate(v, Sec(0));
    EXPECT_NEAR(v[0], 70, 1e-6);
    EXPECT_NEAR(v[1], 0, 1e-6);

    // The cache answers a second evaluation at the same time without the
    // curves; a different time or no cache flag reads them again.
    a->SetTimeWarp(nullptr);
    a->Evaluate(v, Sec(1), nullptr, true);
    EXPECT_NEAR(v[0], 10, 1e-4);
    EXPECT_TRUE(a->IsCacheValid());
    a->FCurveGet()->KeySetValue(1, 80);
    a->Evaluate(v, Sec(1), nullptr, true);
    EXPECT_NEAR(v[0], 10, 1e-4);
    a->Evaluate(v, Sec(1));
    EXPECT_NEAR(v[0], 20, 1e-4);
    a->InvalidateCache();
    a->Evaluate(v, Sec(1), nullptr, true);
    EXPECT_NEAR(v[0], 20, 1e-4);
    a->Destroy();
    e->Destroy();
}

TEST(CurveNodeEvaluation, QuaternionNodesAndAccumulation) {
    // Identity components give no rotation; 90 degrees about Z as a
    // quaternion gives (0, 0, 90); a layer on it yields raw components.
    const double h = std::sqrt(0.5);
    KFCurveNode* q = KFCurveNode::CreateByType("Q", T("Lcl Rotation"), KFCL_EULER_XYZ);
    q->Add(Channel("X", {{0, 0}}));
    q->Add(Channel("Y", {{0, 0}}));
    q->Add(Channel("Z", {{0, (float)h}}));
    q->SetLayerType(KFCL_QUAT);
    q->Get(3)->FCurveGet()->KeyAppendFast(Sec(0), (float)h);
    double v[8];
    EXPECT_EQ(q->Evaluate(v, Sec(0)), v + 3);
    EXPECT_NEAR(v[0], 0, 1e-4);
    EXPECT_NEAR(v[1], 0, 1e-4);
    EXPECT_NEAR(v[2], 90, 1e-4);
    q->Get(2)->FCurveGet()->KeySetValue(0, 0);
    q->Get(3)->FCurveGet()->KeySetValue(0, 1);
    q->Evaluate(v, Sec(0));
    EXPECT_NEAR(v[2], 0, 1e-9);
    KFCurveNode* ql = q->AddLayer(1);
    for (int i = 0; i < 4; i++) ql->Get(i)->FCurveGet()->KeyAppendFast(Sec(0), i == 2 || i == 3 ? (float)h : 0);
    EXPECT_EQ(q->EvaluateLayer(v, Sec(0), 1), v + 4);
    EXPECT_NEAR(v[2], h, 1e-6);
    EXPECT_NEAR(v[3], h, 1e-6);
    q->Evaluate(v, Sec(0));  // base identity times the layer's 90 degrees
    EXPECT_NEAR(v[2], 90, 1e-4);

    // Accumulating the layers {0, 2} of 0, 1, 2 adds 1 and 100, not 10.
    KFCurveNode* t = KFCurveNode::CreateByType("T", T("Lcl Translation"), KFCL_ADD);
    t->Add(Channel("X", {{0, 1}}));
    t->AddLayer(1)->Get(0)->FCurveGet()->KeyAppendFast(Sec(0), 10);
    t->GetNextLayer()->AddLayer(2)->Get(0)->FCurveGet()->KeyAppendFast(Sec(0), 100);
    const int ids[] = {0, 2};
    double sum = 0;
    t->AccumulateLayers(&sum, Sec(0), ids, 2);
    EXPECT_NEAR(sum, 101, 1e-9);
    sum = 0;
    t->AccumulateLayers(&sum, Sec(0));
    EXPECT_NEAR(sum, 111, 1e-9);
    t->Evaluate(v, Sec(0));
    EXPECT_NEAR(v[0], 111, 1e-9);
    q->Destroy();
    t->Destroy();
}

TEST(CurveNodeEvaluation, RotationInterpolationModes) {
    struct Row {
        uint32_t interpolation, tangent;
        int mode;
        double u, want;  // the angle about Z at u seconds
    } rows[] = {
        // Slerp goes a constant rate on the arc.
        {KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO, 2, 0.25, 22.5},
        // The tangent-dependent mode lerps linear keys' quaternions.
        {KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO, 1, 0.25, BlendedAngle(0.25)},
        // Flat user tangents: the quaternion Bezier with controls on the keys
        // eases in and out (smoothstep of the fraction).
        {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 1, 0.25, BlendedAngle(0.25 * 0.25 * (3 - 2 * 0.25))},
        // Automatic tangents of a lone segment keep it symmetric.
        {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 1, 0.5, 45},
        {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_TCB, 1, 0.5, 45},
        {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 3, 0.5, 45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.mode << " " << row.tangent << " " << row.u);
        KFCurveNode* r = ZTurn(row.interpolation, row.tangent, row.mode);
        double v[3];
        r->Evaluate(v, Sec(row.u));
        EXPECT_NEAR(v[0], 0, 1e-4);
        EXPECT_NEAR(v[1], 0, 1e-4);
        EXPECT_NEAR(v[2], row.want, 1e-3);
        r->Destroy();
    }
    // Automatic tangents: a quarter and three quarters of the way mirror each
    // other; on a key and outside the keys the channels speak for
    // themselves.
    KFCurveNode* r = ZTurn(KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 1);
    double a[3], b[3];
    r->Evaluate(a, Sec(0.25));
    r->Evaluate(b, Sec(0.75));
    EXPECT_NEAR(a[2] + b[2], 90, 1e-3);
    r->Evaluate(a, Sec(1));
    EXPECT_NEAR(a[2], 90, 1e-4);
    r->Evaluate(a, Sec(2));
    EXPECT_NEAR(a[2], 90, 1e-4);
    // A constant segment in the tangent-dependent mode is per channel.
    r->Get(0)->FCurveGet()->KeySetInterpolation(0, KFCURVE_INTERPOLATION_CONSTANT);
    r->Get(2)->FCurveGet()->KeySetInterpolation(0, KFCURVE_INTERPOLATION_CONSTANT);
    r->Get(2)->FCurveGet()->KeySetConstantMode(0, KFCURVE_CONSTANT_STANDARD);
    r->Evaluate(a, Sec(0.5));
    EXPECT_NEAR(a[2], 0, 1e-4);
    r->Destroy();
}

namespace {
// A binary file in memory whose top level the writer callback fills.
std::vector<uint8_t> WriteFile(const std::function<void(FbxIOBinaryWriter&)>& body) {
    anim_test::MemoryFile out;
    FbxFileLayer layer;
    layer.AttachFile(&out.file);
    FbxIOBinaryWriter w(layer, 6100);
    w.WriteHeader();
    body(w);
    w.NullRecord();
    return out.Take();
}

// Root "Model" > T (Lcl Translation, three axes, one layer), a rotation
// named "Turn" and "Visibility" with its own curve.
KFCurveNode* ModelTree() {
    KFCurveNode* root = KFCurveNode::CreateByType("Model", nullptr);
    KFCurveNode* t = KFCurveNode::CreateByTypeName("Transform", "Move", "Lcl Translation", KFCL_ADD);
    t->Add(Channel("X", {{0, 1}, {1, 2}}));
    t->Add(Channel("Y", {{0, 3}}));
    t->Add(Channel("Z", {{0, 5}}));
    KFCurveNode* layer = t->AddLayer(1);
    layer->Get(1)->FCurveGet()->KeyAppendFast(Sec(0.5), 7);
    root->Add(t);
    KFCurveNode* r = KFCurveNode::CreateByType("Turn", T("Lcl Rotation"), KFCL_EULER_XYZ);
    r->Add(Channel("X", {{0, 10}}));
    r->Add(Channel("Y", {{0, 20}}));
    r->Add(Channel("Z", {{2, 30}}));
    root->Add(r);
    root->Add(Channel("Visibility", {{0, 1}, {3, 0}}, "Visibility"));
    return root;
}
}  // namespace

TEST(CurveNodeFile, StoreAndReadBackATree) {
    KFCurveNode* root = ModelTree();
    const std::vector<uint8_t> bytes =
        WriteFile([&](FbxIOBinaryWriter& w) { root->Store(w, false, true, false, "Channel", false, 4005); });
    FbxIO io;
    FbxStatus status;
    ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size(), &status));
    KFCurveNode* back = io.ReadRootChannel(false, false, &status);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(status.Error());
    EXPECT_EQ(io.ReadRootChannel(false, false), nullptr);  // only one
    EXPECT_STREQ(back->GetName(), "Model");
    ASSERT_EQ(back->GetCount(), 3);
    // Short names: the translation and rotation are stored as "T" and "R".
    KFCurveNode* t = back->Get(0);
    EXPECT_STREQ(t->GetName(), "T");
    EXPECT_STREQ(t->GetUserName(), "Move");
    EXPECT_EQ(t->GetLayerType(), KFCL_ADD);
    EXPECT_STREQ(back->Get(1)->GetName(), "R");
    EXPECT_EQ(back->Get(1)->GetLayerType(), KFCL_EULER_XYZ);
    ASSERT_EQ(t->GetCount(), 3);
    ASSERT_NE(t->Get(0)->FCurveGet(), nullptr);
    EXPECT_EQ(t->Get(0)->FCurveGet()->KeyGetCount(), 2);
    EXPECT_NEAR(t->Get(0)->FCurveGet()->KeyGetValue(1), 2, 1e-6);
    EXPECT_EQ(t->Get(0)->FCurveGet()->KeyGetTime(1), Sec(1));
    // The layer comes back as the next layer, sharing the base's names.
    KFCurveNode* layer = t->GetNextLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetLayerId(), 1);
    ASSERT_EQ(layer->GetCount(), 3);
    EXPECT_EQ(layer->Get(1)->GetNameRecord(), t->Get(1)->GetNameRecord());
    EXPECT_EQ(layer->Get(1)->GetLayerBase(), t->Get(1));
    EXPECT_EQ(layer->Get(1)->FCurveGet()->KeyGetCount(), 1);
    EXPECT_EQ(back->GetKeyCount(true), root->GetKeyCount(true));
    double v[4];
    t->Evaluate(v, Sec(0.5));
    EXPECT_NEAR(v[1], 3 + 7, 1e-5);
    EXPECT_EQ(back->Get(2)->FCurveGet()->KeyGetCount(), 2);

    // Read into the existing tree: "R" finds the rotation whatever its name,
    // and the curves are replaced by the file's.
    root->Get(1)->Get(0)->FCurveGet()->KeySetValue(0, -1);
    FbxIO again;
    ASSERT_TRUE(again.ProjectOpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(again.FieldReadBegin("Channel"));
    EXPECT_TRUE(root->Retrieve(again, false, false, false));
    again.FieldReadEnd();
    EXPECT_EQ(root->GetCount(), 3);
    EXPECT_NEAR(root->Get(1)->Get(0)->FCurveGet()->KeyGetValue(0), 10, 1e-6);
    root->Destroy();
    back->Destroy();
}

// Sections of version 4000 read the transform channels whose names are
// longer than their letter without a layer type ("Grow" has no "S"); other
// sections keep it.
TEST(CurveNodeFile, Version4000SectionsDropTheLongTransformNamesLayerTypes) {
    auto tree = []() {
        KFCurveNode* root = KFCurveNode::CreateByType("Model", nullptr);
        KFCurveNode* r = KFCurveNode::CreateByType("Rot", T("Lcl Rotation"), KFCL_EULER_XYZ);
        for (const char* axis : {"X", "Y", "Z"}) r->Add(Channel(axis, {{0, 10}}));
        root->Add(r);
        root->Add(KFCurveNode::CreateByType("Trans", T("Lcl Translation"), KFCL_ADD));
        root->Get(1)->Add(Channel("X", {{0, 1}}));
        root->Add(KFCurveNode::CreateByType("Grow", T("Lcl Scaling"), KFCL_MULT));
        root->Get(2)->Add(Channel("X", {{0, 1}}));
        return root;
    };
    KFCurveNode* stored = tree();
    const std::vector<uint8_t> bytes =
        WriteFile([&](FbxIOBinaryWriter& w) { stored->Store(w, false, false, false, "Channel", false, 4005); });
    stored->Destroy();
    const struct {
        int version;
        int rotation, translation, scaling;
    } cases[] = {{0, KFCL_EULER_XYZ, KFCL_ADD, KFCL_MULT},
                 {4005, KFCL_EULER_XYZ, KFCL_ADD, KFCL_MULT},
                 {4000, KFCL_NOLAYER, KFCL_NOLAYER, KFCL_MULT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        KFCurveNode* root = tree();
        FbxIO io;
        ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
        io.SetCurrentSectionVersion(c.version);
        ASSERT_TRUE(io.FieldReadBegin("Channel"));
        EXPECT_TRUE(root->Retrieve(io, false, false, false));
        io.FieldReadEnd();
        EXPECT_EQ(root->Get(0)->GetLayerType(), c.rotation);
        EXPECT_EQ(root->Get(1)->GetLayerType(), c.translation);
        EXPECT_EQ(root->Get(2)->GetLayerType(), c.scaling);
        root->Destroy();
    }
}

TEST(CurveNodeFile, WhatIsWrittenAndMatched) {
    KFCurveNode* root = ModelTree();
    // Default-only: no layer channel; equal user names and zero layer ids
    // and types write nothing.
    const std::vector<uint8_t> bytes =
        WriteFile([&](FbxIOBinaryWriter& w) { root->Store(w, true, false, false, "Channel", false, 4005); });
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(io.FieldReadBegin("Channel"));
    EXPECT_STREQ(io.FieldReadC(), "Model");
    ASSERT_TRUE(io.FieldReadBlockBegin());
    EXPECT_EQ(io.FieldGetInstanceCount("UserName"), 0);
    EXPECT_EQ(io.FieldGetInstanceCount("LayerID"), 0);
    EXPECT_EQ(io.FieldGetInstanceCount("Channel"), 3);
    ASSERT_TRUE(io.FieldReadBegin("Channel"));
    EXPECT_STREQ(io.FieldReadC(), "Transform");  // long names
    ASSERT_TRUE(io.FieldReadBlockBegin());
    EXPECT_STREQ(io.FieldReadC("UserName", ""), "Move");
    EXPECT_EQ(io.FieldReadI("LayerType", 0), KFCL_ADD);
    EXPECT_EQ(io.FieldGetInstanceCount("LayerChannel"), 0);
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    io.FieldReadBlockEnd();
    io.FieldReadEnd();

    // Matching by name with a bracketed suffix, skipping what has no match
    // when nothing may be created, and an empty name reported.
    const std::vector<uint8_t> odd = WriteFile([&](FbxIOBinaryWriter& w) {
        w.BeginRecord("Channel");
        w.ValueS("Model");
        for (const char* name : {"Visibility  (old)", "Unknown", ""}) {
            w.BeginRecord("Channel");
            w.ValueS(name);
            w.BeginRecord("Default");
            w.ValueD(0.25);
            w.EndRecord(false);
            w.EndRecord(true);
        }
        w.EndRecord(true);
    });
    FbxIO in;
    ASSERT_TRUE(in.ProjectOpenMemory(odd.data(), odd.size()));
    ASSERT_TRUE(in.FieldReadBegin("Channel"));
    FbxStatus status;
    EXPECT_TRUE(root->Retrieve(in, false, false, false, &status));
    in.FieldReadEnd();
    EXPECT_EQ(root->GetCount(), 3);
    EXPECT_EQ(root->Get(2)->FCurveGet()->KeyGetCount(), 0);
    EXPECT_NEAR(root->Get(2)->FCurveGet()->GetValue(), 0.25, 1e-7);
    EXPECT_TRUE(status.Error());
    EXPECT_STREQ(status.GetErrorString(), "Incomplete Animation data.");
    // With creation on, the unknown channels become new children.
    FbxIO create;
    ASSERT_TRUE(create.ProjectOpenMemory(odd.data(), odd.size()));
    KFCurveNode* fresh = create.ReadRootChannel(false, false);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->GetCount(), 3);
    EXPECT_STREQ(fresh->Get(1)->GetName(), "Unknown");
    root->Destroy();
    fresh->Destroy();
}

TEST(CurveNodeFile, TimeWarpIdsGoThroughTheSet) {
    KFCurveNode* warp = Channel("Warp", {{0, 0}, {1, 2}}, "TimeWarp");
    warp->IncReferenceCount();  // the set's own hold
    FbxSet set;
    set.Add((uintptr_t)3, warp);
    KFCurveNode::SetTimeWarpSet(&set);
    KFCurveNode* v = KFCurveNode::CreateByType("Vector", T("Vector"));
    v->Add(Channel("X", {{0, 0}, {2, 20}}));
    v->SetTimeWarp(warp);
    const std::vector<uint8_t> bytes =
        WriteFile([&](FbxIOBinaryWriter& w) { v->Store(w, false, false, false, "Channel", false, 4005); });
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
    KFCurveNode* back = io.ReadRootChannel(false, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTimeWarp(), warp);
    double out[2];
    back->Evaluate(out, Sec(0.5));  // warped to 1 s
    EXPECT_NEAR(out[0], 10, 1e-4);
    KFCurveNode::SetTimeWarpSet(nullptr);
    back->Destroy();
    v->Destroy();
    warp->Release();
}

TEST(CurveNodeView, BuiltOverTheChannelsKeyStores) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    node->LclTranslation.Set(FbxDouble3(1, 2, 3));
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(cn, nullptr);
    FbxAnimCurve* x = cn->CreateCurve(cn->GetName(), 0U);
    x->KeyAdd(Sec(0));
    x->KeySet(0, Sec(0), 9, FbxAnimCurveDef::eInterpolationLinear);
    x->GetKFCurve()->SetValue(7);

    KFCurveNode* view = cn->GetKFCurveNode();
    ASSERT_NE(view, nullptr);
    // A curve's own store holds the channel value as its default too.
    EXPECT_EQ(x->GetKFCurve()->GetValue(), 1);
    EXPECT_EQ(view->GetDataType(), T("Lcl Translation"));
    EXPECT_EQ(view->GetLayerType(), KFCL_ADD);
    ASSERT_EQ(view->GetCount(), 3);
    EXPECT_STREQ(view->Get(1)->GetName(), "Y");
    EXPECT_EQ(view->Get(0)->FCurveGet(), x->GetKFCurve());
    // Channels without a curve get a placeholder holding their value.
    ASSERT_NE(view->Get(2)->FCurveGet(), nullptr);
    EXPECT_EQ(view->Get(2)->FCurveGet()->GetValue(), 3);
    double v[3];
    view->Evaluate(v, Sec(0));
    EXPECT_EQ(v[0], 9);
    EXPECT_EQ(v[1], 2);
    // A rebuild lets go of a time warp given to the view; one held
    // elsewhere stays.
    KFCurveNode* warp = KFCurveNode::CreateByType("Warp", T("TimeWarp"));
    warp->IncReferenceCount();
    view->SetTimeWarp(warp);
    EXPECT_EQ(cn->GetKFCurveNode(true), view);  // rebuilt in place
    EXPECT_EQ(view->GetTimeWarp(), nullptr);
    EXPECT_EQ(cn->GetHeldKFCurveNode(), view);
    EXPECT_STREQ(warp->GetName(), "Warp");
    EXPECT_TRUE(warp->Release());

    // A placeholder taken over by its new holder survives the release.
    KFCurve* taken = view->Get(1)->FCurveGet();
    cn->ClearKFCurveOwnership(1);
    cn->ReleaseKFCurveNode();
    EXPECT_EQ(cn->GetKFCurveNode(true), nullptr);
    EXPECT_EQ(taken->GetValue(), 2);
    taken->Destroy();
    // The curve keeps its own key store.
    EXPECT_EQ(x->KeyGetCount(), 1);
    EXPECT_EQ(x->Evaluate(Sec(0)), 9);

    // A one-channel node puts its store on the view itself.
    FbxProperty p = FbxProperty::Create(node, FbxDoubleDT(), "Intensity");
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    p.Set(4.0);
    FbxAnimCurveNode* one = p.GetCurveNode(layer, true);
    ASSERT_NE(one, nullptr);
    KFCurveNode* single = one->GetKFCurveNode();
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetCount(), 0);
    ASSERT_NE(single->FCurveGet(), nullptr);
    EXPECT_EQ(single->FCurveGet()->GetValue(), 4);
    m->Destroy();  // the views go with their curve nodes
}

// A placeholder store that a curve of the channel has since taken is the
// curve's: releasing the view leaves it, flag or no flag.
TEST(CurveNodeView, APlaceholderACurveTookStaysWithTheCurve) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    FbxAnimLayer* layer = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "Take"), "Base");
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(cn, nullptr);
    KFCurveNode* view = cn->GetKFCurveNode();
    ASSERT_NE(view, nullptr);
    KFCurve* placeholder = view->Get(1)->FCurveGet();
    ASSERT_NE(placeholder, nullptr);
    auto* y = FbxCast<FbxAnimCurveKFCurve>(cn->CreateCurve(cn->GetName(), 1U));
    ASSERT_NE(y, nullptr);
    y->SetKFCurve(placeholder);
    y->KeyAdd(Sec(1));
    y->KeySet(0, Sec(1), 5, FbxAnimCurveDef::eInterpolationLinear);
    cn->ReleaseKFCurveNode();
    ASSERT_EQ(y->GetKFCurve(), placeholder);
    EXPECT_EQ(y->KeyGetCount(), 1);
    EXPECT_EQ(y->Evaluate(Sec(1)), 5);
    m->Destroy();
}

TEST(CurveNodeHandles, CurveAndNodeHandles) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "warp");
    KFCurveHandle h = KFCurveHandle::FromObject(curve);
    EXPECT_EQ(h.GetKeyCount(), 0);
    curve->SetPostExtrapolation(FbxAnimCurveDef::eRepetition);
    EXPECT_EQ(h.GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_REPETITION);
    h.SetDefaultValue(2.5);
    EXPECT_EQ(curve->GetDefaultValue(), 2.5f);
    KFCurveHandle empty;
    EXPECT_EQ(empty.GetPostExtrapolation(), 1);
    EXPECT_EQ(empty.GetPreExtrapolationCount(), 0);
    EXPECT_EQ(empty.GetDefaultValue(), 0);
    KFCurve* fresh = KFCurveCreate();
    fresh->KeyAppendFast(Sec(1), 3);
    h.SetKFCurve(fresh);
    EXPECT_EQ(curve->GetKFCurve(), fresh);
    EXPECT_EQ(h.GetKeyCount(), 1);

    // A time warp over the curve's own store; releasing the childless node
    // leaves the store with the curve.
    KFCurveNodeHandle warp = KFCurveNodeHandle::CreateTimeWarp(curve, "fallback");
    ASSERT_FALSE(warp.IsEmpty());
    EXPECT_STREQ(warp.GetUserName(), "warp");
    EXPECT_STREQ(warp.mNode->GetName(), "");
    EXPECT_EQ(warp.mNode->GetDataType(), T("TimeWarp"));
    EXPECT_EQ(warp.GetKFCurve(), fresh);
    EXPECT_EQ(warp.mNode->GetReferenceCount(), 1);
    warp.Release();
    EXPECT_EQ(curve->GetKFCurve()->KeyGetCount(), 1);
    EXPECT_TRUE(KFCurveNodeHandle::CreateTimeWarp(scene, "x").IsEmpty());

    KFCurveNodeHandle r;
    r.mNode = Rotation();
    EXPECT_EQ(r.GetChildCount(), 3);
    EXPECT_EQ(r.GetKFCurve(3), nullptr);  // the child count
    EXPECT_EQ(r.GetKFCurve(), nullptr);
    EXPECT_EQ(r.GetKFCurve(2)->KeyGetCount(), 1);
    EXPECT_EQ(r.FindChild("y").mNode, r.mNode->Get(1));
    EXPECT_TRUE(r.FindChild(nullptr).IsEmpty());
    EXPECT_TRUE(r.GetChild(5).IsEmpty());
    KFCurve* replaced = KFCurveCreate();
    KFCurve* old = r.GetKFCurve(0);
    r.SetKFCurve(replaced, 0);
    EXPECT_EQ(r.GetKFCurve(0), replaced);
    old->Destroy();
    r.Release();
    KFCurveNodeHandle none;
    EXPECT_EQ(none.GetChildCount(), 0);
    EXPECT_EQ(none.GetUserName(), nullptr);
    m->Destroy();
}

// A curve node whose channel tree carries a layer gets the blend sampled
// into its own curves; one without layers is left as it was.
TEST(CurveNodeHandles, CleanUpMergesTheLayersOfCurveNodes) {
    Take_Scene take;
    FbxNode* node = take.node;
    FbxAnimLayer* base = take.base;
    FbxAnimCurveNode* t = node->LclTranslation.GetCurveNode(base, true);
    FbxAnimCurve* x = t->CreateCurve(t->GetName(), 0U);
    for (double s : {0.0, 1.0}) {
        const int k = x->KeyAdd(Sec(s));
        x->KeySet(k, Sec(s), (float)(10 * s), FbxAnimCurveDef::eInterpolationLinear);
    }
    FbxAnimCurveNode* r = node->LclRotation.GetCurveNode(base, true);
    FbxAnimCurve* rx = r->CreateCurve(r->GetName(), 0U);
    rx->KeySet(rx->KeyAdd(Sec(0)), Sec(0), 30.0f);
    rx->KeySet(rx->KeyAdd(Sec(2)), Sec(2), 60.0f);

    // The translation's layer adds 5 over its whole time line.
    KFCurveNode* tree = t->GetKFCurveNode();
    ASSERT_NE(tree, nullptr);
    KFCurveNode* layer = tree->AddLayer(1);
    ASSERT_NE(layer, nullptr);
    layer->Get(0)->FCurveGet()->KeyAppendFast(Sec(0), 5);
    FbxCleanUpCurveNodeLayers(node, base);

    // Sampled at 30 a second from 0 to the first sample past 1 s.
    EXPECT_EQ(t->GetCurve(0U), x);
    EXPECT_GE(x->KeyGetCount(), 30);
    for (int k = 0; k <= 30; k++) EXPECT_NEAR(x->Evaluate(Sec(k / 30.0)), 10 * k / 30.0 + 5, 1e-4) << k;
    EXPECT_EQ(rx->KeyGetCount(), 2);
    EXPECT_NEAR(rx->Evaluate(Sec(1)), 45, 1e-4);
    FbxCleanUpCurveNodeLayers(nullptr, base);
    FbxCleanUpCurveNodeLayers(node, nullptr);
}

TEST(CurveNodeHandles, AnimatedPropertyHelpers) {
    Take_Scene take;
    FbxNode* node = take.node;
    FbxNode* other = FbxNode::Create(take.scene, "o");
    FbxAnimStack* stack = take.stack;
    FbxAnimLayer* base = take.base;
    FbxAnimLayer* second = FbxAnimLayer::Create(stack, "Second");
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(base, true);
    FbxAnimCurve* y = cn->CreateCurve(cn->GetName(), 1U);
    // Curves without keys do not animate.
    EXPECT_FALSE(FbxObjectHasAnimatedProperty(node));
    EXPECT_FALSE(FbxObjectHasAnimatedProperty(nullptr));
    y->KeyAdd(Sec(1));
    EXPECT_TRUE(FbxObjectHasAnimatedProperty(node));
    EXPECT_TRUE(FbxPropertyChannelHasKeys(node, "lcl translation", "Y"));
    EXPECT_FALSE(FbxPropertyChannelHasKeys(node, "Lcl Translation", "X"));
    EXPECT_FALSE(FbxPropertyChannelHasKeys(node, "Lcl Translation", "W"));
    EXPECT_FALSE(FbxPropertyChannelHasKeys(node, "Nothing", "X"));

    FbxAnimCurveNode* cn2 = node->LclTranslation.GetCurveNode(second, true);
    FbxAnimCurve* z = cn2->CreateCurve(cn2->GetName(), 2U);
    FbxCopyCurveNodeConnections(other->LclTranslation, node->LclTranslation, stack);
    FbxAnimCurveNode* to = other->LclTranslation.GetCurveNode(base, false);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->GetCurve(1), y);
    EXPECT_EQ(to->GetCurve(0), nullptr);
    ASSERT_NE(other->LclTranslation.GetCurveNode(second, false), nullptr);
    EXPECT_EQ(other->LclTranslation.GetCurveNode(second, false)->GetCurve(2), z);
    EXPECT_EQ(other->LclRotation.GetCurveNode(base, false), nullptr);
}

TEST(KeySlopes, SettersRespectTheKeyKinds) {
    auto make = [](uint32_t tangent1) {
        KFCurve* c = KFCurveCreate();
        const float values[3] = {0, 10, 0};
        for (int i = 0; i < 3; i++) {
            KFCurveKeyDesc d;
            d.Set(Sec(i), values[i], KFCURVE_INTERPOLATION_CUBIC, i == 1 ? tangent1 : KFCURVE_TANGEANT_USER, 0, 0, 0,
                  1.0f / 3, 1.0f / 3, 0, 0);
            c->KeyAdd(Sec(i), d);
        }
        return c;
    };
    // A TCB key keeps its parameters when a slope is set on it.
    KFCurve* tcb = make(KFCURVE_TANGEANT_TCB);
    tcb->KeySetTCB(1, 0.5f, 0.25f, -0.5f);
    tcb->KeySetRightDerivative(1, 42);
    EXPECT_EQ(tcb->KeyGetTCBTension(1), 0.5f);
    EXPECT_EQ(tcb->KeyGetTCBContinuity(1), 0.25f);
    EXPECT_EQ(tcb->KeyGetTCBBias(1), -0.5f);
    tcb->Destroy();

    // An unbroken user key takes a left slope on both sides; a broken one
    // only on the left.
    KFCurve* user = make(KFCURVE_TANGEANT_USER);
    user->KeySetLeftDerivative(1, 7);
    EXPECT_NEAR(user->KeyGetLeftDerivative(1), 7, 1e-5);
    EXPECT_NEAR(user->KeyGetRightDerivative(1), 7, 1e-5);
    KFCurve* broken = make(KFCURVE_TANGEANT_BREAK);
    broken->KeySetRightDerivative(1, -3);
    broken->KeySetLeftDerivative(1, 7);
    EXPECT_NEAR(broken->KeyGetLeftDerivative(1), 7, 1e-5);
    EXPECT_NEAR(broken->KeyGetRightDerivative(1), -3, 1e-5);
    // The last key has no right slope to set; its left one is held by the
    // key before.
    user->KeySetRightDerivative(2, 99);
    EXPECT_EQ(user->KeyGetAttr(2)->mData[0], 0);
    user->KeySetLeftDerivative(2, 5);
    EXPECT_NEAR(user->KeyGetLeftDerivative(2), 5, 1e-5);
    user->Destroy();
    broken->Destroy();

    // A linear key holds no right slope.
    KFCurve* lin = KFCurveCreate();
    for (int i = 0; i < 2; i++) {
        KFCurveKeyDesc d;
        d.Set(Sec(i), (float)i, KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO, 0, 0, 0, 1.0f / 3, 1.0f / 3, 0, 0);
        lin->KeyAdd(Sec(i), d);
    }
    lin->KeySetRightDerivative(0, 9);
    EXPECT_EQ(lin->KeyGetAttr(0)->mData[0], 0);
    EXPECT_NEAR(lin->Evaluate(Sec(0.5)), 0.5, 1e-6);
    lin->Destroy();
}

TEST(CurveNodeMerge, LayersAndTimeWarpBecomeBaseKeys) {
    const FbxTime p = KFCurveNode::GetMergePeriod();
    const double ps = p.GetSecondDouble();
    // Base X runs 0 -> 10 over ten periods; the layer adds 5 (and 1 to Y).
    auto make = [&]() {
        KFCurveNode* t = KFCurveNode::CreateByType("T", T("Lcl Translation"), KFCL_ADD);
        t->Add(KFCurveNode::CreateByType("X", T("Number")));
        t->Add(KFCurveNode::CreateByType("Y", T("Number")));
        t->Get(0)->FCurveSet(Keys({{0, 0}, {10 * ps, 10}}, KFCURVE_INTERPOLATION_LINEAR));
        t->Get(1)->FCurveSet(Keys({{0, 2}}, KFCURVE_INTERPOLATION_LINEAR));
        float blue[3] = {0, 0, 1};
        t->Get(0)->FCurveGet()->SetColor(blue);
        t->Get(0)->FCurveGet()->SetTag(7);
        KFCurveNode* layer = t->AddLayer(1);
        layer->Get(0)->FCurveGet()->KeyAppendFast(Sec(0), 5);
        layer->Get(1)->FCurveGet()->KeyAppendFast(Sec(0), 1);
        return t;
    };
    KFCurveNode* t = make();
    FbxTimeSpan span(FBXSDK_TIME_INFINITE, FBXSDK_TIME_MINUS_INFINITE);
    t->GetAnimationInterval(span);
    t->MergeLayers(0, span.GetStart(), span.GetStop(), p, true);
    const KFCurve* x = t->Get(0)->FCurveGet();
    ASSERT_EQ(x->KeyGetCount(), 12);  // 0 .. 11 periods
    for (int k = 0; k < 12; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(x->KeyGetTime(k), FbxTime(p.Get() * k));
        EXPECT_NEAR(x->KeyGetValue(k), std::min(k, 10) + 5, 1e-4);
    }
    EXPECT_NEAR(t->Get(1)->FCurveGet()->KeyGetValue(3), 3, 1e-5);
    EXPECT_EQ(x->GetColor()[2], 1);  // the replaced curve's settings stay
    EXPECT_EQ(x->GetTag(), 7);
    EXPECT_NE(t->GetNextLayer(), nullptr);  // the layers stay linked
    t->Destroy();

    // Through a time warp that doubles the time, the key at t holds the
    // blend at 2t.
    KFCurveNode* w = make();
    KFCurveNode* warp = KFCurveNode::CreateByType("Warp", T("TimeWarp"));
    warp->FCurveSet(Keys({{0, 0}, {10 * ps, (float)(20 * ps)}}, KFCURVE_INTERPOLATION_LINEAR));
    w->SetTimeWarp(warp);
    w->MergeLayers(0, 0, FbxTime(p.Get() * 4), p, true);
    const KFCurve* wx = w->Get(0)->FCurveGet();
    ASSERT_EQ(wx->KeyGetCount(), 6);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(wx->KeyGetValue(k), std::min(2 * k, 10) + 5, 1e-3) << k;
    w->Destroy();

    // Nothing to sample: empty curves on the target layer.
    KFCurveNode* e = make();
    e->MergeLayers(1, Sec(2), Sec(1), p, false);
    EXPECT_EQ(e->GetNextLayer()->Get(0)->FCurveGet()->KeyGetCount(), 0);
    EXPECT_EQ(e->Get(0)->FCurveGet()->KeyGetCount(), 2);
    e->Destroy();
}

// Replacing a span of a tree by another's keys: rotations join by whole
// turns, quaternions keep their lengths, other nodes copy pairwise.
TEST(CurveNodeMerge, ReplaceJoinsEachKindOfNode) {
    auto euler = [](std::initializer_list<std::pair<double, float>> x) {
        KFCurveNode* r = KFCurveNode::CreateByType("R", T("Lcl Rotation"), KFCL_EULER_XYZ);
        r->Add(KFCurveNode::CreateByType("X", T("Number")));
        r->Add(KFCurveNode::CreateByType("Y", T("Number")));
        r->Add(KFCurveNode::CreateByType("Z", T("Number")));
        r->Get(0)->FCurveSet(Keys(x, KFCURVE_INTERPOLATION_LINEAR));
        r->Get(1)->FCurveSet(Keys({{0, 0}}, KFCURVE_INTERPOLATION_LINEAR));
        r->Get(2)->FCurveSet(Keys({{0, 0}}, KFCURVE_INTERPOLATION_LINEAR));
        return r;
    };
    // The destination has turned a whole turn by 1 s; the source's 10 and
    // 20 are the same orientations as 370 and 380.
    KFCurveNode* d = euler({{0, 350}, {1, 360}, {3, 370}});
    KFCurveNode* s = euler({{1, 10}, {2, 20}});
    d->Replace(*s, Sec(1), Sec(2), false, true);
    const KFCurve* x = d->Get(0)->FCurveGet();
    ASSERT_EQ(x->KeyGetCount(), 4);
    const float expected[] = {350, 370, 380, 370};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(x->KeyGetTime(k), Sec(k));
        EXPECT_NEAR(x->KeyGetValue(k), expected[k], 1e-4) << k;
    }
    d->Destroy();
    s->Destroy();

    // Unit source quaternions take the destination's length 2.
    auto quaternion = [](float w, std::initializer_list<double> times) {
        KFCurveNode* q = KFCurveNode::CreateByType("R", T("Lcl Rotation"), KFCL_QUAT);
        for (const char* c : {"X", "Y", "Z", "W"}) {
            KFCurveNode* n = KFCurveNode::CreateByType(c, T("Number"));
            KFCurve* curve = KFCurveCreate();
            for (double t : times) curve->KeyAppendFast(Sec(t), *c == 'W' ? w : 0.0f);
            n->FCurveSet(curve);
            q->Add(n);
        }
        return q;
    };
    KFCurveNode* qd = quaternion(2, {0, 3});
    KFCurveNode* qs = quaternion(1, {1, 2});
    ASSERT_EQ(qd->GetCount(), 4);
    qd->Replace(*qs, Sec(1), Sec(2), false, true);
    const KFCurve* w = qd->Get(3)->FCurveGet();
    ASSERT_EQ(w->KeyGetCount(), 4);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(w->KeyGetValue(k), 2, 1e-5) << k;
    qd->Destroy();
    qs->Destroy();

    // A translation copies its children's keys as they are.
    KFCurveNode* t = KFCurveNode::CreateByType("T", T("Lcl Translation"), KFCL_ADD);
    t->Add(Channel("X", {{0, 1}, {1, 2}, {2, 3}}));
    KFCurveNode* ts = KFCurveNode::CreateByType("T", T("Lcl Translation"), KFCL_ADD);
    ts->Add(Channel("X", {{0.5, 9}}));
    t->Replace(*ts, Sec(0.25), Sec(1.5), true, false);
    const KFCurve* tx = t->Get(0)->FCurveGet();
    ASSERT_EQ(tx->KeyGetCount(), 3);
    EXPECT_NEAR(tx->KeyGetValue(1), 9, 1e-6);
    EXPECT_EQ(tx->KeyGetTime(1), Sec(0.5));
    t->Destroy();
    ts->Destroy();
}

TEST(CurveNodeMerge, InterpolationTestOffsetsAndTheEulerFilter) {
    KFCurveNode* steps = KFCurveNode::CreateByType("V", T("Vector"));
    steps->Add(KFCurveNode::CreateByType("X", T("Number")));
    EXPECT_FALSE(steps->KeysHaveInterpolation(KFCURVE_INTERPOLATION_CONSTANT));  // no curve
    steps->Get(0)->FCurveSet(Keys({{0, 1}, {1, 2}}, KFCURVE_INTERPOLATION_CONSTANT));
    EXPECT_TRUE(steps->KeysHaveInterpolation(KFCURVE_INTERPOLATION_CONSTANT));
    EXPECT_FALSE(steps->KeysHaveInterpolation(KFCURVE_INTERPOLATION_LINEAR));
    EXPECT_TRUE(steps->KeysHaveInterpolation(KFCURVE_INTERPOLATION_CONSTANT | KFCURVE_INTERPOLATION_LINEAR));
    steps->Get(0)->FCurveGet()->KeySetInterpolation(1, KFCURVE_INTERPOLATION_CUBIC);
    EXPECT_FALSE(steps->KeysHaveInterpolation(KFCURVE_INTERPOLATION_CONSTANT));
    steps->Destroy();

    KFCurveNode* r = ZTurn(KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO, 0);
    double off[3];
    const double a[3] = {10, 0, 0}, ref[3] = {370, 0, 0};
    EXPECT_FALSE(r->GetRotationOffset(off, a, ref));
    EXPECT_EQ(off[0], 360);
    EXPECT_EQ(off[1], 0);
    EXPECT_EQ(off[2], 0);
    const double b[3] = {0, 0, 0}, back[3] = {-725, 10, 0};
    r->GetRotationOffset(off, b, back);
    EXPECT_EQ(off[0], -720);

    // The merge filter unrolls a jump of nearly a whole turn in X.
    r->Get(0)->FCurveSet(Keys({{0, 0}, {1, 170}, {2, -170}}, KFCURVE_INTERPOLATION_LINEAR), true);
    r->Get(1)->FCurveSet(Keys({{0, 0}, {1, 0}, {2, 0}}, KFCURVE_INTERPOLATION_LINEAR), true);
    r->Get(2)->FCurveSet(Keys({{0, 0}, {1, 0}, {2, 0}}, KFCURVE_INTERPOLATION_LINEAR), true);
    EXPECT_TRUE(r->ApplyMergeFilter(FBXSDK_TIME_MINUS_INFINITE, FBXSDK_TIME_INFINITE));
    EXPECT_NEAR(r->Get(0)->FCurveGet()->KeyGetValue(2), 190, 1e-4);
    EXPECT_NEAR(r->Get(0)->FCurveGet()->KeyGetValue(1), 170, 1e-4);
    KFCurveNode* t = KFCurveNode::CreateByType("T", T("Lcl Translation"), KFCL_ADD);
    EXPECT_FALSE(t->ApplyMergeFilter(FBXSDK_TIME_MINUS_INFINITE, FBXSDK_TIME_INFINITE));
    t->Destroy();
    r->Destroy();
}

TEST(WeightedMapping, RelationsOnBothSidesAndNormalising) {
    FbxWeightedMapping m(3, 6);
    m.Add(2, 5, 0.5);
    const int last = m.GetRelationCount(FbxWeightedMapping::eSource, 2) - 1;
    EXPECT_EQ(m.GetRelation(FbxWeightedMapping::eSource, 2, last).index, 5);
    EXPECT_EQ(m.GetRelation(FbxWeightedMapping::eDestination, 5, 0).index, 2);
    EXPECT_EQ(m.GetRelation(FbxWeightedMapping::eDestination, 5, 0).weight, 0.5);
    EXPECT_EQ(m.GetRelationIndex(FbxWeightedMapping::eDestination, 5, 2), 0);
    EXPECT_EQ(m.GetRelationIndex(FbxWeightedMapping::eDestination, 5, 1), -1);

    // Weights summing to 0 become 0; with the absolute flag 1 and -1 become
    // one half each, and the other side sees the same.
    m.Add(0, 1, 1);
    m.Add(0, 2, -1);
    FbxWeightedMapping a(3, 6);
    a.Add(0, 1, 1);
    a.Add(0, 2, -1);
    m.Normalize(FbxWeightedMapping::eSource, false);
    EXPECT_EQ(m.GetRelation(FbxWeightedMapping::eSource, 0, 0).weight, 0);
    EXPECT_EQ(m.GetRelation(FbxWeightedMapping::eDestination, 2, 0).weight, 0);
    EXPECT_EQ(m.GetRelation(FbxWeightedMapping::eSource, 2, 0).weight, 1);  // alone: 0.5 / 0.5
    a.Normalize(FbxWeightedMapping::eSource, true);
    EXPECT_EQ(a.GetRelation(FbxWeightedMapping::eSource, 0, 0).weight, 0.5);
    EXPECT_EQ(a.GetRelation(FbxWeightedMapping::eSource, 0, 1).weight, 0.5);
    EXPECT_EQ(a.GetRelation(FbxWeightedMapping::eDestination, 2, 0).weight, 0.5);

    m.Reset(1, 2);
    EXPECT_EQ(m.GetElementCount(FbxWeightedMapping::eSource), 1);
    EXPECT_EQ(m.GetElementCount(FbxWeightedMapping::eDestination), 2);
    EXPECT_EQ(m.GetRelationCount(FbxWeightedMapping::eSource, 0), 0);
}

TEST(EvaluationState, CurveNodeLookupsAreKeptPerPropertyAndLayer) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* a = FbxAnimLayer::Create(stack, "A");
    FbxAnimLayer* b = FbxAnimLayer::Create(stack, "B");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    FbxProperty p = FbxProperty::Create(node, FbxDoubleDT(), "Level");
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    p.Set(3.0);
    FbxAnimCurveNode* in_a = p.GetCurveNode(a, true);

    FbxAnimEvalState state;
    EXPECT_EQ(state.GetCurveNode(p, a), in_a);
    EXPECT_EQ(state.GetCurveNode(p, b), nullptr);
    EXPECT_EQ(state.GetCachedCurveNodeCount(), 1);  // the failed lookup is not kept
    FbxAnimCurveNode* in_b = p.GetCurveNode(b, true);
    EXPECT_EQ(state.GetCurveNode(p, b), in_b);
    EXPECT_EQ(state.GetCachedCurveNodeCount(), 2);
    state.InvalidateProperty(p);
    EXPECT_EQ(state.GetCachedCurveNodeCount(), 0);
    state.InvalidateProperty(p);  // nothing left: harmless
    FbxNodeEvalState* first = state.GetNodeState(node);
    state.Reset(Sec(1));
    EXPECT_EQ(state.GetNodeState(node), first);  // storage kept across times
    EXPECT_EQ(state.GetTime(), Sec(1));
    // A reset to the time held marks every entry stale all the same.
    first->mValid = true;
    state.GetPropertyState(p)->mValid = true;
    state.Reset(Sec(1));
    EXPECT_FALSE(first->mValid);
    EXPECT_FALSE(state.GetPropertyState(p)->mValid);
    state.Clear();
    EXPECT_EQ(state.GetTime(), FBXSDK_TIME_INFINITE);

    // On the evaluator's path: the value follows the curve while its node
    // is in the layer, and the property's own value once it has left.
    scene->SetCurrentAnimationStack(stack);
    b->DisconnectSrcObject(in_b);
    in_b->Destroy();
    FbxAnimCurve* c = in_a->CreateCurve(in_a->GetName(), 0U);
    c->KeyAdd(Sec(0));
    c->KeySet(0, Sec(0), 8, FbxAnimCurveDef::eInterpolationConstant);
    FbxAnimEvaluator* e = scene->GetAnimationEvaluator();
    EXPECT_EQ(e->GetPropertyValue<double>(p, Sec(0)), 8);
    a->DisconnectSrcObject(in_a);
    EXPECT_EQ(e->GetPropertyValue<double>(p, Sec(0.5)), 3);
    in_a->Destroy();
    EXPECT_EQ(e->GetPropertyValue<double>(p, Sec(2)), 3);
    m->Destroy();
}

TEST(AnimCurveKeys, SlotOperations) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxAnimCurve* c = FbxAnimCurve::Create(scene, "c");
    c->ReserveKeys(8);
    EXPECT_EQ(c->GetKeyCount(), 0);
    const int k0 = c->AddKeyAt(Sec(0));
    EXPECT_EQ(c->GetKeyValue(k0), 0);
    EXPECT_EQ(c->GetKeyInterpolation(k0), FbxAnimCurveDef::eInterpolationCubic);
    EXPECT_EQ((c->GetKFCurve()->KeyGetFlags(k0) & 0x7f0e), 0x2108u);
    // Appending through the parameters at the key count.
    c->SetKeyParameters(1, Sec(1), 10, FbxAnimCurveDef::eInterpolationCubic, FbxAnimCurveDef::eTangentUser, 2, 2);
    c->SetKeyParameters(2, Sec(2), 0, FbxAnimCurveDef::eInterpolationCubic, FbxAnimCurveDef::eTangentUser, -4, -4);
    ASSERT_EQ(c->GetKeyCount(), 3);
    EXPECT_EQ(c->GetKeyTime(2), Sec(2));
    c->SetKeyParameters(9, Sec(9), 1);  // past the count: nothing
    EXPECT_EQ(c->GetKeyCount(), 3);
    EXPECT_EQ(c->GetKeyTime(7), FBXSDK_TIME_INFINITE);
    EXPECT_EQ(c->GetKeyInterpolation(-1), FbxAnimCurveDef::eInterpolationCubic);
    EXPECT_EQ(c->GetKeyTangentMode(99), FbxAnimCurveDef::eTangentAuto);

    c->IncrementKeyValue(1, 5);
    c->MultiplyKeyValue(1, 2);
    EXPECT_EQ(c->GetKeyValue(1), 30);
    // User slopes scale with the tangents; the automatic key 0 keeps its
    // auto value but holds key 1's left slope as a slope.
    c->MultiplyKeyTangents(1, 3);
    EXPECT_NEAR(c->GetKeyRightDerivative(1), 6, 1e-5);
    const float left_before = c->GetKFCurve()->KeyGetAttr(0)->mData[1];
    const float auto_before = c->GetKFCurve()->KeyGetAttr(0)->mData[0];
    c->MultiplyKeyTangents(0, 2);
    EXPECT_EQ(c->GetKFCurve()->KeyGetAttr(0)->mData[0], auto_before);
    EXPECT_EQ(c->GetKFCurve()->KeyGetAttr(0)->mData[1], left_before * 2);
    c->MultiplyKeyTangents(0, 1);  // factor 1: nothing
    EXPECT_EQ(c->GetKFCurve()->KeyGetAttr(0)->mData[1], left_before * 2);

    EXPECT_TRUE(c->ScaleKeyValues(0.5f));
    EXPECT_EQ(c->GetKeyValue(1), 15);
    EXPECT_TRUE(c->ScaleKeyValuesAndTangents(2));
    EXPECT_EQ(c->GetKeyValue(1), 30);
    EXPECT_NEAR(c->GetKeyRightDerivative(1), 12, 1e-5);

    EXPECT_FALSE(c->GetKeyBreak(1));
    c->SetKeyBreak(1, true);
    EXPECT_TRUE(c->GetKeyBreak(1));
    EXPECT_EQ(c->GetKeyTangentMode(1), FbxAnimCurveDef::eTangentBreak);
    c->SetKeyBreak(1, false);
    EXPECT_FALSE(c->GetKeyBreak(1));
    EXPECT_FALSE(c->GetKeyBreak(5));

    // Inserting keeps the shape. Key 1's sides differ since key 0's
    // tangents were scaled: broken, an insertion before it keeps both (an
    // unbroken user key takes its left slope on both sides).
    c->SetKeyBreak(1, true);
    const float before = c->Evaluate(Sec(0.5)), late = c->Evaluate(Sec(1.5));
    const int k = c->InsertKey(Sec(0.5));
    EXPECT_EQ(c->GetKeyCount(), 4);
    EXPECT_NEAR(c->GetKeyValue(k), before, 1e-4);
    EXPECT_NEAR(c->Evaluate(Sec(1.5)), late, 1e-4);
    EXPECT_EQ(c->GetKeyRightTangentVelocity(-1), 0);
    EXPECT_EQ(c->FindKey(Sec(2)), 3);
    m->Destroy();
}

TEST(CurveNodeFile, DeepNestingIsRefused) {
    const int levels = 2000;
    const std::vector<uint8_t> bytes = WriteFile([&](FbxIOBinaryWriter& w) {
        for (int i = 0; i < levels; i++) {
            w.BeginRecord("Channel");
            w.ValueS("C");
        }
        for (int i = 0; i < levels; i++) w.EndRecord(true);
    });
    FbxIO io;
    FbxStatus status;
    ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size(), &status));
    KFCurveNode* root = io.ReadRootChannel(false, false, &status);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(status.Error());
    int depth = 0;
    for (KFCurveNode* n = root; n; n = n->Get(0)) depth++;
    EXPECT_LE(depth, 257);
    EXPECT_GT(depth, 200);
    root->Destroy();
}

TEST(NodeTransforms, DestinationPivotSetAndRestoredSource) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    node->LclRotation.Set(FbxDouble3(0, 0, 90));
    node->LclTranslation.Set(FbxDouble3(1, 0, 0));
    // The source set has no offsets; the destination one moves the node
    // by (0, 5, 0) and turns it first by 90 degrees about Z.
    node->SetRotationOffset(FbxNode::eDestinationPivot, FbxVector4(0, 5, 0));
    node->SetPreRotation(FbxNode::eDestinationPivot, FbxVector4(0, 0, 90));
    node->SetRotationActive(true);  // pre- and post-rotations apply
    FbxAnimEvaluator* e = scene->GetAnimationEvaluator();
    const FbxAMatrix src = e->GetNodeGlobalTransform(node, Sec(0), FbxNode::eSourcePivot, false, true);
    EXPECT_NEAR(src.GetT()[0], 1, 1e-9);
    EXPECT_NEAR(src.GetT()[1], 0, 1e-9);
    EXPECT_NEAR(src.GetR()[2], 90, 1e-6);
    const FbxAMatrix dst = e->GetNodeGlobalTransform(node, Sec(0), FbxNode::eDestinationPivot, false, true);
    EXPECT_NEAR(dst.GetT()[0], 1, 1e-9);
    EXPECT_NEAR(dst.GetT()[1], 5, 1e-9);
    EXPECT_NEAR(std::fabs(dst.GetR()[2]), 180, 1e-6);
    // The record holds the source set again.
    EXPECT_NEAR(node->GetTransform().GetRotationOffset()[1], 0, 1e-12);
    const FbxAMatrix again = e->GetNodeGlobalTransform(node, Sec(0), FbxNode::eSourcePivot, false, true);
    EXPECT_NEAR(again.GetT()[1], 0, 1e-9);
    m->Destroy();
}

TEST(NodeTransforms, RotationLimitsFollowTheSourceSetsLimitOnlyChoice) {
    // Only the destination set keeps its rotation space for limits; with
    // the source set's choice (off) a limit clamps the angles themselves,
    // whichever set is evaluated.
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    node->LclRotation.Set(FbxDouble3(30, 0, 0));
    node->SetPreRotation(FbxNode::eDestinationPivot, FbxVector4(90, 0, 0));
    node->SetUseRotationSpaceForLimitOnly(FbxNode::eDestinationPivot, true);
    node->SetRotationActive(true);
    node->RotationMax.Set(FbxDouble3(10, 0, 0));
    node->RotationMaxX.Set(true);
    node->UpdatePivotsAndLimitsFromProperties();
    node->GetRotationLimits().SetActive(true);
    FbxAnimEvaluator* e = scene->GetAnimationEvaluator();
    for (FbxNode::EPivotSet set : {FbxNode::eSourcePivot, FbxNode::eDestinationPivot}) {
        const FbxVector4 r = e->GetNodeLocalRotation(node, Sec(0), set, false, true);
        EXPECT_NEAR(r[0], 10, 1e-6) << set;
        EXPECT_NEAR(r[1], 0, 1e-6) << set;
        EXPECT_NEAR(r[2], 0, 1e-6) << set;
    }
    m->Destroy();
}

TEST(CurveNodeMatrixConverter, RotationOrderReachesLayersAndChildren) {
    KFCurveNode* r = Rotation(KFCL_EULER_XYZ);
    KFCurveNode* layer = r->AddLayer(1);
    KFCurveNode* grandchild = KFCurveNode::CreateByType("Deep", T("Number"));
    r->Get(0)->Add(grandchild);
    FbxAnimCurveFilterMatrixConverter::PushRotationOrder(r, 4);
    EXPECT_EQ(r->GetRotationOrder(), 4);
    EXPECT_EQ(layer->GetRotationOrder(), 4);
    EXPECT_EQ(r->Get(2)->GetRotationOrder(), 4);
    EXPECT_EQ(grandchild->GetRotationOrder(), 0);  // not visited
    FbxAnimCurveFilterMatrixConverter::PushRotationOrder(nullptr, 4);
    r->Destroy();
}

TEST(AnimCurveNodeChannels, ConnectingInFrontAndDisconnecting) {
    Take_Scene t;
    FbxAnimCurveNode* cn = t.base->CreateCurveNode(t.node->LclTranslation);
    ASSERT_NE(cn, nullptr);
    FbxAnimCurve* first = FbxAnimCurve::Create(t.scene, "first");
    FbxAnimCurve* second = FbxAnimCurve::Create(t.scene, "second");
    EXPECT_TRUE(cn->ConnectToChannel(first, 0u));
    first->KeyAdd(Sec(0));
    first->KeySetValue(0, 1);
    second->KeyAdd(Sec(0));
    second->KeySetValue(0, 2);
    // In front: the new curve is the one evaluation uses, the other stays.
    EXPECT_TRUE(cn->ConnectToChannel(second, 0u, true));
    EXPECT_EQ(cn->GetCurveCount(0), 2);
    EXPECT_EQ(cn->GetCurve(0, 0), second);
    EXPECT_EQ(cn->GetCurve(0, 1), first);
    double v[3] = {0, 0, 0};
    ASSERT_TRUE(cn->Evaluate(v, 3, Sec(0)));
    EXPECT_EQ(v[0], 2);
    EXPECT_FALSE(cn->Evaluate(v, 2, Sec(0)));

    struct Case {
        FbxAnimCurve* curve;
        unsigned channel;
        bool result;
    } cases[] = {{first, 3, false}, {nullptr, 0, false}, {first, 1, false}, {first, 0, true}, {first, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(cn->DisconnectFromChannel(c.curve, c.channel), c.result) << c.channel;
    EXPECT_EQ(cn->GetCurveCount(0), 1);
    EXPECT_EQ(cn->GetCurve(0, 0), second);

    // Every curve of every layer of the stack, in order.
    FbxAnimCurveNode* rn = t.base->CreateCurveNode(t.node->LclRotation);
    FbxAnimCurve* rz = FbxAnimCurve::Create(t.scene, "rz");
    rn->ConnectToChannel(rz, 2u);
    FbxArray<FbxAnimCurve*> all;
    all.Add(first);
    FbxGetAllAnimCurves(t.stack, all);
    ASSERT_EQ(all.GetCount(), 2);
    EXPECT_EQ(all[0], second);
    EXPECT_EQ(all[1], rz);
    FbxGetAllAnimCurves((FbxAnimStack*)nullptr, all);
    EXPECT_EQ(all.GetCount(), 2);
}

TEST(AnimStackReset, TakesTheTakesDescriptionAndSpansOrEmpties) {
    Take_Scene t;
    FbxTakeInfo take;
    take.mDescription = "walk cycle";
    take.mLocalTimeSpan.Set(Sec(1), Sec(4));
    take.mReferenceTimeSpan.Set(Sec(0), Sec(5));
    t.stack->Reset(&take);
    EXPECT_EQ(t.stack->Description.Get(), "walk cycle");
    EXPECT_EQ(t.stack->GetLocalTimeSpan().GetStart(), Sec(1));
    EXPECT_EQ(t.stack->GetLocalTimeSpan().GetStop(), Sec(4));
    EXPECT_EQ(t.stack->GetReferenceTimeSpan().GetStart(), Sec(0));
    EXPECT_EQ(t.stack->GetReferenceTimeSpan().GetStop(), Sec(5));
    t.stack->Reset();
    EXPECT_EQ(t.stack->Description.Get(), "");
    EXPECT_EQ(t.stack->LocalStop.Get(), FbxTime(0));
    EXPECT_EQ(t.stack->ReferenceStop.Get(), FbxTime(0));
}

TEST(AnimCurveKeys, TangentWeightsWithAndWithoutSlopeAdjustment) {
    Take_Scene t;
    FbxAnimCurve* c = FbxAnimCurve::Create(t.scene, "c");
    for (int i = 0; i < 2; i++)
        c->SetKeyParameters(i, Sec(i), 0, FbxAnimCurveDef::eInterpolationCubic, FbxAnimCurveDef::eTangentUser, 2, 2);
    ASSERT_EQ(c->GetKeyCount(), 2);
    c->SetKeyRightTangentWeight(0, 0.005f);
    EXPECT_TRUE(c->IsKeyRightTangentWeighted(0));
    EXPECT_EQ(c->GetKeyRightDerivative(0), 2.0f);
    c->SetKeyRightTangentWeight(0, 0.25f);
    c->SetKeyRightTangentWeight(0, 0.005f, true);
    EXPECT_NEAR(c->GetKFCurve()->KeyGetAttr(0)->mData[0], 2 * 0.005 * 9999 / 49, 1e-5);
    c->SetKeyLeftTangentWeight(1, 0.5f);
    EXPECT_TRUE(c->IsKeyLeftTangentWeighted(1));
    EXPECT_NEAR(c->GetKeyLeftTangentWeight(1), 0.4999, 1e-4);
}

// A node that is not layered answers for any layer with its own curves.
TEST(CurveNode, ALayerOfANodeWithoutLayersIsTheNodeItself) {
    KFCurveNode* n = Channel("N", {{0, 4}, {1, 8}});
    n->SetFlags(0x20);
    double out[2] = {0, 0};
    ASSERT_FALSE(n->IsLayered());
    EXPECT_EQ(n->EvaluateLayer(out, Sec(0.5), 3) - out, 1);
    EXPECT_NEAR(out[0], n->FCurveGet()->Evaluate(Sec(0.5)), 1e-6);
    n->Destroy();
}
