// Maya caches: channel data over IFF written block by block, read through
// FbxCache exactly, interpolated and clamped; per-frame files, irregular
// sample times, recovery from a grid that misses a block and hostile counts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fbxsdk/tests/cache/cache_test_helpers.h"
#include "fbxsdk/components/aw/awCache/awcachefile.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/cache/fbxcache.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using cache_test::TempDir;

using fbx_file_test::Manager;

// One channel's values at one time: floats, doubles or ints by the type.
struct Values {
    std::string channel;
    int32_t type = kFloatVectorArray;
    std::vector<double> v;              // all values (3 per element for the vector types)
    int32_t size_override = INT32_MIN;  // a "SIZE" other than the data's, when set
};

bool WriteValues(awCacheFileIO& io, const Values& c) {
    if (!io.WriteChannelName(c.channel)) return false;
    const int per = awCacheValuesPerElement(c.type);
    const bool bad_size = c.size_override != INT32_MIN;
    const int32_t n = bad_size ? c.size_override : int32_t(c.v.size() / per);
    switch (c.type) {
    case kFloatVectorArray:
    case kFloatArray: {
        std::vector<float> f(c.v.begin(), c.v.end());
        if (bad_size) {
            // A "SIZE" that disagrees with the data that follows.
            const uint32_t tag = iff::MakeTag('F', 'V', 'C', 'A');
            auto& iffio = static_cast<awCacheFileIffIO&>(io);
            const uint8_t be[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
            const uint32_t size_tag = iff::MakeTag('S', 'I', 'Z', 'E');
            return iffio.GetIffFile()->WriteChunk(&size_tag, 4, be) == 0 &&
                   iffio.GetIffFile()->WriteChunk(&tag, uint32_t(f.size() * 4), f.data()) == 0;
        }
        return c.type == kFloatArray ? io.WriteFloatArray(f.data(), n) : io.WriteFloatVectorArray(f.data(), n);
    }
    case kDoubleVectorArray: return io.WriteDoubleVectorArray(c.v.data(), n);
    case kDoubleArray: return io.WriteDoubleArray(c.v.data(), n);
    case kInt32Array: {
        std::vector<int32_t> i(c.v.begin(), c.v.end());
        return io.WriteIntArray(i.data(), n);
    }
    default: return false;
    }
}

struct ChannelDecl {
    std::string name;
    int32_t type;
    int32_t sampling = kRegular;
    int32_t rate = 250, start = 0, end = 1000;
};

// A one-file cache: description plus data file of the blocks given.
void WriteOneFile(const std::string& dir, const std::string& base, const std::string& format,
                  const std::vector<ChannelDecl>& channels, const std::map<int32_t, std::vector<Values>>& blocks) {
    awCacheDescription d(dir + "/" + base + ".xml");
    d.SetFileType(kOneFile);
    d.SetFormat(format);
    d.time_per_frame = 250;
    d.version = "2.0";
    for (const ChannelDecl& c : channels) d.AddChannel(c.name, c.type, "positions", c.sampling, c.rate, c.start, c.end);
    ASSERT_TRUE(d.Write());
    awCacheFileIffIO io(awCacheFileIO::kWrite, format);
    ASSERT_TRUE(io.Open(dir + "/" + base + (format == "mcx" ? ".mcx" : ".mc")));
    ASSERT_TRUE(io.WriteHeader("0.1", 0, 1000));
    for (const auto& [t, values] : blocks) {
        ASSERT_TRUE(io.BeginTimeBlock());
        ASSERT_TRUE(io.WriteTime(t));
        for (const Values& v : values) ASSERT_TRUE(WriteValues(io, v));
        ASSERT_TRUE(io.EndTimeBlock());
    }
    io.Close();
}

FbxTime CacheTime(int32_t ticks) { return FbxTime(int64_t(ticks) * 141120000 / 6000); }

FbxCache* MayaCache(FbxManager* m, const std::string& xml) {
    FbxCache* c = FbxCache::Create(m, "maya");
    c->SetCacheFileName(xml.c_str(), xml.c_str());
    c->SetCacheFileFormat(FbxCache::eMayaCache);
    return c;
}

// Four points whose coordinates depend on the time.
std::vector<double> Points(int32_t t) {
    std::vector<double> v;
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) v.push_back(i * 10 + k + t / 250.0);
    return v;
}

