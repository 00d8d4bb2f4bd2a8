// Take descriptions of documents: kept per animation stack, copied with the
// document, and filled by each FBX reader from the file's take list.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;

namespace {

FbxTakeInfo Take(const char* name, const char* description, int64_t start, int64_t stop) {
    FbxTakeInfo t;
    t.mName = name;
    t.mImportName = name;
    t.mDescription = description;
    t.mLocalTimeSpan = FbxTimeSpan(FbxTime(start), FbxTime(stop));
    t.mReferenceTimeSpan = FbxTimeSpan(FbxTime(start - 10), FbxTime(stop + 10));
    return t;
}

TEST(TakeInfo, CopiesItsLayersDeeply) {
    FbxTakeInfo a = Take("Run", "fast", 0, 100);
    a.mLayerInfoList.Add(new FbxTakeLayerInfo{FbxString("Base"), 3});
    a.mCurrentLayer = 0;
    FbxTakeInfo b(a);
    FbxTakeInfo c;
    c.mLayerInfoList.Add(new FbxTakeLayerInfo{FbxString("old"), 9});
    c = a;
    c = c;  // a self-assignment keeps everything
    for (const FbxTakeInfo* t : {&b, &c}) {
        ASSERT_EQ(t->mLayerInfoList.GetCount(), 1);
        EXPECT_NE(t->mLayerInfoList[0], a.mLayerInfoList[0]);
        EXPECT_EQ(t->mLayerInfoList[0]->mName, FbxString("Base"));
        EXPECT_EQ(t->mLayerInfoList[0]->mId, 3);
        EXPECT_EQ(t->mCurrentLayer, 0);
        EXPECT_EQ(t->mDescription, FbxString("fast"));
        EXPECT_EQ(t->mLocalTimeSpan.GetStop().Get(), 100);
    }
}

TEST(DocumentTakes, CreateAnimStackRefusesATakenName) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxStatus status;
    ASSERT_TRUE(scene->CreateAnimStack("Walk", &status));
    EXPECT_FALSE(status.Error());
    ASSERT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 1);
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    EXPECT_STREQ(stack->GetName(), "Walk");
    ASSERT_EQ(stack->GetLayerCount(), 1);
    EXPECT_STREQ(stack->GetLayer(0)->GetName(), "Layer0");
    EXPECT_FALSE(scene->CreateAnimStack("Walk", &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
    EXPECT_STREQ(status.GetErrorString(), "An AnimStack with this name already exists: Walk");
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 1);

    FbxArray<FbxString*> names;
    names.Add(new FbxString("stale"));
    scene->CreateAnimStack("Run");
    scene->FillAnimStackNameArray(names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(*names[0], FbxString("Walk"));
    EXPECT_EQ(*names[1], FbxString("Run"));
    FbxScene* empty = FbxScene::Create(m.m, "empty");
    empty->FillAnimStackNameArray(names);
    EXPECT_EQ(names.GetCount(), 0);
}

TEST(DocumentTakes, SetTakeInfoNeedsAStackAndReplacesByName) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    EXPECT_FALSE(scene->SetTakeInfo(Take("Walk", "one", 0, 50)));
    EXPECT_EQ(scene->GetTakeInfoCount(), 0);
    EXPECT_EQ(scene->GetTakeInfo("Walk"), nullptr);

    ASSERT_TRUE(scene->CreateAnimStack("Walk"));
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_TRUE(scene->SetTakeInfo(Take("Walk", "one", 0, 50)));
    ASSERT_TRUE(scene->SetTakeInfo(Take("Walk", "two", 20, 80)));
    EXPECT_EQ(scene->GetTakeInfoCount(), 1);
    ASSERT_NE(scene->GetTakeInfo("Walk"), nullptr);
    EXPECT_EQ(scene->GetTakeInfo("Walk")->mDescription, FbxString("two"));
    // The stack follows the stored description.
    EXPECT_EQ(stack->Description.Get(), FbxString("two"));
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStart().Get(), 20);
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), 80);
    EXPECT_EQ(stack->GetReferenceTimeSpan().GetStart().Get(), 10);
    EXPECT_EQ(stack->GetReferenceTimeSpan().GetStop().Get(), 90);

    // A copy appends to what the target holds; clearing a scene forgets them.
    FbxScene* other = FbxScene::Create(m.m, "other");
    other->CreateAnimStack("Run");
    other->CreateAnimStack("Jump");
    other->SetTakeInfo(Take("Run", "r", 0, 1));
    other->SetTakeInfo(Take("Jump", "j", 0, 1));
    scene->Copy(*other);
    EXPECT_EQ(scene->GetTakeInfoCount(), 3);
    ASSERT_NE(scene->GetTakeInfo("Jump"), nullptr);
    EXPECT_NE(scene->GetTakeInfo("Jump"), other->GetTakeInfo("Jump"));
    scene->Clear();
    EXPECT_EQ(scene->GetTakeInfoCount(), 0);
}

