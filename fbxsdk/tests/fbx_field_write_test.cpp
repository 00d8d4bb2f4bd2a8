// The field layer's writing side: what it writes reads back value for value
// in both layouts, and misuse is refused with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbxembeddedfilecallback.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/fbxvideo.h"
#include "fbxsdk/scene/animation/fbxtimecode.h"

using namespace fbxsdk;

namespace {

// A file of one version written through the field layer, laid out binary
// or as text.
struct Written {
    FbxRecordFile file;
    FbxIO io;
    FbxStatus status;
    std::vector<uint8_t> bytes;
    Written(int version, bool binary) : file(version) { io.ProjectCreateOnWriter(&file.Writer(), binary, &status); }
    bool Finish(bool binary) {
        io.ProjectCloseWriter();
        return file.Finish(binary, bytes, &status);
    }
};

void WriteSample(FbxIO& io) {
    io.WriteComment(" Sample section");
    io.FieldWriteBegin("Sample");
    io.FieldWriteC("Model::Cube");
    io.FieldWriteBlockBegin();
    io.FieldWriteI("Int", -7);
    io.FieldWriteLL("Long", 1LL << 40);
    io.FieldWriteD("Double", 0.125);
    io.FieldWriteB("Bool", true);
    io.FieldWriteCH("Char", 'T');
    io.FieldWriteC("Text", "a b");
    const double v3[3] = {1, 2, 3};
    io.FieldWrite3D("Vector", v3);
    io.FieldWriteBegin("Mixed");
    io.FieldWriteF(1.5f);
    io.FieldWriteShort(-3);
    io.FieldWriteByte(9);
    io.FieldWriteUI(4000000000u);
    io.FieldWriteEnd();
    io.FieldWriteT("Time", FbxTime(FbxTime::kTicksPerSecond));
    io.FieldWriteTS("Span", FbxTimeSpan(FbxTime(0), FbxTime(2 * FbxTime::kTicksPerSecond)));
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
}

}  // namespace

TEST(FbxFieldWrite, ValuesReadBackInBothLayouts) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        Written out(7400, binary);
        WriteSample(out.io);
        ASSERT_FALSE(out.status.Error()) << out.status.GetErrorString();
        EXPECT_EQ(out.io.FieldWriteDepth(), 0);
        ASSERT_TRUE(out.Finish(binary));
        const std::string text(out.bytes.begin(), out.bytes.end());
        // Comment lines belong to the text layout only.
        EXPECT_EQ(text.find("; Sample section") != std::string::npos, !binary);

        FbxIO in;
        ASSERT_TRUE(in.ProjectOpenMemory(out.bytes.data(), out.bytes.size()));
        ASSERT_TRUE(in.FieldReadBegin("Sample"));
        EXPECT_STREQ(in.FieldReadC(), "Model::Cube");
        ASSERT_TRUE(in.FieldReadBlockBegin());
        EXPECT_EQ(in.FieldReadI("Int", 0), -7);
        ASSERT_TRUE(in.FieldReadBegin("Long"));
        EXPECT_EQ(in.FieldReadLL(), 1LL << 40);
        in.FieldReadEnd();
        EXPECT_EQ(in.FieldReadD("Double", 0), 0.125);
        EXPECT_EQ(in.FieldReadI("Bool", 0), 1);
        ASSERT_TRUE(in.FieldReadBegin("Char"));
        EXPECT_EQ(in.FieldReadCH(), 'T');
        in.FieldReadEnd();
        EXPECT_STREQ(in.FieldReadC("Text", ""), "a b");
        ASSERT_TRUE(in.FieldReadBegin("Vector"));
        ASSERT_EQ(in.FieldReadGetCount(), 3);
        for (double expect : {1.0, 2.0, 3.0}) EXPECT_EQ(in.FieldReadD(), expect);
        in.FieldReadEnd();
        ASSERT_TRUE(in.FieldReadBegin("Mixed"));
        ASSERT_EQ(in.FieldReadGetCount(), 4);
        EXPECT_EQ(in.FieldReadF(), 1.5f);
        EXPECT_EQ(in.FieldReadI(), -3);
        EXPECT_EQ(in.FieldReadI(), 9);
        // The binary value keeps the unsigned bits; the text prints the
        // number, which a 32-bit read saturates and a real read keeps.
        if (binary)
            EXPECT_EQ((unsigned)in.FieldReadI(), 4000000000u);
        else
            EXPECT_EQ(in.FieldReadD(), 4000000000.0);
        in.FieldReadEnd();
        // Times of these files count in the legacy unit.
        ASSERT_TRUE(in.FieldReadBegin("Time"));
        EXPECT_EQ(in.FieldReadLL(), FbxTimeToLegacyTicks(FbxTime::kTicksPerSecond));
        in.FieldReadEnd();
        ASSERT_TRUE(in.FieldReadBegin("Span"));
        ASSERT_EQ(in.FieldReadGetCount(), 2);
        EXPECT_EQ(in.FieldReadLL(), 0);
        EXPECT_EQ(in.FieldReadLL(), FbxTimeToLegacyTicks(2 * FbxTime::kTicksPerSecond));
        in.FieldReadEnd();
        in.FieldReadBlockEnd();
        in.FieldReadEnd();
    }
}

