// PC2 point caches through FbxPointCache2 and FbxCache: round trips, a file
// written by an independent script, hostile headers, the cache object's
// opening rules and a vertex-cache deformer playing its cache.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fbxsdk/tests/cache/cache_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/cache/fbxcache.h"
#include "fbxsdk/scene/cache/fbxpointcache2.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using cache_test::TempDir;

using fbx_file_test::Manager;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A PC2 header laid out by hand, then `payload` bytes of zeros.
std::vector<uint8_t> Header(const char* signature12, int32_t version, int32_t points, float start, float rate,
                            int32_t samples, size_t payload) {
    std::vector<uint8_t> b(signature12, signature12 + 12);
    auto put = [&](const void* p) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + 4); };
    put(&version);
    put(&points);
    put(&start);
    put(&rate);
    put(&samples);
    b.resize(b.size() + payload);
    return b;
}

FbxTime Frame(int f) {
    FbxTime t;
    t.SetFrame(f);
    return t;
}

FbxCache* Pc2Cache(FbxManager* m, const std::string& path) {
    FbxCache* c = FbxCache::Create(m, "cache");
    c->SetCacheFileName(path.c_str(), path.c_str());
    c->SetCacheFileFormat(FbxCache::ePointCache2);
    return c;
}

TEST(Pc2, WrittenCacheReadsBackTheSamePointsAtEveryFrame) {
    TempDir dir;
    Manager mgr;
    const std::string path = dir / "anim.pc2";
    const int points = 7, samples = 5;
    auto value = [](int s, int i, int k) { return float(s * 100 + i * 3 + k) * 0.125f - 2.0f; };
    {
        FbxCache* c = Pc2Cache(mgr.m, path);
        FbxStatus st;
        ASSERT_TRUE(c->OpenFile(FbxCache::eWrite, 0, 24.0, nullptr, nullptr, samples, points, 3.0, &st, 0, 0))
            << st.GetErrorString();
        std::vector<float> buf(points * 3);
        for (int s = 0; s < samples; s++) {
            for (int i = 0; i < points; i++)
                for (int k = 0; k < 3; k++) buf[i * 3 + k] = value(s, i, k);
            ASSERT_TRUE(c->Write(buf.data(), &st)) << st.GetErrorString();
        }
        EXPECT_FALSE(c->Write(buf.data()));  // no sixth sample
        EXPECT_TRUE(c->CloseFile(&st));
        c->Destroy();
    }
    FbxCache* c = Pc2Cache(mgr.m, path);
    FbxStatus st;
    ASSERT_TRUE(c->OpenFileForRead(&st)) << st.GetErrorString();
    EXPECT_EQ(c->GetChannelIndex("anything", &st), 0);
    unsigned length = 0;
    ASSERT_TRUE(c->Read(nullptr, length, FbxTime(0)));
    EXPECT_EQ(length, unsigned(points * 3));
    for (int s = 0; s < samples; s++) {
        float* data = nullptr;
        ASSERT_TRUE(c->Read(&data, length, Frame(s))) << s;
        ASSERT_NE(data, nullptr);
        for (int i = 0; i < points * 3; i++) EXPECT_EQ(data[i], value(s, i / 3, i % 3)) << s << " " << i;
    }
    float* data = reinterpret_cast<float*>(1);
    EXPECT_FALSE(c->Read(&data, length, Frame(samples)));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(c->Read(&data, length, Frame(-1)));
    c->CloseFile();
}

TEST(Pc2, FileOfTheIndependentScriptReadsWithItsValues) {
    Manager mgr;
    const std::string path = fbx_file_test::Data("cache/wave.pc2");
    FbxPointCache2 pc2;
    ASSERT_TRUE(pc2.Open(path.c_str(), false));
    EXPECT_EQ(pc2.GetPointCount(), 5);
    EXPECT_EQ(pc2.GetSampleCount(), 4);
    EXPECT_EQ(pc2.GetStartFrame(), 0.0f);
    EXPECT_EQ(pc2.GetSampleRate(), 1.0f);

    FbxCache* c = Pc2Cache(mgr.m, path);
    ASSERT_TRUE(c->OpenFileForRead());
    for (int s = 0; s < 4; s++) {
        float* d = nullptr;
        unsigned n = 0;
        ASSERT_TRUE(c->Read(&d, n, Frame(s)));
        ASSERT_EQ(n, 15u);
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(d[3 * i], i + 0.5f * s);
            EXPECT_EQ(d[3 * i + 1], float(i * i - s));
            EXPECT_EQ(d[3 * i + 2], 0.25f * i * s);
        }
    }
}

