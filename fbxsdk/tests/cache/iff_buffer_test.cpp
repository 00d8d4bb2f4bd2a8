// The IFF group buffer: groups kept in memory while they are written reach
// the file as the chunk layer would write them, with real sizes even on a
// stream that cannot seek, spill to the file past the buffer's limit, and
// refuse what the chunk layer refuses; the cache writer turns it on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/components/aw/awCache/awcachefileiffio.h"
#include "fbxsdk/components/iff/awiff.h"
#include "fbxsdk/tests/cache/cache_test_helpers.h"

namespace {

using iff::MakeTag;

using cache_test::Bytes;
using cache_test::FifoReader;
using cache_test::TempDir;

const awIffTag kFOR4 = MakeTag('F', 'O', 'R', '4'), kFOR8 = MakeTag('F', 'O', 'R', '8'),
               kFORM = MakeTag('F', 'O', 'R', 'M'), kLIS4 = MakeTag('L', 'I', 'S', '4'),
               kPRO4 = MakeTag('P', 'R', 'O', '4'), kCACH = MakeTag('C', 'A', 'C', 'H'),
               kMYCH = MakeTag('M', 'Y', 'C', 'H'), kDATA = MakeTag('D', 'A', 'T', 'A'),
               kTIME = MakeTag('T', 'I', 'M', 'E'), kNEST = MakeTag('N', 'E', 'S', 'T');

// The tree of the file as text: groups with their types and contents,
// chunks with their sizes and first bytes.
std::string Tree(awIffFile& f) {
    std::string out;
    for (;;) {
        awIffTag tag = 0;
        uint32_t size = 0;
        const int r = f.GetChunk(&tag, &size);
        if (r == 0) {
            std::vector<char> data(size);
            f.ReadChunkData(data.data(), size);
            out += iff::TagText(tag) + ":" + std::to_string(size) + ":" +
                   std::string(data.begin(), data.begin() + std::min<size_t>(size, 8)) + " ";
            f.SkipChunk();
        } else if (r == 31) {
            awIffTag type = 0;
            f.OpenGroup(&tag, &type);
            out += iff::TagText(tag) + " " + iff::TagText(type) + "{" + Tree(f) + "} ";
            f.CloseGroup();
        } else {
            if (r != 1 && r != 8) out += "error " + std::to_string(r);
            return out;
        }
    }
}

std::unique_ptr<awIffFile> FileOfWidth(int width) {
    if (width == 4) return std::make_unique<awIffFile4>();
    return std::make_unique<awIffFile8>();
}

std::string TreeOf(const std::string& path, int width) {
    std::unique_ptr<awIffFile> f = FileOfWidth(width);
    if (!f->Open(path.c_str(), "r")) return "unreadable";
    return Tree(*f);
}

using Script = std::function<void(awIffFile&)>;

// Writes the script to a file, with the group buffer on or off.
void WriteScript(const std::string& path, int width, bool buffered, const Script& script) {
    std::unique_ptr<awIffFile> f = FileOfWidth(width);
    ASSERT_TRUE(f->Open(path.c_str(), "w"));
    f->SetGroupBuffer(buffered);
    script(*f);
    EXPECT_EQ(f->Close(), 0);
}

// Every way of writing a group: buffered, the file gets the bytes the chunk
// layer writes (groups of the 8-byte width unpadded in both).
TEST(IffBuffer, BufferedGroupsReachTheFileAsWritten) {
    const std::string big(70000, 'x');
    struct Case {
        const char* what;
        int width;
        Script script;
    };
    const Case cases[] = {
        {"a chunk in a group", 4,
         [](awIffFile& f) {
             f.BeginGroup(&kFOR4, &kCACH);
             f.WriteChunk(&kDATA, 5, "hello");
             f.EndGroup();
         }},
        {"a chunk of unknown size written in pieces, a typed chunk, a nested group", 4,
         [](awIffFile& f) {
             f.BeginGroup(&kFOR4, &kMYCH);
             f.BeginChunk(&kDATA);
             f.WriteChunkData("ab", 2);
             f.WriteChunkData("cde", 3);
             f.EndChunk();
             f.WriteTypedChunk(&kTIME, 3, "xyz", 7);
             f.BeginGroup(&kFOR4, &kNEST);
             f.WriteChunk(&kDATA, 1, "q");
             f.EndGroup();
             f.EndGroup();
         }},
        {"two groups, a list holding a property group", 4,
         [](awIffFile& f) {
             f.BeginGroup(&kFOR4, &kCACH);
             f.WriteChunk(&kTIME, 4, "0001");
             f.EndGroup();
             f.BeginGroup(&kLIS4, &kMYCH);
             f.BeginGroup(&kPRO4, &kNEST);
             f.WriteChunk(&kDATA, 2, "pp");
             f.EndGroup();
             f.BeginGroup(&kFOR4, &kNEST);
             f.EndGroup();
             f.EndGroup();
         }},
        {"a FORM group of two-byte alignment", 4,
         [](awIffFile& f) {
             f.BeginGroup(&kFORM, &kCACH);
             f.WriteChunk(&kDATA, 3, "abc");
             f.EndGroup();
         }},
        {"past the buffer's limit", 4,
         [&big](awIffFile& f) {
             f.BeginGroup(&kFOR4, &kCACH);
             f.WriteChunk(&kTIME, 4, "0001");
             f.BeginGroup(&kFOR4, &kNEST);
             f.BeginChunk(&kDATA);
             f.WriteChunkData(big.data(), 30000);
             f.WriteChunkData(big.data(), 40000);
             f.EndChunk();
             f.EndGroup();
             f.EndGroup();
         }},
        {"groups left open at close", 4,
         [](awIffFile& f) {
             f.BeginGroup(&kFOR4, &kCACH);
             f.BeginGroup(&kFOR4, &kNEST);
             f.WriteChunk(&kDATA, 3, "abc");
         }},
        {"the 8-byte width", 8,
         [](awIffFile& f) {
             f.BeginGroup(&kFOR8, &kMYCH);
             f.WriteChunk(&kDATA, 5, "hello");
             f.BeginGroup(&kFOR8, &kNEST);
             f.WriteTypedChunk(&kTIME, 2, "hi", 3);
             f.EndGroup();
             f.EndGroup();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteScript(dir / "plain.iff", c.width, false, c.script);
        WriteScript(dir / "buffered.iff", c.width, true, c.script);
        const std::string tree = TreeOf(dir / "plain.iff", c.width);
        EXPECT_EQ(tree.find("error"), std::string::npos) << tree;
        EXPECT_EQ(TreeOf(dir / "buffered.iff", c.width), tree);
        EXPECT_EQ(Bytes(dir / "buffered.iff"), Bytes(dir / "plain.iff"));
    }
}

// On a stream that cannot seek back, a buffered group is written with its
// real size and its chunk's, where the chunk layer alone leaves open-ended
// sizes closed by end markers.
TEST(IffBuffer, OnAPipeBufferedGroupsHaveRealSizes) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.made);
    {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(fifo.c_str(), "w"));
        f.SetGroupBuffer(true);
        EXPECT_EQ(f.BeginGroup(&kFOR4, &kCACH), 0);
        EXPECT_EQ(f.BeginChunk(&kDATA), 0);
        EXPECT_EQ(f.WriteChunkData("ab", 2), 2);
        EXPECT_EQ(f.EndChunk(), 0);
        EXPECT_EQ(f.BeginGroup(&kFOR4, &kNEST), 0);
        EXPECT_EQ(f.WriteChunk(&kTIME, 4, "0001"), 0);
        EXPECT_EQ(f.EndGroup(), 0);
        EXPECT_EQ(f.EndGroup(), 0);
        EXPECT_EQ(f.Close(), 0);
    }
    const std::vector<uint8_t> got = reader.Join();
    const std::vector<uint8_t> want = {'F', 'O', 'R', '4', 0,   0,   0,   40,  'C', 'A', 'C', 'H', 'D', 'A', 'T', 'A',
                                       0,   0,   0,   2,   'a', 'b', 0,   0,   'F', 'O', 'R', '4', 0,   0,   0,   16,
                                       'N', 'E', 'S', 'T', 'T', 'I', 'M', 'E', 0,   0,   0,   4,   '0', '0', '0', '1'};
    EXPECT_EQ(got, want);
}