TEST(FbxFieldWrite, OldFilesWriteTimesAsSeconds) {
    Written out(2000, true);
    out.io.FieldWriteT("Time", FbxTime(3 * FbxTime::kTicksPerSecond / 2));
    ASSERT_TRUE(out.Finish(true));
    FbxIO in;
    ASSERT_TRUE(in.ProjectOpenMemory(out.bytes.data(), out.bytes.size()));
    ASSERT_TRUE(in.FieldReadBegin("Time"));
    ASSERT_EQ(in.FieldGetCurrentInstance()->GetValueType(0), 'D');
    EXPECT_EQ(in.FieldReadD(), 1.5);
}

TEST(FbxFieldWrite, ArraysReadBackPackedOrGathered) {
    Written out(7400, true);
    out.io.FieldWriteBegin("Doubles");
    const double d[4] = {1, 2, 3, 4};
    EXPECT_TRUE(out.io.FieldWriteArrayD(4, d));
    out.io.FieldWriteEnd();
    // Two ints out of each record of three.
    struct Record {
        int a, b, skipped;
    };
    const Record r[3] = {{1, 2, 99}, {3, 4, 99}, {5, 6, 99}};
    out.io.FieldWriteBegin("Pairs");
    EXPECT_TRUE(out.io.FieldWriteArrayI(3, &r[0].a, 2, (int)sizeof(Record)));
    out.io.FieldWriteEnd();
    const bool b[3] = {true, false, true};
    out.io.FieldWriteBegin("Bools");
    EXPECT_TRUE(out.io.FieldWriteArrayB(3, b));
    out.io.FieldWriteEnd();
    ASSERT_FALSE(out.status.Error()) << out.status.GetErrorString();
    ASSERT_TRUE(out.Finish(true));

    FbxIO in;
    ASSERT_TRUE(in.ProjectOpenMemory(out.bytes.data(), out.bytes.size()));
    ASSERT_TRUE(in.FieldReadBegin("Doubles"));
    const FbxIOArray<double> doubles = in.FieldReadArrayD();
    ASSERT_EQ(doubles.count, 4);
    EXPECT_EQ(std::vector<double>(doubles.data, doubles.data + 4), std::vector<double>(d, d + 4));
    in.FieldReadEnd();
    ASSERT_TRUE(in.FieldReadBegin("Pairs"));
    const FbxIOArray<int32_t> pairs = in.FieldReadArrayI();
    ASSERT_EQ(pairs.count, 6);
    EXPECT_EQ(std::vector<int>(pairs.data, pairs.data + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    in.FieldReadEnd();
    ASSERT_TRUE(in.FieldReadBegin("Bools"));
    const FbxIOArray<bool> bools = in.FieldReadArrayB();
    ASSERT_EQ(bools.count, 3);
    EXPECT_TRUE(bools.data[0]);
    EXPECT_FALSE(bools.data[1]);
    EXPECT_TRUE(bools.data[2]);
}

TEST(FbxFieldWrite, MisuseIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        int version;
        bool binary;
        void (*write)(FbxIO&);
        const char* message;
    };
    const Case cases[] = {
        {"value without a field", 7400, true, [](FbxIO& io) { io.FieldWriteI(1); },
         "Write field error : Field not opened"},
        {"field inside a field without its block", 7400, true,
         [](FbxIO& io) {
             io.FieldWriteBegin("A");
             io.FieldWriteBegin("B");
         },
         "Begin Field error: last field not closed"},
        {"block without a field", 7400, true, [](FbxIO& io) { io.FieldWriteBlockBegin(); },
         "Write field error : Field not opened"},
        {"end without a field", 7400, true, [](FbxIO& io) { io.FieldWriteEnd(); },
         "Write field error : Field not opened"},
        {"null string", 7400, true, [](FbxIO& io) { io.FieldWriteC("Name", nullptr); },
         "Write field error : NULL value"},
        {"array in an FBX 6 file", 6100, true,
         [](FbxIO& io) {
             const int v[1] = {1};
             io.FieldWriteBegin("A");
             io.FieldWriteArrayI(1, v);
         },
         "Write field error : Arrays are not supported in FBX files versions prior to 7.0"},
        {"negative count", 7400, true,
         [](FbxIO& io) {
             const int v[1] = {1};
             io.FieldWriteBegin("A");
             io.FieldWriteArrayI(-1, v);
         },
         "Write Array Count : negative count"},
        {"null array", 7400, true,
         [](FbxIO& io) {
             io.FieldWriteBegin("A");
             io.FieldWriteArrayD(2, nullptr);
         },
         "Write Field Error : NULL pointer received"},
        {"empty items", 7400, true,
         [](FbxIO& io) {
             const double v[1] = {1};
             io.FieldWriteBegin("A");
             io.FieldWriteArrayD(1, v, 0);
         },
         "Write Array Error : Size must be at least one"},
        {"too many entries", 7400, true,
         [](FbxIO& io) {
             const double v[1] = {1};
             io.FieldWriteBegin("A");
             io.FieldWriteArrayD(1 << 20, v, 1 << 11);
         },
         "Write Array Error : Attempt to write too many entries in the array"},
        {"raw value beyond a text line", 7400, false,
         [](FbxIO& io) {
             const std::vector<char> raw(3000, 'x');
             io.FieldWriteBegin("A");
             io.FieldWriteR(raw.data(), (int)raw.size());
         },
         "Raw data size too large for current file mode"},
    };
    for (const Case& c : cases) {
        Written out(c.version, c.binary);
        c.write(out.io);
        EXPECT_TRUE(out.status.Error()) << c.what;
        EXPECT_STREQ(out.status.GetErrorString(), c.message) << c.what;
    }
}

// The writers' file goes out through a buffer of the cache size: the same
// bytes whatever its size, in as many writes as the buffer makes.
// A media file goes in as raw values of at most 512 KiB, from the second
// name when the first names nothing; each file once per output file; the
// callback, when there is one, has the first say.
TEST(FbxFieldWrite, EmbeddedFilesAreChunkedAndWrittenOncePerFile) {
    std::vector<uint8_t> media(524288 + 1000);
    for (size_t i = 0; i < media.size(); i++) media[i] = (uint8_t)(i * 13 + 1);
    const std::string path = testing::TempDir() + "/embedded_media.bin";
    {
        FbxFile f;
        ASSERT_TRUE(f.Open(path.c_str(), FbxFile::eCreateWriteOnly, true));
        ASSERT_EQ(f.Write(media.data(), media.size()), media.size());
        f.Close();
    }
    struct Giving : FbxEmbeddedFileCallback {
        int asked = 0;
        EState OnEmbeddedFileRead(const FbxClassId&, const char*, const void*, size_t) override { return eFailure; }
        EState OnEmbeddedFileWrite(const FbxClassId& owner, const char* file, std::vector<uint8_t>& content) override {
            asked++;
            if (owner != FbxVideo::ClassId || std::strcmp(file, "given.png") != 0) return eWriteFile;
            content = {1, 2, 3};
            return eHandled;
        }
    } callback;
    Written out(7400, true);
    out.io.SetEmbeddedFileCallback(&callback);
    auto field = [&](const char* name, const char* first, const char* second) {
        out.io.FieldWriteBegin(name);
        const bool ok = out.io.FieldWriteEmbeddedFile(first, second, FbxVideo::ClassId);
        out.io.FieldWriteEnd();
        return ok;
    };
    const std::string missing = testing::TempDir() + "/no_such_media.bin";
    EXPECT_TRUE(field("First", missing.c_str(), path.c_str()));
    EXPECT_TRUE(field("Again", missing.c_str(), path.c_str()));
    EXPECT_FALSE(field("Nothing", (missing + "2").c_str(), nullptr));
    EXPECT_TRUE(field("Given", "given.png", nullptr));
    EXPECT_EQ(callback.asked, 3);
    ASSERT_TRUE(out.Finish(true));

    FbxIOTree tree;
    FbxIO in;
    ASSERT_TRUE(in.ProjectOpenMemory(out.bytes.data(), out.bytes.size()));
    ASSERT_TRUE(FbxReadTree(in, tree));
    ASSERT_EQ(tree.records.size(), 4u);
    // Each raw value is its type code, a 32-bit length and the bytes.
    const FbxIORecord& first = tree.records[0];
    ASSERT_EQ(first.value_count, 2);
    ASSERT_EQ(first.raw.size(), media.size() + 10);
    uint32_t length = 0;
    std::memcpy(&length, first.raw.data() + 1, 4);
    EXPECT_EQ(length, 524288u);
    std::vector<uint8_t> back(first.raw.begin() + 5, first.raw.begin() + 5 + 524288);
    back.insert(back.end(), first.raw.begin() + 524288 + 10, first.raw.end());
    EXPECT_EQ(back, media);
    EXPECT_EQ(tree.records[1].value_count, 0);
    EXPECT_EQ(tree.records[2].value_count, 0);
    const FbxIORecord& given = tree.records[3];
    ASSERT_EQ(given.value_count, 1);
    EXPECT_EQ(std::vector<uint8_t>(given.raw.begin() + 5, given.raw.end()), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(FbxOutputBuffer, TheCacheSizeSetsTheWritesNotTheBytes) {
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 7);
    struct Case {
        int kib;
        int writes;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 5}, Case{8, 1}}) {
        const std::string path = testing::TempDir() + "/output_buffer_" + std::to_string(c.kib) + ".fbx";
        FbxOutputTarget target;
        FbxStatus status;
        ASSERT_TRUE(target.Create(path.c_str(), &status)) << status.GetErrorString();
        target.SetCacheSize(c.kib);
        std::vector<uint8_t> copy = bytes;
        ASSERT_TRUE(target.Deliver(copy, true, &status)) << status.GetErrorString();
        EXPECT_EQ(target.GetWriteCount(), c.writes) << c.kib;
        FbxFile in;
        ASSERT_TRUE(in.Open(path.c_str(), FbxFile::eReadOnly, true));
        std::vector<uint8_t> back(bytes.size() + 1);
        EXPECT_EQ(in.Read(back.data(), back.size()), bytes.size());
        back.resize(bytes.size());
        EXPECT_EQ(back, bytes) << c.kib;
        in.Close();
    }
}