TEST(Pc2, FileOfBlendersExporterReadsWithItsValues) {
    Manager mgr;
    const std::string path = fbx_file_test::Data("cache/blender_plane.pc2");
    FbxPointCache2 pc2;
    ASSERT_TRUE(pc2.Open(path.c_str(), false));
    EXPECT_EQ(pc2.GetStartFrame(), 1.0f);
    EXPECT_EQ(pc2.GetSampleCount(), 4);
    FbxCache* c = Pc2Cache(mgr.m, path);
    ASSERT_TRUE(c->OpenFileForRead());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int s = 0; s < 4; s++) {
        float* d = nullptr;
        unsigned n = 0;
        // The header's start frame (Blender's frame 1) does not move the
        // samples: the first is read at frame 0.
        ASSERT_TRUE(c->Read(&d, n, Frame(s)));
        ASSERT_EQ(n, 12u);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(d[3 * i], corners[i][0] + float(s)) << s << " " << i;
            EXPECT_FLOAT_EQ(d[3 * i + 1], corners[i][1]) << s << " " << i;
            EXPECT_FLOAT_EQ(d[3 * i + 2], 0.5f * float(s)) << s << " " << i;
        }
    }
}

// Sample i is read at frame i of the default time mode (whole frames),
// whatever start frame and sample rate the header
// gives; before frame 0 and past the last sample nothing is read.
TEST(Pc2, FrameIsSampleWhateverTheHeadersStartAndRate) {
    TempDir dir;
    Manager mgr;
    struct Case {
        float start, rate;
        double frame;
        int sample;  // -1: no sample
    } cases[] = {
        {0, 1, 0, 0},   {0, 1, 3, 3}, {10, 1, 0, 0},    {10, 1, 2, 2},   {10, 1, 10, -1}, {-2, 1, 1, 1},
        {0, 0.5, 1, 1}, {0, 2, 3, 3}, {2.5, 1, 2.9, 2}, {0, 1, 3.99, 3}, {0, 1, 4, -1},   {0, 1, -1, -1},
    };
    int n = 0;
    for (const Case& k : cases) {
        const std::string path = dir / ("map" + std::to_string(n++) + ".pc2");
        // One point a sample whose x is the sample's index.
        std::vector<uint8_t> bytes = Header("POINTCACHE2", 1, 1, k.start, k.rate, 4, 0);
        for (int s = 0; s < 4; s++) {
            const float xyz[3] = {float(s), 0, 0};
            bytes.insert(bytes.end(), (const uint8_t*)xyz, (const uint8_t*)xyz + 12);
        }
        WriteBytes(path, bytes);
        FbxCache* c = Pc2Cache(mgr.m, path);
        ASSERT_TRUE(c->OpenFileForRead());
        FbxTime t;
        t.SetSecondDouble(k.frame / FbxTime::GetFrameRate(FbxTime::eDefaultMode));
        float* d = nullptr;
        unsigned length = 0;
        const bool ok = c->Read(&d, length, t);
        EXPECT_EQ(ok, k.sample >= 0) << k.start << " " << k.rate << " " << k.frame;
        if (ok && k.sample >= 0) {
            EXPECT_EQ(d[0], float(k.sample)) << k.start << " " << k.rate << " " << k.frame;
        }
        c->CloseFile();
        c->Destroy();
    }
}

TEST(Pc2, HostileOrInvalidHeadersAreRefused) {
    TempDir dir;
    Manager mgr;
    const char sig[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};
    const char bad[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '3', 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"signature", Header(bad, 1, 1, 0, 1, 1, 12)},
        {"version", Header(sig, 2, 1, 0, 1, 1, 12)},
        {"zero points", Header(sig, 1, 0, 0, 1, 1, 12)},
        {"negative points", Header(sig, 1, -4, 0, 1, 1, 12)},
        {"zero rate", Header(sig, 1, 1, 0, 0, 1, 12)},
        {"negative rate", Header(sig, 1, 1, 0, -1, 1, 12)},
        {"zero samples", Header(sig, 1, 1, 0, 1, 0, 12)},
        {"points beyond the file", Header(sig, 1, 0x7FFFFFFF, 0, 1, 1, 12)},
        {"samples beyond the file", Header(sig, 1, 1, 0, 1, 1000000, 12)},
        {"both counts near their limit", Header(sig, 1, 0x7FFFFFF0, 0, 1, 0x7FFFFFF0, 12)},
        {"truncated header", std::vector<uint8_t>(sig, sig + 12)},
        {"empty", {}},
    };
    for (const Case& k : cases) {
        const std::string path = dir / "bad.pc2";
        WriteBytes(path, k.bytes);
        FbxPointCache2 pc2;
        EXPECT_FALSE(pc2.Open(path.c_str(), false)) << k.name;
        FbxCache* c = Pc2Cache(mgr.m, path);
        FbxStatus st;
        EXPECT_FALSE(c->OpenFileForRead(&st)) << k.name;
        unsigned n = 7;
        EXPECT_FALSE(c->Read(nullptr, n, FbxTime(0))) << k.name;
        EXPECT_EQ(n, 0u);
        c->Destroy();
    }
}

