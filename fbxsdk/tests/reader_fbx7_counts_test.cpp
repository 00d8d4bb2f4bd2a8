#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

// A light of a class of its own, counted with the lights.
class SpotOfOurOwn : public FbxLight {
    FBXSDK_OBJECT_DECLARE(SpotOfOurOwn, FbxLight)
};
FBXSDK_OBJECT_IMPLEMENT(SpotOfOurOwn)

namespace {

using fbx_file_test::Manager;

}  // namespace

// Each typed count answers the sources of its class, those of derived
// classes included, and no others.
TEST(ObjectCounts, TypedCountsIncludeDerivedClasses) {
    Manager m;
    m.m->RegisterFbxClass<SpotOfOurOwn>("SpotOfOurOwn");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxLight::Create(scene, "a");
    FbxLight::Create(scene, "b");
    SpotOfOurOwn::Create(scene, "c");
    FbxAnimCurveNode::Create(scene, "n");
    for (int i = 0; i < 2; i++) FbxAnimCurve::Create(scene, "");
    FbxAudio::Create(scene, "");
    FbxBlendShape::Create(scene, "");
    FbxCache::Create(scene, "");
    FbxLine::Create(scene, "");
    FbxMarker::Create(scene, "");
    FbxProceduralTexture::Create(scene, "");
    FbxConstraintParent::Create(scene, "");
    FbxCachedEffect::Create(scene, "");
    struct Case {
        const char* name;
        int (FbxObject::*count)() const;
        int expected;
    };
    const Case cases[] = {
        {"lights", &FbxObject::GetLightCount, 3},
        {"curves", &FbxObject::GetAnimCurveCount, 2},
        {"curve nodes", &FbxObject::GetAnimCurveNodeCount, 1},
        {"audio", &FbxObject::GetAudioCount, 1},
        {"blend shapes", &FbxObject::GetBlendShapeCount, 1},
        {"caches", &FbxObject::GetCacheCount, 1},
        {"cached effects", &FbxObject::GetCachedEffectCount, 1},
        {"constraints", &FbxObject::GetConstraintCount, 1},
        {"lines", &FbxObject::GetLineCount, 1},
        {"markers", &FbxObject::GetMarkerCount, 1},
        {"procedural textures", &FbxObject::GetProceduralTextureCount, 1},
    };
    for (const Case& c : cases) EXPECT_EQ((scene->*c.count)(), c.expected) << c.name;
    // Asked of an object with no sources.
    EXPECT_EQ(FbxLight::Create(scene, "d")->GetLightCount(), 0);
}

TEST(ObjectCounts, OnlyNodesAreNodes) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    FbxLight* light = FbxLight::Create(scene, "l");
    node->SetNodeAttribute(light);
    EXPECT_TRUE(node->IsNode());
    EXPECT_TRUE(scene->GetRootNode()->IsNode());
    EXPECT_FALSE(light->IsNode());
    EXPECT_FALSE(scene->IsNode());
}

// Reserving keeps the count; the room reserved reads zero once the count
// is raised; a reserve within the capacity changes nothing; a negative one
// is refused.
TEST(ObjectCounts, ReserveZeroedKeepsTheCountAndZeroesTheRoom) {
    FbxArray<int> a;
    a.Add(7);
    a.Add(8);
    ASSERT_TRUE(a.ReserveZeroed(10));
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_GE(a.GetCapacity(), 10);
    const int* block = a.GetArray();
    EXPECT_TRUE(a.ReserveZeroed(a.GetCapacity()));
    EXPECT_EQ(a.GetArray(), block);
    EXPECT_EQ(a.GetCount(), 2);
    a.Resize(10);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[1], 8);
    for (int i = 2; i < 10; i++) EXPECT_EQ(a[i], 0) << i;
    EXPECT_FALSE(a.ReserveZeroed(-1));
    EXPECT_EQ(a.GetCount(), 10);
}

TEST(ObjectCounts, KeyedObjectsSortByAscendingKey) {
    std::vector<FbxKeyedObject> records = {{nullptr, 3}, {nullptr, -1}, {nullptr, 2}, {nullptr, 2}};
    EXPECT_EQ(CompareKeyedObjects(records[0], records[1]), 1);
    EXPECT_EQ(CompareKeyedObjects(records[1], records[0]), -1);
    EXPECT_EQ(CompareKeyedObjects(records[2], records[3]), 0);
    std::sort(records.begin(), records.end(),
              [](const FbxKeyedObject& a, const FbxKeyedObject& b) { return CompareKeyedObjects(a, b) < 0; });
    std::vector<int> keys;
    for (const FbxKeyedObject& r : records) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<int>{-1, 2, 2, 3}));
}

// An extracted file takes its entry's place in a property's file list.
TEST(ObjectCounts, ReplaceFileReferenceSwapsOneEntry) {
    const struct {
        const char* value;
        int index;
        const char* expected;
    } cases[] = {
        {"a.png|b.png", 1, "a.png|new.png"},
        {"a.png|b.png", 0, "new.png|b.png"},
        {"a.png", 0, "new.png"},
        {"", 0, "new.png"},
        {"a.png||c.png", 1, "a.png|new.png|c.png"},
        {"a.png|b.png", 2, "a.png|b.png"},
        {"a.png|b.png", -1, "a.png|b.png"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ReplaceFileReference(FbxString(c.value), c.index, FbxString("new.png")).Buffer(), c.expected)
            << c.value << " " << c.index;
}
