// The reader and writer registry, and the general matrix.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {
// A plug-in handling "abc" and "def"; its create function records what it
// was asked for.
int g_sub_id = -2, g_plugin_id = -2;
FbxReader* CreateAbc(FbxManager&, FbxImporter*, int sub_id, int plugin_id) {
    g_sub_id = sub_id;
    g_plugin_id = plugin_id;
    return nullptr;
}
void* InfoAbc(int request, int index) {
    static const char* extensions[] = {"abc", "def", nullptr};
    static const char* descriptions[] = {"Abc (*.abc)", "Def (*.def)", nullptr};
    static const char* versions[] = {"1.0", nullptr};
    static uint8_t header = 1;
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return descriptions;
    case FbxIOPluginRegistry::eInfoVersions: return versions;
    case FbxIOPluginRegistry::eInfoHeaderFlag: return index == 1 ? &header : nullptr;
    default: return nullptr;
    }
}
void* InfoOne(int request, int) {
    static const char* one[] = {"fbx", nullptr};
    static const char* description[] = {"FBX (*.fbx)", nullptr};
    return request == 0 ? (void*)one : request == 1 ? (void*)description : nullptr;
}
int g_filled = 0;
void Fill(FbxIOSettings*) { g_filled++; }
}  // namespace

TEST(IOPluginRegistry, RegistersFindsAndCreates) {
    FbxManager* manager = FbxManager::Create();
    FbxIOPluginRegistry r{FbxIOPluginRegistry::Empty{}};
    EXPECT_EQ(r.GetNativeReaderFormat(), -1);
    int first = 0, count = 0;
    for (int i = 0; i < 5; i++) r.RegisterReader(nullptr, InfoOne, first, count);
    EXPECT_EQ(r.GetReaderFormatCount(), 5);
    r.RegisterReader(CreateAbc, InfoAbc, first, count, Fill);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(r.GetReaderFormatDescription(6), "Def (*.def)");
    EXPECT_TRUE(r.ReaderHasHeaderFlag(6));
    EXPECT_FALSE(r.ReaderHasHeaderFlag(5));
    EXPECT_FALSE(r.ReaderHasHeaderFlag(99));
    // The importer is only passed on to the create function.
    EXPECT_EQ(r.CreateReader(*manager, nullptr, 6), nullptr);
    EXPECT_EQ(g_sub_id, 1);
    EXPECT_EQ(g_plugin_id, 6);
    EXPECT_EQ(r.CreateReader(*manager, nullptr, -1), nullptr);
    EXPECT_EQ(r.CreateReader(*manager, nullptr, 7), nullptr);
    g_sub_id = -2;
    EXPECT_EQ(r.CreateReader(*manager, nullptr, 0), nullptr);  // no create function
    EXPECT_EQ(g_sub_id, -2);

    int id = 42;
    EXPECT_TRUE(r.FindReaderIDByExtension("Scene.FBX", id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(r.FindReaderIDByExtension("dir.v2/shot.DeF", id));
    EXPECT_EQ(id, 6);
    id = 42;
    EXPECT_FALSE(r.FindReaderIDByExtension("README", id));
    EXPECT_EQ(id, 42);
    EXPECT_FALSE(r.FindReaderIDByExtension(nullptr, id));
    EXPECT_FALSE(r.FindReaderIDByExtension("x.obj", id));
    EXPECT_EQ(id, -1);

    // Overriding replaces an entry in place.
    r.RegisterReader(CreateAbc, InfoOne, first, count, nullptr, true);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(r.GetReaderFormatCount(), 7);
    r.CreateReader(*manager, nullptr, 0);
    EXPECT_EQ(g_sub_id, -7);  // the base of the call stays the list size it saw
    g_filled = 0;
    r.FillReaderIOSettings(nullptr);
    EXPECT_EQ(g_filled, 2);

    // Writers carry their version lists and the built-in flag.
    r.SetBuiltIn(true);
    r.RegisterWriter(nullptr, InfoAbc, first, count);
    r.SetBuiltIn(false);
    r.RegisterWriter(nullptr, InfoOne, first, count);
    EXPECT_TRUE(r.WriterIsBuiltIn(0));
    EXPECT_FALSE(r.WriterIsBuiltIn(2));
    ASSERT_NE(r.GetWritableVersions(1), nullptr);
    EXPECT_STREQ(r.GetWritableVersions(1)[0], "1.0");
    EXPECT_EQ(r.FindWriterByExtension("FBX"), 2);
    manager->Destroy();
}

TEST(GeneralMatrix, ProductsAndOrders) {
    FbxMatrix a, b, id;
    a.SetIdentity();
    a.SetRow(3, FbxVector4(1, 2, 3, 1));
    b.SetIdentity();
    b.Set(0, 0, 2);
    b.Set(1, 1, 2);
    b.Set(2, 2, 2);
    id.SetIdentity();
    EXPECT_TRUE(id * b == b);
    EXPECT_TRUE(a * id == a);
    const FbxMatrix ab = a * b, ba = b * a;
    EXPECT_TRUE(ab == FbxMatrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1));
    EXPECT_TRUE(ba == FbxMatrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1));
    FbxMatrix c = a;
    c *= b;
    EXPECT_TRUE(c == ab);
    // From translation, rotation and scaling: the affine matrix's elements.
    const FbxMatrix trs(FbxVector4(1, 2, 3), FbxVector4(10, 20, 30), FbxVector4(2, 2, 2));
    const FbxAMatrix affine(FbxVector4(1, 2, 3), FbxVector4(10, 20, 30), FbxVector4(2, 2, 2));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) EXPECT_DOUBLE_EQ(trs.Get(y, x), affine.Get(y, x));
    EXPECT_EQ(FbxMatrix().Get(3, 3), 0.0);
    EXPECT_EQ(FbxRotationOrderParity(3), 1);
    EXPECT_EQ(FbxRotationOrderParity(4), 0);
    for (int o = 0; o < 6; o++) EXPECT_EQ(FbxRotationOrderRepeated(o), 0);
}