TEST(Pc2, SampleReadsFollowTheLayout) {
    TempDir dir;
    // 100 points: sample 3 lies at bytes 3,632 to 4,831.
    const char sig[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '!'};  // 12th byte not looked at
    std::vector<uint8_t> b = Header(sig, 1, 100, 0, 1, 4, 4 * 100 * 12);
    const float first = 1.5f, last = -7.25f;
    std::memcpy(&b[3632], &first, 4);
    std::memcpy(&b[4828], &last, 4);
    const std::string path = dir / "layout.pc2";
    WriteBytes(path, b);
    FbxPointCache2 pc2;
    ASSERT_TRUE(pc2.Open(path.c_str(), false));
    std::vector<float> out(300);
    int expected = 99;
    EXPECT_FALSE(pc2.ReadSample(3, out.data(), expected));
    EXPECT_EQ(expected, 100);
    ASSERT_TRUE(pc2.ReadSample(3, out.data(), expected));
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out[299], last);
    EXPECT_FALSE(pc2.ReadSample(4, out.data(), expected));
    EXPECT_FALSE(pc2.ReadSample(-1, out.data(), expected));
}

TEST(Pc2, HeaderWritingRules) {
    TempDir dir;
    FbxPointCache2 pc2;
    ASSERT_TRUE(pc2.Open((dir / "h.pc2").c_str(), true));
    EXPECT_FALSE(pc2.WriteHeader(1, 1, 0, 0));
    EXPECT_FALSE(pc2.WriteHeader(-1, 1, 0, 1));
    EXPECT_FALSE(pc2.WriteHeader(1, -1, 0, 1));
    EXPECT_TRUE(pc2.WriteHeader(0, 0, 0, 1));
    pc2.Close();
    EXPECT_EQ(std::filesystem::file_size(dir / "h.pc2"), 32u);
}

TEST(CacheObject, OpeningRules) {
    TempDir dir;
    Manager mgr;
    FbxStatus st;
    {
        FbxCache* c = FbxCache::Create(mgr.m, "c");
        const std::string p = fbx_file_test::Data("cache/wave.pc2");
        c->SetCacheFileName(p.c_str(), p.c_str());
        EXPECT_EQ(c->GetCacheFileFormat(), 0);
        EXPECT_FALSE(c->OpenFileForRead(&st));
        EXPECT_STREQ(st.GetErrorString(), "Invalid/unspecified cache format");
        EXPECT_EQ(c->GetChannelIndex("x", &st), -1);
    }
    {
        FbxCache* c = FbxCache::Create(mgr.m, "c");
        c->SetCacheFileFormat(FbxCache::ePointCache2);
        EXPECT_EQ(c->GetChannelIndex("x", &st), -1);
        EXPECT_STREQ(st.GetErrorString(), "Cache file not open!");
        c->SetCacheFileName("nowhere/rel.pc2", (dir / "gone/abs.pc2").c_str());
        EXPECT_FALSE(c->OpenFileForRead(&st));
        const std::string second = std::filesystem::current_path().string() + "/nowhere/rel.pc2";
        EXPECT_EQ(std::string(st.GetErrorString()), "Cache file not found: " + dir.path + "/gone/abs.pc2, " + second);
        EXPECT_FALSE(c->OpenFile(0, 0, 0.0, nullptr, nullptr, 0, 0, 0, &st, 3, 1));
        EXPECT_STREQ(st.GetErrorString(), "Invalid sampling rate");
    }
    {
        // An absolute name that no longer resolves falls back on the relative
        // one; "\" separators are accepted.
        FbxCache* c = FbxCache::Create(mgr.m, "c");
        c->SetCacheFileFormat(FbxCache::ePointCache2);
        const std::string rel = std::filesystem::relative(fbx_file_test::Data("cache/wave.pc2")).string();
        std::string back = rel;
        for (char& ch : back)
            if (ch == '/') ch = '\\';
        c->SetCacheFileName(back.c_str(), "C:\\old\\place\\wave.pc2");
        ASSERT_TRUE(c->OpenFileForRead(&st)) << st.GetErrorString();
        EXPECT_TRUE(c->OpenFileForRead(&st));  // open already: modes compared
        EXPECT_FALSE(c->OpenFile(1, 0, 1.0, nullptr, nullptr, 1, 1, 0, &st, 3, 1));
        EXPECT_EQ(c->GetChannelIndex("", &st), 0);
        FbxString interp;
        EXPECT_FALSE(c->GetChannelInterpretation(0, interp, &st));
        EXPECT_STREQ(st.GetErrorString(), "Invalid/unspecified cache format");
        EXPECT_TRUE(c->CloseFile(&st));
        EXPECT_EQ(c->GetChannelIndex("x", &st), -1);
    }
    {
        FbxCache* c = FbxCache::Create(mgr.m, "c");
        c->SetCacheFileFormat(FbxCache::eAlembicCache);
        c->SetCacheFileName("a.abc", (dir / "a.abc").c_str());
        EXPECT_FALSE(c->OpenFile(1, 0, 24.0, nullptr, nullptr, 0, 0, 0, &st, 3, 1));
        EXPECT_STREQ(st.GetErrorString(), "Alembic Cache file write is not supported");
    }
}