TEST(MayaCache, OneFileCacheReadsExactInterpolatedAndClampedInBothWidths) {
    for (const char* format : {"mcc", "mcx"}) {
        TempDir dir;
        Manager mgr;
        std::map<int32_t, std::vector<Values>> blocks;
        for (int32_t t = 0; t <= 1000; t += 250)
            blocks[t] = {{"other", kInt32Array, {double(t), 1, 2}}, {"shape", kFloatVectorArray, Points(t)}};
        WriteOneFile(dir.path, "cache", format, {{"other", kInt32Array}, {"shape", kFloatVectorArray}}, blocks);
        FbxCache* c = MayaCache(mgr.m, dir / "cache.xml");
        FbxStatus st;
        ASSERT_TRUE(c->OpenFileForRead(&st)) << format << " " << st.GetErrorString();
        const int shape = c->GetChannelIndex("shape", &st);
        ASSERT_EQ(shape, 1) << format;
        EXPECT_EQ(c->GetChannelIndex("Shape", &st), -1);
        FbxString interpretation;
        ASSERT_TRUE(c->GetChannelInterpretation(shape, interpretation, &st));
        EXPECT_STREQ(interpretation.Buffer(), "positions");
        EXPECT_FALSE(c->GetChannelInterpretation(2, interpretation, &st));
        EXPECT_EQ(st.GetCode(), FbxStatus::eIndexOutOfRange);
        unsigned length = 0;
        ASSERT_TRUE(c->Read(nullptr, length, FbxTime(0), unsigned(shape)));
        EXPECT_EQ(length, 12u);
        struct At {
            int32_t t;
            double shift;  // added to i * 10 + k
        } at[] = {{0, 0}, {500, 2}, {1000, 4}, {375, 1.5}, {-100, 0}, {2000, 4}, {750, 3}, {250, 1}};
        for (const At& a : at) {
            float* p = nullptr;
            ASSERT_TRUE(c->Read(&p, length, CacheTime(a.t), unsigned(shape))) << format << " " << a.t;
            ASSERT_EQ(length, 12u);
            for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(p[i], float((i / 3) * 10 + i % 3 + a.shift)) << a.t;
        }
        // The farthest times clamp to the ends.
        for (const FbxTime far : {FBXSDK_TIME_INFINITE, FBXSDK_TIME_MINUS_INFINITE}) {
            float* p = nullptr;
            ASSERT_TRUE(c->Read(&p, length, far, unsigned(shape))) << format;
            EXPECT_FLOAT_EQ(p[0], far > FbxTime(0) ? 4.0f : 0.0f);
        }
        // The int channel: converted to floats, the previous sample between samples.
        float* p = nullptr;
        ASSERT_TRUE(c->Read(&p, length, CacheTime(600), 0));
        ASSERT_EQ(length, 3u);
        EXPECT_EQ(p[0], 500.0f);
        EXPECT_EQ(p[2], 2.0f);
        EXPECT_FALSE(c->Read(&p, length, CacheTime(0), 5));
        EXPECT_EQ(length, 0u);
        c->CloseFile();
    }
}

