// The time-shift-and-scale key filter: key times move by the shift, then
// scale; a filter that would change nothing, or a curve without keys, is
// refused with a message and the curve kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxtimeshiftfilter.h"

using namespace fbxsdk;

namespace {
constexpr int64_t kSecond = 141120000;
}  // namespace

TEST(TimeShiftAndScaleFilter, MovesEveryKeyByTheShiftThenTheScale) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "s");
    struct Case {
        int64_t shift;
        double scale;
        std::vector<int64_t> keys, expected;  // empty expected: refused
        const char* message;
    };
    const Case cases[] = {
        {0, 1.0, {0, kSecond}, {}, "No key were changed by filter"},
        {0, -2.0, {0, kSecond}, {}, "No key were changed by filter"},
        {0, 0.0, {kSecond}, {}, "No key were changed by filter"},
        {kSecond, 1.0, {}, {}, "No key to be filtered"},
        {kSecond, 1.0, {0, kSecond, 3 * kSecond}, {kSecond, 2 * kSecond, 4 * kSecond}, ""},
        {0, 2.0, {0, kSecond}, {0, 2 * kSecond}, ""},
        {kSecond, 0.5, {kSecond}, {kSecond}, ""},
        {kSecond, -3.0, {5}, {kSecond + 5}, ""},
        // Seconds scaled back to ticks round half away from zero.
        {-kSecond, 1.0 / 3.0, {kSecond + 2, 2 * kSecond}, {1, kSecond / 3}, ""},
    };
    FbxAnimCurveFilterTimeShiftAndScale filter;
    EXPECT_STREQ(filter.GetName(), "TimeShiftAndScaleFilter");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shift << " " << c.scale);
        FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "");
        for (int64_t t : c.keys) curve->KeySet(curve->KeyAdd(FbxTime(t)), FbxTime(t), 1.0f);
        filter.Reset();
        filter.SetShift(FbxTime(c.shift));
        filter.SetScale(c.scale);
        FbxStatus status;
        const bool moved = filter.Apply(curve, &status);
        EXPECT_EQ(moved, !c.expected.empty());
        EXPECT_STREQ(status.GetErrorString(), c.message);
        EXPECT_EQ(status.GetCode(), c.expected.empty() ? FbxStatus::eFailure : FbxStatus::eSuccess);
        const std::vector<int64_t>& want = c.expected.empty() ? c.keys : c.expected;
        ASSERT_EQ(curve->KeyGetCount(), (int)want.size());
        for (int i = 0; i < curve->KeyGetCount(); i++) EXPECT_EQ(curve->KeyGetTime(i).Get(), want[i]) << i;
    }
    filter.Reset();
    EXPECT_EQ(filter.GetShift().Get(), 0);
    EXPECT_EQ(filter.GetScale(), 1.0);
    manager->Destroy();
}

// The collecting forms reach every curve of a stack's layers.
TEST(TimeShiftAndScaleFilter, AppliesToTheCurvesOfAStack) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->Add(layer);
    FbxAnimCurveNode* curves = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(curves, nullptr);
    FbxAnimCurve* x = curves->CreateCurve(curves->GetName(), 0U);
    ASSERT_NE(x, nullptr);
    x->KeySet(x->KeyAdd(FbxTime(kSecond)), FbxTime(kSecond), 2.0f);
    FbxAnimCurveFilterTimeShiftAndScale filter;
    filter.SetShift(FbxTime(kSecond));
    EXPECT_TRUE(filter.ApplyToAnimStack(stack));
    EXPECT_EQ(x->KeyGetTime(0).Get(), 2 * kSecond);
    manager->Destroy();
}

namespace {

// A file of the layout (6: FBX 6 ASCII, 5: FBX 5) with one take "Walk" whose
// node has translation keys at 1 s and 3 s.
std::string WriteWalk(FbxManager* m, int layout) {
    FbxScene* scene = FbxScene::Create(m, "out");
    FbxNode* node = FbxNode::Create(scene, "Walker");
    scene->GetRootNode()->AddChild(node);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Walk");
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(kSecond), FbxTime(3 * kSecond)));
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->Add(layer);
    FbxAnimCurveNode* curves = node->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* x = curves->CreateCurve(curves->GetName(), 0U);
    for (int s : {1, 3}) x->KeySet(x->KeyAdd(FbxTime(s * kSecond)), FbxTime(s * kSecond), (float)s);
    const std::string path = testing::TempDir() + "/walk" + std::to_string(layout) + ".fbx";
    FbxStatus status;
    std::unique_ptr<FbxWriter> writer;
    if (layout == 6) writer.reset(new FbxWriterFbx6(*m, nullptr, FbxWriterFbx7::eASCII, 0, status));
    if (layout == 5) writer.reset(new FbxWriterFbx5(*m, nullptr, 0, status, 0));
    EXPECT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
        << status.GetErrorString();
    scene->Destroy();
    return path;
}