// What the chunk layer refuses, the buffer refuses with the same codes.
TEST(IffBuffer, RefusalsAreTheChunkLayers) {
    struct Case {
        const char* what;
        std::function<int(awIffFile&)> run;
        int code;
    };
    const Case cases[] = {
        {"data beyond the declared size",
         [](awIffFile& f) {
             f.BeginGroup(&kFOR4, &kCACH);
             f.BeginChunk(&kDATA, 2);
             return f.WriteChunkData("abc", 3) == 0 ? iff::fileLibError : 0;
         },
         iff::kDoesNotFit},
        {"a chunk ended short of its declared size",
         [](awIffFile& f) {
             f.BeginGroup(&kFOR4, &kCACH);
             f.BeginChunk(&kDATA, 4);
             f.WriteChunkData("ab", 2);
             return f.EndChunk();
         },
         iff::kBadSize},
        {"a property group outside a list",
         [](awIffFile& f) {
             f.BeginGroup(&kFOR4, &kCACH);
             return f.BeginGroup(&kPRO4, &kNEST);
         },
         iff::kPropertyOutsideList},
        {"a negative group type",
         [](awIffFile& f) {
             const awIffTag negative = 0x80000000u | kNEST;
             f.BeginGroup(&kFOR4, &kCACH);
             return f.BeginGroup(&kFOR4, &negative);
         },
         iff::kNegativeType},
        {"a data chunk at the top of the file", [](awIffFile& f) { return f.WriteChunk(&kDATA, 1, "a"); },
         iff::kNotAGroupAtTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const bool buffered : {false, true}) {
            awIffFile4 f;
            ASSERT_TRUE(f.Open((dir / "refused.iff").c_str(), "w"));
            f.SetGroupBuffer(buffered);
            EXPECT_EQ(c.run(f), c.code) << (buffered ? "buffered" : "plain");
            f.CloseUnfinished();
        }
    }
}