TEST(MayaCache, DoubleVectorsAreConvertedToFloats) {
    TempDir dir;
    Manager mgr;
    std::vector<double> pts;
    for (int i = 0; i < 1000 * 3; i++) pts.push_back(i * 0.5);
    std::map<int32_t, std::vector<Values>> blocks = {{0, {{"p", kDoubleVectorArray, pts}}},
                                                     {250, {{"p", kDoubleVectorArray, pts}}}};
    WriteOneFile(dir.path, "d", "mcc", {{"p", kDoubleVectorArray, kRegular, 250, 0, 250}}, blocks);
    FbxCache* c = MayaCache(mgr.m, dir / "d.xml");
    ASSERT_TRUE(c->OpenFileForRead());
    unsigned length = 0;
    ASSERT_TRUE(c->Read(nullptr, length, FbxTime(0)));
    EXPECT_EQ(length, 3000u);
    float* p = nullptr;
    ASSERT_TRUE(c->Read(&p, length, CacheTime(0)));
    EXPECT_EQ(p[2999], 1499.5f);
}

TEST(MayaCache, GridMissingABlockTurnsIrregularAndInterpolatesBetweenTheBlocksPresent) {
    TempDir dir;
    Manager mgr;
    std::map<int32_t, std::vector<Values>> blocks;
    for (int32_t t : {0, 500, 750, 1000}) blocks[t] = {{"shape", kFloatVectorArray, Points(t)}};
    WriteOneFile(dir.path, "gap", "mcc", {{"shape", kFloatVectorArray}}, blocks);
    FbxCache* c = MayaCache(mgr.m, dir / "gap.xml");
    ASSERT_TRUE(c->OpenFileForRead());
    float* p = nullptr;
    unsigned length = 0;
    ASSERT_TRUE(c->Read(&p, length, CacheTime(375)));
    // Between 0 and 500, three quarters of the way.
    EXPECT_FLOAT_EQ(p[0], 1.5f);
}

// Cubic interpolation runs a Catmull-Rom spline through the two samples
// around the time and their outer neighbours (an end sample stands in for a
// missing neighbour), in the precision of each data type; int32 values are
// truncated. The samples are (t / 250) cubed: linear reads would give 4.5,
// 0.5 and 45.5.
TEST(MayaCache, CubicInterpolationIsCatmullRomThroughTheNeighbouringSamples) {
    const std::pair<int32_t, double> at[] = {{375, 3.375}, {125, 0.0625}, {875, 46.6875}, {500, 8}};
    for (const int32_t type : {kFloatArray, kDoubleArray, kInt32Array}) {
        SCOPED_TRACE(type);
        TempDir dir;
        std::map<int32_t, std::vector<Values>> blocks;
        for (int32_t t = 0; t <= 1000; t += 250) blocks[t] = {{"c", type, {std::pow(t / 250.0, 3)}}};
        WriteOneFile(dir.path, "cubic", "mcc", {{"c", type}}, blocks);
        awCacheFile* f = awCacheFile::Create();
        ASSERT_TRUE(f->ReadDescription("cubic", dir.path + "/"));
        f->SetIO(new awCacheFileIffIO(awCacheFileIO::kRead, f->GetFormat()));
        ASSERT_TRUE(f->GetIO()->Open(f->GetDataFileName()));
        f->GetChannel(0)->SetInterpolation(kCubic);
        for (const auto& [t, expected] : at) {
            uint8_t buffer[8] = {};
            int32_t n = 0;
            ASSERT_TRUE(f->ReadChannel(0, t, 1, buffer, n)) << t;
            double value = 0;
            if (type == kDoubleArray) {
                std::memcpy(&value, buffer, 8);
                EXPECT_DOUBLE_EQ(value, expected) << t;
            } else if (type == kFloatArray) {
                float v;
                std::memcpy(&v, buffer, 4);
                EXPECT_FLOAT_EQ(v, float(expected)) << t;
            } else {
                int32_t v;
                std::memcpy(&v, buffer, 4);
                EXPECT_EQ(v, int32_t(expected)) << t;
            }
        }
        f->Release();
    }
}