TEST(BlockPool, RecyclesLastInFirstOut) {
    for (bool safe : {false, true}) {
        FbxBlockPool pool(24, 3, true, safe);
        EXPECT_EQ(pool.GetFreeCount(), 3) << safe;
        void* a = pool.Allocate();
        void* b = pool.Allocate();
        void* c = pool.Allocate();
        EXPECT_EQ(pool.GetFreeCount(), 0);
        void* d = pool.Allocate();  // a new block
        ASSERT_NE(d, nullptr);
        pool.Release(a);
        pool.Release(b);
        EXPECT_EQ(pool.Allocate(), b);
        EXPECT_EQ(pool.Allocate(), a);
        for (void* p : {a, b, c, d}) pool.Release(p);
        EXPECT_EQ(pool.GetFreeCount(), 4);
    }
    FbxBlockPool none(16, 0, false);
    EXPECT_EQ(none.Allocate(), nullptr);
    // The key store's attributes come from such a pool.
    const int before = KFCurveAttrPool::GetHandedOut();
    {
        KFCurve c;
        KFCurveKeyDesc k;
        k.Set(FbxTime(0), 1, KFCURVE_INTERPOLATION_LINEAR, 0, 0, 0, 0, 0.3f, 0.3f, 0, 0);
        c.KeyAdd(FbxTime(0), k);
        EXPECT_EQ(KFCurveAttrPool::GetHandedOut(), before + 1);
    }
    EXPECT_EQ(KFCurveAttrPool::GetHandedOut(), before);
}

TEST(GlobalLightSettings, DefaultsClampsAndPlanes) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "scene");
    FbxGlobalLightSettings& g = scene->GetGlobalLightSettings();
    EXPECT_EQ(g.GetAmbientColor().mRed, 0.4);
    EXPECT_EQ(g.GetFogStart(), 0.3);
    EXPECT_EQ(g.GetFogEnd(), 1000.0);
    EXPECT_EQ(g.GetFogDensity(), 0.002);
    g.SetFogStart(2000);
    EXPECT_EQ(g.GetFogStart(), 1000.0);
    g.SetFogEnd(100);
    EXPECT_EQ(g.GetFogEnd(), 1000.0);
    g.SetFogStart(-1);
    EXPECT_EQ(g.GetFogStart(), 0.0);
    g.SetShadowIntensity(500);
    EXPECT_EQ(g.GetShadowIntensity(), 300.0);
    g.SetShadowIntensity(-1);
    EXPECT_EQ(g.GetShadowIntensity(), 0.0);
    FbxGlobalLightSettings::ShadowPlane plane;
    EXPECT_EQ(plane.mNormal[1], 1.0);
    plane.mOrigin = FbxVector4(0, 2, 0, 0);
    EXPECT_EQ(g.AddShadowPlane(plane), 0);
    EXPECT_EQ(g.AddShadowPlane(FbxGlobalLightSettings::ShadowPlane()), 1);
    FbxStatus status;
    ASSERT_NE(g.GetShadowPlane(0, &status), nullptr);
    EXPECT_EQ(g.GetShadowPlane(0)->mOrigin[1], 2.0);
    EXPECT_EQ(g.GetShadowPlane(2, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);
    FbxGlobalLightSettings copy;
    copy = g;
    EXPECT_EQ(copy.GetShadowPlaneCount(), 2);
    g.RestoreDefaultSettings();
    EXPECT_EQ(g.GetShadowPlaneCount(), 0);
    EXPECT_EQ(copy.GetFogStart(), 0.0);
    manager->Destroy();
}