// The first key time of the walker's X translation in the scene's only
// stack, in seconds; -1 without one.
double FirstKey(FbxScene* scene) {
    FbxNode* node = scene->FindNodeByName("Walker");
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    if (!node || !stack) return -1;
    FbxArray<FbxAnimCurve*> curves;
    FbxGetAllAnimCurves(node, stack, curves);
    for (FbxAnimCurve* c : curves)
        if (c->KeyGetCount() > 0) return (double)c->KeyGetTime(0).Get() / kSecond;
    return -1;
}

}  // namespace

TEST(TakeImportOffset, ReadersShiftATakeByTheOffsetTheCallerGave) {
    struct Case {
        int layout;
        FbxTakeInfo::EImportOffsetType type;
        int offset_s;
        bool select;
        double first_key, span_start;
    };
    const Case cases[] = {
        {6, FbxTakeInfo::eRelative, 2, true, 3, 3},    // moved by the offset
        {6, FbxTakeInfo::eAbsolute, 2, true, 2, 2},    // starts at the offset
        {6, FbxTakeInfo::eAbsolute, 1, true, 1, 1},    // already starts there
        {6, FbxTakeInfo::eRelative, 0, true, 1, 1},    // no offset
        {6, FbxTakeInfo::eRelative, 2, false, -1, 0},  // not imported
        {5, FbxTakeInfo::eRelative, 2, true, 3, 3},   {5, FbxTakeInfo::eAbsolute, 5, true, 5, 5},
        {5, FbxTakeInfo::eRelative, 2, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FBX " << c.layout << " type " << c.type << " offset " << c.offset_s
                                        << (c.select ? "" : " deselected"));
        std::unique_ptr<FbxManager, void (*)(FbxManager*)> owner(FbxManager::Create(),
                                                                 [](FbxManager* x) { x->Destroy(); });
        FbxManager* m = owner.get();
        const std::string path = WriteWalk(m, c.layout);
        FbxIOPluginRegistry* registry = m->GetIOPluginRegistry();
        FbxRegisterFbx7Reader(*registry);
        int id = -1;
        ASSERT_TRUE(registry->FindReaderIDByExtension(path.c_str(), id));
        // The reader an importer of the file gets (its generation's).
        FbxImporter* importer = FbxImporter::Create(m, "");
        const FbxImporter::ScopedFileName file(importer, path.c_str());
        std::unique_ptr<FbxReader> reader(registry->CreateReader(*m, importer, id));
        ASSERT_NE(reader, nullptr) << importer->GetStatus().GetErrorString();
        ASSERT_TRUE(reader->FileOpen(path.c_str()));
        ASSERT_TRUE(reader->GetReadOptions(true));
        FbxArray<FbxTakeInfo*>* takes = reader->GetTakeInfo();
        ASSERT_NE(takes, nullptr);
        FbxTakeInfo* walk = const_cast<FbxTakeInfo*>(FbxFindTakeInfo(takes, "Walk"));
        ASSERT_NE(walk, nullptr);
        walk->mImportOffsetType = c.type;
        walk->mImportOffset = FbxTime(c.offset_s * kSecond);
        walk->mSelect = c.select;
        FbxScene* scene = FbxScene::Create(m, "in");
        ASSERT_TRUE(reader->Read(scene)) << reader->GetStatus().GetErrorString();
        reader->FileClose();
        EXPECT_DOUBLE_EQ(FirstKey(scene), c.first_key);
        FbxTakeInfo* recorded = scene->GetTakeInfo(FbxString("Walk"));
        if (c.select) {
            ASSERT_NE(recorded, nullptr);
            FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
            EXPECT_DOUBLE_EQ((double)stack->GetLocalTimeSpan().GetStart().Get() / kSecond, c.span_start);
            EXPECT_DOUBLE_EQ((double)recorded->mLocalTimeSpan.GetStart().Get() / kSecond, c.span_start);
            EXPECT_EQ(recorded->mImportOffset.Get(), c.offset_s * kSecond);
            EXPECT_EQ(recorded->mImportOffsetType, c.type);
        } else {
            EXPECT_EQ(recorded, nullptr);
            EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 0);
        }
    }
}