TEST(MayaCache, HostileCountsAreRefused) {
    struct Case {
        const char* name;
        Values values;
    } cases[] = {
        {"count beyond the data", {"shape", kFloatVectorArray, Points(0), 0x10000000}},
        {"negative count", {"shape", kFloatVectorArray, Points(0), -4}},
        {"count below the data", {"shape", kFloatVectorArray, Points(0), 2}},
    };
    for (const Case& k : cases) {
        TempDir dir;
        Manager mgr;
        WriteOneFile(dir.path, "h", "mcc", {{"shape", kFloatVectorArray, kRegular, 250, 0, 0}}, {{0, {k.values}}});
        FbxCache* c = MayaCache(mgr.m, dir / "h.xml");
        ASSERT_TRUE(c->OpenFileForRead()) << k.name;
        unsigned length = 9;
        float* p = nullptr;
        EXPECT_FALSE(c->Read(nullptr, length, FbxTime(0))) << k.name;
        EXPECT_FALSE(c->Read(&p, length, FbxTime(0))) << k.name;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(p, nullptr);
    }
    // A description that divides by a time per frame of 0 is refused.
    TempDir dir;
    std::FILE* f = std::fopen((dir / "z.xml").c_str(), "w");
    std::fputs(
        "<Vidarove_Cache_File><cacheType Type=\"OneFilePerFrame\"/><cacheTimePerFrame TimePerFrame=\"0\"/>"
        "</Vidarove_Cache_File>",
        f);
    std::fclose(f);
    awCacheFile* file = awCacheFile::Create();
    EXPECT_FALSE(file->ReadDescription("z", dir.path + "/"));
    file->Release();

    // A header whose version chunk claims more than the file holds (2 GB
    // here) is refused before a buffer of that size is made.
    const unsigned char header[] = {'F', 'O', 'R', '4', 0,    0, 0, 40, 'C', 'A', 'C', 'H',
                                    'V', 'R', 'S', 'N', 0x80, 0, 0, 0,  '0', '.', '1', 0,
                                    'S', 'T', 'I', 'M', 0,    0, 0, 4,  0,   0,   0,   0};
    f = std::fopen((dir / "v.mc").c_str(), "wb");
    std::fwrite(header, 1, sizeof header, f);
    std::fclose(f);
    awCacheFileIffIO io(awCacheFileIO::kRead, "mcc");
    EXPECT_FALSE(io.Open(dir / "v.mc"));
}