// The cache writer writes its groups through the chunk layer, their sizes
// patched as they end: a time block reads back with its channel.
TEST(IffBuffer, CacheWriterWritesGroupsThatReadBack) {
    TempDir dir;
    const std::string path = dir / "frame.mcx";
    {
        awCacheFileIffIO io(awCacheFileIO::kWrite, "mcx");
        ASSERT_TRUE(io.Open(path));
        ASSERT_TRUE(io.WriteHeader("0.1", 250, 500));
        ASSERT_TRUE(io.BeginTimeBlock());
        ASSERT_TRUE(io.WriteTime(250));
        const float points[6] = {1, 2, 3, 4, 5, 6};
        ASSERT_TRUE(io.WriteChannelName("points"));
        ASSERT_TRUE(io.WriteFloatVectorArray(points, 2));
        ASSERT_TRUE(io.EndTimeBlock());
        io.Close();
    }
    const std::string tree = TreeOf(path, 8);
    EXPECT_EQ(tree.find("error"), std::string::npos) << tree;
    EXPECT_NE(tree.find("FOR8 MYCH{TIME:4:"), std::string::npos) << tree;
    awCacheFileIffIO in(awCacheFileIO::kRead, "mcx");
    ASSERT_TRUE(in.Open(path));
    EXPECT_EQ(in.start_time, 250);
    EXPECT_EQ(in.end_time, 500);
    ASSERT_TRUE(in.NextTimeBlock());
    int32_t t = 0;
    ASSERT_TRUE(in.ReadTime(t));
    EXPECT_EQ(t, 250);
    std::string name;
    ASSERT_TRUE(in.ReadChannelName(name));
    EXPECT_EQ(name, "points");
    EXPECT_EQ(in.ReadSize(), 2);
    float back[6] = {};
    ASSERT_TRUE(in.ReadFloatVectorArray(back, 2));
    EXPECT_EQ(back[5], 6.0f);
}

}  // namespace
