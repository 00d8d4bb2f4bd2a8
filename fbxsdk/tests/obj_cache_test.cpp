// The OBJ file is read through a cache of the size the import settings give.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxcachedfile.h"
#include "fbxsdk/fileio/obj/fbxreaderobj.h"

using namespace fbxsdk;

namespace {
struct Manager {
    FbxManager* m = FbxManager::Create();
    ~Manager() { m->Destroy(); }
};

FbxMesh* FirstMesh(FbxScene* scene) {
    for (int i = 0; i < scene->GetSrcObjectCount<FbxMesh>(); i++)
        if (FbxMesh* mesh = scene->GetSrcObject<FbxMesh>(i)) return mesh;
    return nullptr;
}
}  // namespace

// A grid several KiB long, so a 1 KiB cache is refilled many times and
// statements straddle its edges.
TEST(ObjReadCache, EveryCacheSizeReadsTheSameMesh) {
    const std::string path = testing::TempDir() + "obj_read_cache.obj";
    const int columns = 12, rows = 20;
    {
        std::ofstream out(path, std::ios::binary);
        out << "# a grid of " << columns << " x " << rows << " quads\no grid\n";
        for (int y = 0; y <= rows; y++)
            for (int x = 0; x <= columns; x++) out << "v " << x * 0.25 << " " << y * 0.5 << " " << (x ^ y) << "\n";
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < columns; x++) {
                const int a = y * (columns + 1) + x + 1;
                out << "f " << a << " " << a + 1 << " " << a + columns + 2 << " " << a + columns + 1 << "\n";
            }
    }
    struct Case {
        int cache_kib;
        bool cached;
    };
    const Case cases[] = {{0, false}, {-3, false}, {1, true}, {8, true}, {100000, true}};
    for (const Case& c : cases) {
        Manager m;
        FbxIOSettings settings;
        settings.SetIntProp("Import|AdvOptGrp|Cache|CacheSize", c.cache_kib);
        FbxReaderObj reader(*m.m, 0);
        reader.SetIOSettings(&settings);
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << c.cache_kib;
        const auto* cached = dynamic_cast<const FbxCachedFile*>(reader.GetOpenFile());
        EXPECT_EQ(cached != nullptr, c.cached) << c.cache_kib;
        if (cached) {
            EXPECT_EQ(cached->GetCacheSize(), (size_t)c.cache_kib * 1024);
        }
        FbxScene* scene = FbxScene::Create(m.m, "s");
        ASSERT_TRUE(reader.Read(scene)) << reader.GetStatus().GetErrorString();
        if (cached && c.cache_kib == 1) {
            EXPECT_GT(cached->GetFillCount(), 3);
        }
        reader.FileClose();
        FbxMesh* mesh = FirstMesh(scene);
        ASSERT_NE(mesh, nullptr) << c.cache_kib;
        ASSERT_EQ(mesh->GetControlPointsCount(), (columns + 1) * (rows + 1)) << c.cache_kib;
        ASSERT_EQ(mesh->GetPolygonCount(), columns * rows) << c.cache_kib;
        const FbxVector4 last = mesh->GetControlPointAt(mesh->GetControlPointsCount() - 1);
        EXPECT_DOUBLE_EQ(last[0], columns * 0.25);
        EXPECT_DOUBLE_EQ(last[1], rows * 0.5);
        EXPECT_DOUBLE_EQ(last[2], columns ^ rows);
        EXPECT_EQ(mesh->GetPolygonVertex(columns * rows - 1, 2), (columns + 1) * (rows + 1) - 1);
    }
    // Without settings the default of 8 KiB holds.
    Manager m;
    FbxReaderObj reader(*m.m, 0);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    const auto* cached = dynamic_cast<const FbxCachedFile*>(reader.GetOpenFile());
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->GetCacheSize(), 8u * 1024);
    reader.FileClose();
    EXPECT_EQ(reader.GetOpenFile(), nullptr);
    std::remove(path.c_str());
}