// A data file name that a description or a scene file gives is a file,
// whatever its text: no command runs and no other kind of handle opens.
TEST(MayaCache, DataFileNamesNeverRunCommandsOrOpenOtherHandles) {
    TempDir dir;
    const std::string marker = dir / "ran";
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path);
    for (const char* name : {"pipe:touch ran", "|touch ran", "stdin", "fd:0", "host:ran", "mem:4096,8"}) {
        awCacheFileIffIO reader(awCacheFileIO::kRead, "mcc");
        EXPECT_FALSE(reader.Open(name)) << name;
        awCacheFileIffIO writer(awCacheFileIO::kWrite, "mcc");
        EXPECT_TRUE(writer.Open(name)) << name;  // a file of that name below the current folder
        writer.Close();
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(MayaCache, PerFrameFilesListTheirTimesFromTheirNames) {
    TempDir dir;
    Manager mgr;
    awCacheDescription d(dir / "pf.xml");
    d.SetFileType(kOneFilePerFrame);
    d.time_per_frame = 250;
    d.AddChannel("shape", kFloatVectorArray, "positions", kIrregular, 0, 2500, 2625);
    ASSERT_TRUE(d.Write());
    awCacheFile* names = awCacheFile::Create();
    names->SetDirectory(dir.path + "/");
    names->SetBaseName("pf");
    EXPECT_EQ(names->GetFrameFileName(2500), dir / "pfFrame10.mc");
    EXPECT_EQ(names->GetFrameFileName(2625), dir / "pfFrame10Tick125.mc");
    EXPECT_EQ(names->GetFrameFileName(260), dir / "pfFrame1Tick10.mc");
    EXPECT_EQ(names->GetFrameFileName(-250), dir / "pfFrame-1.mc");
    for (int32_t t : {2500, 2625}) {
        awCacheFileIffIO io(awCacheFileIO::kWrite, "mcc");
        ASSERT_TRUE(io.Open(names->GetFrameFileName(t)));
        ASSERT_TRUE(io.WriteHeader("0.1", t, t));
        ASSERT_TRUE(io.BeginTimeBlock());
        ASSERT_TRUE(WriteValues(io, {"shape", kFloatVectorArray, Points(t)}));
        ASSERT_TRUE(io.EndTimeBlock());
    }
    names->Release();
    std::fclose(std::fopen((dir / "pfFrame99.txt").c_str(), "w"));  // outside the range: not a time

    FbxCache* c = MayaCache(mgr.m, dir / "pf.xml");
    ASSERT_TRUE(c->OpenFileForRead());
    float* p = nullptr;
    unsigned length = 0;
    ASSERT_TRUE(c->Read(&p, length, CacheTime(2625)));
    EXPECT_FLOAT_EQ(p[0], 2625 / 250.0f);
    ASSERT_TRUE(c->Read(&p, length, CacheTime(2500)));
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    ASSERT_TRUE(c->Read(&p, length, CacheTime(2550)));  // linear between the two frame files
    EXPECT_FLOAT_EQ(p[0], 10.0f + 0.5f * 50 / 125);
}

TEST(MayaCache, DataFileOfTheIndependentScriptReadsWithItsValues) {
    awCacheFileIffIO io(awCacheFileIO::kRead, "mcc");
    ASSERT_TRUE(io.Open(fbx_file_test::Data("cache/block.mc")));
    EXPECT_EQ(io.version, "0.1");
    EXPECT_EQ(io.end_time, 250);
    int32_t found = 0;
    ASSERT_TRUE(io.FindTime(250, found));
    ASSERT_TRUE(io.FindChannel("shape"));
    ASSERT_EQ(io.ReadSize(), 2);
    float v[6] = {};
    EXPECT_FALSE(io.ReadDoubleVectorArray(reinterpret_cast<double*>(v), 1));  // another tag: nothing read
    io.Rewind();
    ASSERT_TRUE(io.FindTime(250, found));
    ASSERT_TRUE(io.FindChannel("shape"));
    ASSERT_EQ(io.ReadSize(), 2);
    ASSERT_TRUE(io.ReadFloatVectorArray(v, 2));
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1, 2, 3, -4.5f, 0.25f, 8}));
    EXPECT_FALSE(io.FindTime(500, found));
}

