// Key stores keep their keys 42 to a 1,024-byte block taken from the
// process-wide block pool, which caches one zero-filled block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

bool AllZero(const void* p, int size) {
    std::vector<char> zero((size_t)size, 0);
    return std::memcmp(p, zero.data(), (size_t)size) == 0;
}

// A pool of its own shows the cache without the process's other curves.
TEST(KFCurveBlocks, ThePoolCachesOneZeroFilledBlock) {
    KFCurveBlockPool pool(1024, 1);
    EXPECT_EQ(pool.GetCachedCount(), 1);
    void* first = pool.Allocate();  // the cached block
    EXPECT_EQ(pool.GetCachedCount(), 0);
    EXPECT_TRUE(AllZero(first, 1024));
    void* second = pool.Allocate();  // a new one
    EXPECT_NE(second, first);
    EXPECT_EQ(pool.GetInUseCount(), 2);
    std::memset(first, 0x5a, 1024);
    pool.Free(first);  // cached, zero-filled
    EXPECT_EQ(pool.GetCachedCount(), 1);
    pool.Free(second);  // released: the cache is full
    EXPECT_EQ(pool.GetCachedCount(), 1);
    EXPECT_EQ(pool.GetInUseCount(), 0);
    void* again = pool.Allocate();
    EXPECT_EQ(again, first);
    EXPECT_TRUE(AllZero(again, 1024));
    pool.Free(again);
}

TEST(KFCurveBlocks, TableSizesAndOtherSizesFromTheHeap) {
    const struct {
        int keys, bytes;
    } cases[] = {{1, 256}, {1344, 256}, {1345, 512}, {2688, 512}, {2689, 768}, {0, 0}, {-1, 0}, {2147482305, 0}};
    for (const auto& c : cases) EXPECT_EQ(KFCurveBlockTableSize(c.keys), c.bytes) << c.keys;
    KFCurveAllocatorInit();
    KFCurveBlockPool* pool = KFCurveGetBlockPool();
    ASSERT_NE(pool, nullptr);
    const int in_use = pool->GetInUseCount();
    void* small = KFCurveBlockAlloc(256);
    EXPECT_EQ(pool->GetInUseCount(), in_use);
    EXPECT_TRUE(AllZero(small, 256));
    KFCurveBlockFree(small, 256);
    void* block = KFCurveBlockAlloc(1024);
    EXPECT_EQ(pool->GetInUseCount(), in_use + 1);
    KFCurveBlockFree(block, 1024);
    EXPECT_EQ(pool->GetInUseCount(), in_use);
    KFCurveAllocatorRelease();
}

TEST(KFCurveBlocks, CurvesGrowAndShrinkByBlocks) {
    KFCurve c;
    EXPECT_EQ(c.GetBlockCount(), 0);
    for (int i = 0; i < 42; i++) c.KeyAppendFast(Sec(i), (float)i);
    EXPECT_EQ(c.GetBlockCount(), 1);
    EXPECT_EQ(c.KeyGetCapacity(), 1344);
    c.KeyAppendFast(Sec(42), 42);
    EXPECT_EQ(c.GetBlockCount(), 2);
    // Inserting at the front moves every key up by one across the blocks.
    KFCurveKeyDesc d;
    d.Set(Sec(-1), -1, KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO, 0, 0, 0, 1.0f / 3, 1.0f / 3, 0, 0);
    EXPECT_EQ(c.KeyAdd(Sec(-1), d), 0);
    ASSERT_EQ(c.KeyGetCount(), 44);
    for (int i = 0; i < 44; i++) {
        EXPECT_EQ(c.KeyGetValue(i), (float)(i - 1)) << i;
        EXPECT_EQ(c.KeyGetTime(i), Sec(i - 1)) << i;
    }
    // Past the blocks the empty key answers.
    EXPECT_EQ(c.KeyGetTime(500), FbxTime(0));
    EXPECT_EQ(c.KeyGetSlot(500).mAttr, nullptr);
    c.KeyClear();
    EXPECT_EQ(c.GetBlockCount(), 0);
    EXPECT_EQ(c.KeyGetCapacity(), 0);

    KFCurve big;
    for (int i = 0; i < 1345; i++) big.KeyAppendFast(Sec(i), (float)i);
    EXPECT_EQ(big.KeyGetCapacity(), 2688);  // a 512-byte table
    EXPECT_EQ(big.GetBlockCount(), 33);
    // A range spanning whole blocks gives them back; the rest close up.
    // Keys 10 .. 100 cover block 1 whole; 0 .. 41 is block 0 exactly (no
    // block strictly inside); 500 .. 1000 covers blocks 12 to 22.
    const struct { int first, last, blocks_freed; } ranges[] = {{10, 100, 1}, {0, 41, 0}, {500, 1000, 11}};
    for (const auto& r : ranges) {
        const int blocks = big.GetBlockCount();
        SCOPED_TRACE(testing::Message() << r.first << ".." << r.last);
        std::vector<float> expected;
        for (int i = 0; i < big.KeyGetCount(); i++)
            if (i < r.first || i > r.last) expected.push_back(big.KeyGetValue(i));
        ASSERT_TRUE(big.KeyRemove(r.first, r.last));
        ASSERT_EQ(big.KeyGetCount(), (int)expected.size());
        for (int i = 0; i < big.KeyGetCount(); i++) ASSERT_EQ(big.KeyGetValue(i), expected[(size_t)i]) << i;
        EXPECT_EQ(big.GetBlockCount(), blocks - r.blocks_freed);
        EXPECT_EQ(big.KeyGetSlot(big.KeyGetCount()).mAttr, nullptr);  // the slots after are empty
    }
    // A copy shares the attributes and has its own blocks.
    KFCurve copy;
    copy.CopyFrom(big);
    ASSERT_EQ(copy.KeyGetCount(), big.KeyGetCount());
    EXPECT_EQ(copy.KeyGetSlot(300).mAttr, big.KeyGetSlot(300).mAttr);
    EXPECT_EQ(copy.KeyGetValue(300), big.KeyGetValue(300));
    copy.KeySetValue(300, -5);
    EXPECT_NE(big.KeyGetValue(300), -5.0f);
}

// Curves that outlive every manager keep working on the pools' leftovers.
TEST(KFCurveBlocks, CurvesOutliveTheManager) {
    FbxManager* m = FbxManager::Create();
    ASSERT_NE(KFCurveGetBlockPool(), nullptr);
    KFCurve* c = KFCurveCreate();
    for (int i = 0; i < 50; i++) c->KeyAppendFast(Sec(i), (float)i);
    m->Destroy();
    c->KeyAppendFast(Sec(50), 50);
    EXPECT_EQ(c->KeyGetCount(), 51);
    EXPECT_EQ(c->KeyGetValue(45), 45.0f);
    EXPECT_TRUE(c->KeyRemove(0, 44));
    EXPECT_EQ(c->KeyGetValue(0), 45.0f);
    c->Destroy();
}

}  // namespace