TEST(CacheObject, VertexCacheDeformerPlaysItsCacheAndTheSceneKeepsItThroughAnFbxFile) {
    TempDir dir;
    Manager mgr;
    FbxScene* scene = FbxScene::Create(mgr.m, "scene");
    FbxNode* node = FbxNode::Create(scene, "node");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(5);
    FbxCache* cache = FbxCache::Create(scene, "wave");
    const std::string path = fbx_file_test::Data("cache/wave.pc2");
    cache->SetCacheFileName(path.c_str(), path.c_str());
    cache->SetCacheFileFormat(FbxCache::ePointCache2);
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "deformer");
    deformer->Channel.Set(FbxString("wave"));
    deformer->SetCache(cache);
    mesh->AddDeformer(deformer);
    ASSERT_EQ(deformer->GetCache(), cache);

    // Playback as the bridge bakes it: open, channel, length, then a read per frame.
    auto play = [](FbxVertexCacheDeformer* d, FbxMesh* m) {
        FbxCache* c = FbxCast<FbxCache>(d->GetCache());
        ASSERT_NE(c, nullptr);
        FbxStatus st;
        ASSERT_TRUE(c->OpenFileForRead(&st)) << st.GetErrorString();
        const int channel = c->GetChannelIndex(d->Channel.Get(), &st);
        ASSERT_GE(channel, 0);
        unsigned length = 0;
        ASSERT_TRUE(c->Read(nullptr, length, FbxTime(0), unsigned(channel)));
        ASSERT_EQ(length, unsigned(m->GetControlPointsCount() * 3));
        for (int f = 0; f < 4; f++) {
            float* p = nullptr;
            ASSERT_TRUE(c->Read(&p, length, Frame(f), unsigned(channel)));
            EXPECT_EQ(p[3 * 4], 4 + 0.5f * f);
            EXPECT_EQ(p[3 * 4 + 1], float(16 - f));
        }
        c->CloseFile();
    };
    play(deformer, mesh);

    std::string error;
    FbxIOPluginRegistry* registry = mgr.m->GetIOPluginRegistry();
    FbxRegisterFbx7Writer(*registry);
    std::unique_ptr<FbxWriter> writer(registry->CreateWriter(*mgr.m, nullptr, registry->FindWriterByExtension("fbx")));
    ASSERT_NE(writer, nullptr);
    const std::string fbx = dir / "scene.fbx";
    ASSERT_TRUE(writer->FileCreate(fbx.c_str()) && writer->Write(scene) && writer->FileClose());
    FbxScene* back = fbx_file_test::ReadScene(mgr.m, fbx, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxMesh* m2 = nullptr;
    for (int i = 0; i < back->GetSrcObjectCount(); i++)
        if (auto* m = FbxCast<FbxMesh>(back->GetSrcObject(i))) m2 = m;
    ASSERT_NE(m2, nullptr);
    ASSERT_EQ(m2->GetDeformerCount(FbxDeformer::eVertexCache), 1);
    auto* d2 = static_cast<FbxVertexCacheDeformer*>(m2->GetDeformer(0, FbxDeformer::eVertexCache));
    FbxCache* c2 = FbxCast<FbxCache>(d2->GetCache());
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->GetCacheFileFormat(), int(FbxCache::ePointCache2));
    FbxString rel, abs;
    c2->GetCacheFileName(rel, abs);
    EXPECT_EQ(std::string(abs.Buffer()), path);
    play(d2, m2);
}

}  // namespace

// The cache's float and double arrays: usable for their count, and a count
// whose byte size cannot be had is refused rather than wrapped round.
TEST(Pc2, CacheArraysRefuseCountsThatOverflow) {
    float* f = fbxsdk::FbxNewFloatArray(3);
    double* d = fbxsdk::FbxNewDoubleArray(3);
    for (int i = 0; i < 3; i++) {
        f[i] = float(i);
        d[i] = i;
    }
    EXPECT_EQ(f[2] + d[2], 4.0);
    fbxsdk::FbxFree(f);
    fbxsdk::FbxFree(d);
    EXPECT_THROW(fbxsdk::FbxNewFloatArray(SIZE_MAX / 2), std::bad_alloc);
    EXPECT_THROW(fbxsdk::FbxNewDoubleArray(SIZE_MAX / 4 + 1), std::bad_alloc);
}