TEST(MayaCache, SampleTimesOfAChannel) {
    awCacheChannel c("c", "", kFloatVectorArray);
    for (int32_t t : {0, 250, 500}) c.AddSampleTime(t);
    EXPECT_EQ(c.GetSamplingType(), kRegular);
    EXPECT_EQ(c.GetSamplingRate(), 250);
    c.AddSampleTime(600);
    EXPECT_EQ(c.GetSamplingType(), kIrregular);
    EXPECT_EQ(c.GetSampleTimes(), (std::vector<int32_t>{0, 250, 500, 600}));
    int32_t t = 0;
    EXPECT_TRUE(c.GetNextSampleTime(510, t));
    EXPECT_EQ(t, 600);
    EXPECT_TRUE(c.GetPreviousSampleTime(510, t));
    EXPECT_EQ(t, 500);
    EXPECT_FALSE(c.GetPreviousSampleTime(0, t));
    EXPECT_FALSE(c.GetNextSampleTime(600, t));

    awCacheChannel r("r", "", kFloatArray);
    r.SetSampling(250, 0, 1000);
    EXPECT_TRUE(r.IsSampleTime(750));
    EXPECT_FALSE(r.IsSampleTime(760));
    EXPECT_TRUE(r.GetNextSampleTime(260, t));
    EXPECT_EQ(t, 500);
    EXPECT_TRUE(r.GetPreviousSampleTime(260, t));
    EXPECT_EQ(t, 250);
    EXPECT_TRUE(r.GetPreviousSampleTime(2000, t));
    EXPECT_EQ(t, 1000);
    EXPECT_EQ(awCacheChannel("i", "", kInt32Array).GetInterpolation(), kPrevious);
    EXPECT_EQ(r.GetInterpolation(), kLinear);

    awCacheFile* f = awCacheFile::Create();
    int index = -1;
    EXPECT_TRUE(f->AddChannel("a", "", kFloatArray, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(f->AddChannel("a", "", kFloatArray, index));
    EXPECT_EQ(f->GetChannelCount(), 1);
    f->Release();
}

TEST(MayaCache, CacheCreatedForWritingHasItsHeaderAndItsDescriptionAtClose) {
    TempDir dir;
    Manager mgr;
    FbxCache* c = MayaCache(mgr.m, dir / "new.xml");
    FbxStatus st;
    ASSERT_TRUE(c->OpenFile(1, 0, 24.0, "points", nullptr, 0, 0, 0.0, &st, kFloatVectorArray, 0))
        << st.GetErrorString();
    EXPECT_TRUE(std::filesystem::exists(dir / "new.mc"));
    EXPECT_FALSE(std::filesystem::exists(dir / "new.xml"));
    ASSERT_TRUE(c->CloseFile(&st));
    awCacheDescription d(dir / "new.xml");
    ASSERT_TRUE(d.Read());
    EXPECT_EQ(d.GetFileType(), kOneFile);
    EXPECT_EQ(d.GetFormat(), "mcc");
    EXPECT_EQ(d.time_per_frame, 250);
    ASSERT_EQ(d.GetChannelCount(), 1);
    std::string name, interpretation;
    d.GetChannelName(0, name);
    d.GetChannelInterpretation(0, interpretation);
    EXPECT_EQ(name, "points");
    EXPECT_EQ(interpretation, "Points");
    awCacheFileIffIO io(awCacheFileIO::kRead, "mcc");
    ASSERT_TRUE(io.Open(dir / "new.mc"));
    EXPECT_EQ(io.version, "0.1");
    EXPECT_EQ(io.start_time, 0);
    EXPECT_EQ(io.end_time, 1);
}

}  // namespace

// One cache read on several threads at once, each through its own manager
// and cache object: every thread reads the values one thread reads.
TEST(MayaCache, ReadOnSeveralThreadsAtOnce) {
    TempDir dir;
    std::map<int32_t, std::vector<Values>> blocks;
    for (int32_t t = 0; t <= 1000; t += 250) blocks[t] = {{"shape", kFloatVectorArray, Points(t)}};
    WriteOneFile(dir.path, "cache", "mcx", {{"shape", kFloatVectorArray}}, blocks);
    constexpr int kThreads = 4, kRounds = 20;
    std::vector<int> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (int th = 0; th < kThreads; th++)
        threads.emplace_back([&, th] {
            for (int r = 0; r < kRounds; r++) {
                Manager mgr;
                FbxCache* c = MayaCache(mgr.m, dir / "cache.xml");
                if (!c->OpenFileForRead()) {
                    bad[(size_t)th]++;
                    continue;
                }
                const int shape = c->GetChannelIndex("shape");
                for (int32_t t : {0, 375, 500, 1000}) {
                    float* p = nullptr;
                    unsigned length = 0;
                    if (!c->Read(&p, length, CacheTime(t), unsigned(shape)) || length != 12) {
                        bad[(size_t)th]++;
                        continue;
                    }
                    for (int i = 0; i < 12; i++) bad[(size_t)th] += p[i] != float((i / 3) * 10 + i % 3 + t / 250.0);
                }
                c->CloseFile();
            }
        });
    for (std::thread& t : threads) t.join();
    for (int th = 0; th < kThreads; th++) EXPECT_EQ(bad[(size_t)th], 0) << th;
}
