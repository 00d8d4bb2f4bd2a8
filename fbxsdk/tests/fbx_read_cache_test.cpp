// The read cache of the FBX readers ("Import|AdvOptGrp|Cache|CacheSize"):
// a cached file reads as the plain file does, whatever its cache size, and
// every cache size reads the same scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/fileio/fbxcachedfile.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;

namespace {

std::string Temp(const std::string& name) { return testing::TempDir() + "/" + name; }

struct Lcg {
    uint32_t s = 12345;
    uint32_t operator()(uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    }
};

// 20,000 bytes of text-like noise: words, blanks, "\n", "\r\n" and lone
// "\r" line ends.
std::string NoiseFile() {
    Lcg r;
    std::string bytes;
    const char* pieces[] = {"Vertices", " ", "  ", "\n", "\r\n", "\r", "\t", "*8", "{", "a,b,c"};
    while (bytes.size() < 20000) bytes += r(4) ? pieces[r(10)] : std::string(1, (char)r(256));
    const std::string path = Temp("cache_noise.bin");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(FbxCachedFile, ReadsAsThePlainFileAtEveryCacheSize) {
    const std::string path = NoiseFile();
    for (size_t cache : {size_t(1), size_t(2), size_t(7), size_t(4096), size_t(8192), size_t(1) << 30}) {
        SCOPED_TRACE(cache);
        FbxFile plain;
        FbxCachedFile cached(cache);
        ASSERT_TRUE(plain.Open(path.c_str(), FbxFile::eReadOnly));
        ASSERT_TRUE(cached.Open(path.c_str(), FbxFile::eReadOnly));
        EXPECT_EQ(cached.GetSize(), plain.GetSize());
        Lcg r;
        for (int step = 0; step < 3000; step++) {
            const uint32_t op = r(10);
            if (op < 3) {
                const int origin = (int)r(3);
                const int64_t offset =
                    origin == FbxFile::eEnd ? -(int64_t)r(200) : (int64_t)r(21000) - (origin ? 10000 : 0);
                if (origin == FbxFile::eCurrent && plain.Tell() + offset < 0) continue;
                plain.Seek(offset, origin);
                cached.Seek(offset, origin);
            } else if (op < 7) {
                const size_t n = r(10) ? r(300) : r(20000);
                std::vector<char> a(n + 1), b(n + 1);
                ASSERT_EQ(cached.Read(b.data(), n), plain.Read(a.data(), n)) << "step " << step;
                ASSERT_EQ(std::memcmp(a.data(), b.data(), n), 0) << "step " << step;
            } else {
                const bool words = op == 9;
                const size_t n = 1 + r(100);
                std::vector<char> a(n, 'x'), b(n, 'x');
                const bool ga = plain.ReadString(a.data(), n, words) != nullptr;
                const bool gb = cached.ReadString(b.data(), n, words) != nullptr;
                ASSERT_EQ(gb, ga) << "step " << step;
                if (ga) {
                    ASSERT_STREQ(b.data(), a.data()) << "step " << step;
                }
            }
            ASSERT_EQ(cached.Tell(), plain.Tell()) << "step " << step;
            ASSERT_EQ(cached.EndOfFile(), plain.EndOfFile()) << "step " << step;
        }
        // Small caches read the file in many pieces (a one-byte cache reads
        // past it); one larger than the file reads it once.
        if (cache > 1 && cache < 20000)
            EXPECT_GT(cached.GetFillCount(), 2);
        else
            EXPECT_LE(cached.GetFillCount(), 3000);
    }
}

// The field layer hands its cache size to the file it opens.
TEST(FbxCachedFile, TheFieldLayerReadsThroughItsCache) {
    for (int kib : {0, 1, 8}) {
        SCOPED_TRACE(kib);
        FbxIO io;
        io.SetCacheSize(kib);
        FbxStatus status;
        ASSERT_TRUE(io.ProjectOpenFile(fbx_file_test::Data("blender_skinned.fbx").c_str(), &status))
            << status.GetErrorString();
        auto* cached = dynamic_cast<FbxCachedFile*>(io.GetLayer()->GetInnermostFile());
        EXPECT_EQ(cached != nullptr, kib > 0);
        if (!cached) continue;
        EXPECT_EQ(cached->GetCacheSize(), (size_t)kib * 1024);
        EXPECT_GT(cached->GetFillCount(), 1);
    }
}

// The scene as the FBX 6 text writer lays it out (names, no ids), after
// the header, which holds the time of writing.
std::string Canonical(FbxManager* m, FbxScene* scene, const std::string& name) {
    // A read from a path makes a document information to hold the file's
    // media folder when the file has none; one from memory has no folder to
    // hold: the form compared has the information either way.
    if (!scene->GetDocumentInfo()) scene->SetDocumentInfo(FbxDocumentInfo::Create(m, ""));
    const std::string path = Temp(name + "_canonical.fbx");
    EXPECT_EQ(fbx_layouts_test::Write(m, scene, {"fbx6_ascii", 6, false}, path), "");
    const std::string text = fbx_file_test::FileText(path);
    const size_t body = text.find("; Object definitions");
    return body == std::string::npos ? text : text.substr(body);
}

FbxScene* ReadWithCache(FbxManager* m, const std::string& path, int kib, std::string* error) {
    FbxIOSettings settings;
    if (kib >= 0) settings.SetIntProp("Import|AdvOptGrp|Cache|CacheSize", kib);
    FbxStatus status;
    fbx_file_test::ProbedFbxReader reader(m, status);
    reader.SetIOSettings(&settings);
    FbxScene* scene = FbxScene::Create(m, "read");
    if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions(true) || !reader.Read(scene)) {
        *error = status.GetErrorString();
        return nullptr;
    }
    return scene;
}

// Files larger than the cache, binary and text, FBX 7, 6 and 5: each cache
// size (none, the default, tiny, larger than the file, absurdly large) gives
// the scene the file read from memory gives.
TEST(FbxReadCache, EveryCacheSizeReadsTheSameScene) {
    const char* files[] = {"blender_skinned.fbx", "assimp_box_ascii.fbx", "handwritten_cube_fbx61.fbx",
                           "fbx5/written_blender_uv_sphere_ascii.fbx", "fbx5/written_blender_skinned.fbx"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string path = fbx_file_test::Data(file);
        fbx_file_test::Manager m;
        const std::string bytes = fbx_file_test::FileText(path);
        std::string expected;
        {
            FbxStatus status;
            fbx_file_test::ProbedFbxReader reader(m.m, status);
            FbxScene* scene = FbxScene::Create(m.m, "memory");
            ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size()) && reader.GetReadOptions(true) &&
                        reader.Read(scene))
                << status.GetErrorString();
            expected = Canonical(m.m, scene, "memory");
        }
        ASSERT_GT(expected.size(), 1000u);
        for (int kib : {-1, 0, 1, 3, 8, 64, 1 << 20}) {
            SCOPED_TRACE(kib);
            std::string error;
            FbxScene* scene = ReadWithCache(m.m, path, kib, &error);
            ASSERT_NE(scene, nullptr) << error;
            EXPECT_EQ(fbx_file_test::FirstDifference(Canonical(m.m, scene, "cached"), expected), "");
        }
    }
}

}  // namespace