using fbx_layouts_test::Layout;

class TakeInfoRead : public testing::TestWithParam<Layout> {};

TEST_P(TakeInfoRead, EachTakeOfTheFileGetsItsDescription) {
    const Layout& l = GetParam();
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    for (const char* name : {"Walk", "Run"}) {
        ASSERT_TRUE(scene->CreateAnimStack(name));
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(scene->GetSrcObjectCount<FbxAnimStack>() - 1);
        stack->Description.Set(FbxString(name) + " cycle");
        const int64_t second = FbxTime::kTicksPerSecond;
        stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(second), FbxTime(3 * second)));
        stack->SetReferenceTimeSpan(FbxTimeSpan(FbxTime(0), FbxTime(4 * second)));
    }
    FbxNode* node = FbxNode::Create(scene, "box");
    scene->GetRootNode()->AddChild(node);

    const std::string path = testing::TempDir() + "/takes_" + l.name + ".fbx";
    std::string error = fbx_layouts_test::Write(m.m, scene, l, path);
    ASSERT_EQ(error, "");

    // The reader lists the takes before it reads, and reads in full after.
    {
        FbxStatus status;
        fbx_file_test::ProbedFbxReader reader(m.m, status);
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
        FbxArray<FbxTakeInfo*>* takes = reader.GetTakeInfo();
        ASSERT_NE(takes, nullptr);
        ASSERT_EQ(takes->GetCount(), 2);
        EXPECT_EQ((*takes)[0]->mName, FbxString("Walk"));
        EXPECT_EQ((*takes)[1]->mDescription, FbxString("Run cycle"));
        EXPECT_EQ((*takes)[1]->mLocalTimeSpan.GetStop().Get(), 3 * FbxTime::kTicksPerSecond);
        EXPECT_EQ(reader.GetTakeInfo()->GetCount(), 2);  // asked again, listed once
        FbxScene* read = FbxScene::Create(m.m, "read");
        ASSERT_TRUE(reader.GetReadOptions(true) && reader.Read(read)) << status.GetErrorString();
        EXPECT_EQ(read->GetSrcObjectCount<FbxAnimStack>(), 2);
        EXPECT_NE(read->FindNodeByName("box"), nullptr);
    }
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->GetTakeInfoCount(), 2);
    for (const char* name : {"Walk", "Run"}) {
        const FbxTakeInfo* take = back->GetTakeInfo(name);
        ASSERT_NE(take, nullptr) << name;
        EXPECT_EQ(take->mImportName, FbxString(name));
        EXPECT_EQ(take->mDescription, FbxString(name) + " cycle");
        EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), FbxTime::kTicksPerSecond) << name;
        EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 3 * FbxTime::kTicksPerSecond) << name;
        EXPECT_EQ(take->mReferenceTimeSpan.GetStop().Get(), 4 * FbxTime::kTicksPerSecond) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TakeInfoRead, testing::ValuesIn(fbx_layouts_test::kLayouts),
                         fbx_layouts_test::LayoutName);

}  // namespace
