// IFF chunk files of both widths: exact bytes of groups and chunks, sizes
// patched on close, open-ended chunks on a pipe, structural errors and
// hostile sizes, and the tree walk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fbxsdk/tests/cache/cache_test_helpers.h"
#include "fbxsdk/components/iff/awiff.h"

namespace {

using iff::MakeTag;

using cache_test::Bytes;
using cache_test::FifoReader;
using cache_test::TempDir;


void Write(const std::string& path, const std::vector<uint8_t>& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// Builds file bytes: tags as text, 32-bit big-endian numbers.
struct Builder {
    std::vector<uint8_t> b;
    Builder& tag(const char* t) {
        b.insert(b.end(), t, t + 4);
        return *this;
    }
    Builder& be32(uint32_t v) {
        for (int i = 3; i >= 0; i--) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Builder& be64(uint64_t v) { return be32(uint32_t(v >> 32)).be32(uint32_t(v)); }
    Builder& raw(std::initializer_list<uint8_t> v) {
        b.insert(b.end(), v);
        return *this;
    }
};

const uint32_t kFOR4 = MakeTag('F', 'O', 'R', '4'), kFOR8 = MakeTag('F', 'O', 'R', '8'),
               kFORM = MakeTag('F', 'O', 'R', 'M'), kCACH = MakeTag('C', 'A', 'C', 'H'),
               kDATA = MakeTag('D', 'A', 'T', 'A'), kLIST = MakeTag('L', 'I', 'S', 'T');

TEST(Iff, GroupWithAChunkOnASeekableFileHasItsSizePatched) {
    TempDir dir;
    awIffFile4 f;
    ASSERT_TRUE(f.Open((dir / "a.iff").c_str(), "w"));
    const awIffTag type = kCACH, chunk = kDATA;
    ASSERT_EQ(f.BeginGroup(&kFOR4, &type), 0);
    ASSERT_EQ(f.WriteChunk(&chunk, 5, "hello"), 0);
    ASSERT_EQ(f.EndGroup(), 0);
    ASSERT_EQ(f.Close(), 0);
    const std::vector<uint8_t> want =
        Builder().tag("FOR4").be32(20).tag("CACH").tag("DATA").be32(5).raw({'h', 'e', 'l', 'l', 'o', 0, 0, 0}).b;
    EXPECT_EQ(Bytes(dir / "a.iff"), want);
    EXPECT_EQ(f.Close(), -1);
}

TEST(Iff, DataChunksArePaddedToTheirGroupsAlignment) {
    TempDir dir;
    struct Case {
        const char* group;
        int width;
        size_t chunk_bytes;  // header, data and padding; the group itself is not padded
    } cases[] = {{"FOR4", 4, 8 + 3 + 1}, {"FORM", 4, 8 + 3 + 1}, {"FOR8", 8, 16 + 3 + 5}};
    for (const Case& c : cases) {
        std::unique_ptr<awIffFile> f;
        if (c.width == 4)
            f = std::make_unique<awIffFile4>();
        else
            f = std::make_unique<awIffFile8>();
        const std::string path = dir / (std::string(c.group) + ".iff");
        ASSERT_TRUE(f->Open(path.c_str(), "w"));
        const awIffTag g = MakeTag(c.group[0], c.group[1], c.group[2], c.group[3]), type = kCACH, chunk = kDATA;
        ASSERT_EQ(f->BeginGroup(&g, &type), 0);
        ASSERT_EQ(f->WriteChunk(&chunk, 3, "abc"), 0);
        ASSERT_EQ(f->EndGroup(), 0);
        ASSERT_EQ(f->Close(), 0);
        const size_t header = c.width == 4 ? 8 : 16;
        EXPECT_EQ(Bytes(path).size(), header + 4 + c.chunk_bytes) << c.group;
        // and reads back
        ASSERT_TRUE(f->Open(path.c_str(), "r"));
        awIffTag tag = 0, ty = 0;
        ASSERT_EQ(f->OpenGroup(&tag, &ty), 0) << c.group;
        EXPECT_EQ(tag, g);
        EXPECT_EQ(ty, kCACH);
        uint32_t size = 0;
        const char* data = static_cast<const char*>(f->ReadChunk(&tag, &size));
        ASSERT_NE(data, nullptr) << c.group;
        EXPECT_EQ(size, 3u);
        EXPECT_EQ(std::string(data, 3), "abc");
        EXPECT_EQ(f->GetChunk(&tag, &size), 1) << c.group;  // end of the group
        EXPECT_EQ(f->CloseGroup(), 0);
        f->Close();
    }
}

// An 8-byte-wide group is 4 bytes (its type) more than a multiple of 8 and
// the next one follows it unpadded: a cache's header group, then a time block.
TEST(Iff, EightByteGroupsFollowEachOtherUnpadded) {
    TempDir dir;
    std::vector<uint8_t> file;
    auto tag = [&](const char* t) { file.insert(file.end(), t, t + 4); };
    auto size = [&](uint64_t n) {
        for (int i = 7; i >= 0; i--) file.push_back(uint8_t(n >> (8 * i)));
    };
    auto group = [&](const char* type, const char* chunk, const char* data4) {
        tag("FOR8");
        tag("\0\0\0\0");
        size(4 + 16 + 8);
        tag(type);
        tag(chunk);
        tag("\0\0\0\0");
        size(4);
        tag(data4);
        tag("\0\0\0\0");
    };
    group("CACH", "VRSN", "0.1");
    group("MYCH", "TIME", "\0\0\0\x07");
    const std::string path = dir / "two.mcx";
    Write(path, file);

    awIffFile8 f;
    ASSERT_TRUE(f.Open(path.c_str(), "r"));
    awIffTag t = 0, type = 0;
    ASSERT_EQ(f.OpenGroup(&t, &type), 0);
    EXPECT_EQ(type, kCACH);
    EXPECT_EQ(f.CloseGroup(), 0);
    ASSERT_EQ(f.OpenGroup(&t, &type), 0);
    EXPECT_EQ(t, MakeTag('F', 'O', 'R', '8'));
    EXPECT_EQ(type, MakeTag('M', 'Y', 'C', 'H'));
    uint32_t n = 0;
    const uint8_t* data = static_cast<const uint8_t*>(f.ReadChunk(&t, &n));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(t, MakeTag('T', 'I', 'M', 'E'));
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(data[3], 7);
    EXPECT_EQ(f.CloseGroup(), 0);
    f.Close();
}

TEST(Iff, ClosingPatchesEveryGroupAndChunkStillOpen) {
    TempDir dir;
    const std::string path = dir / "open.iff";
    {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(path.c_str(), "w"));
        const awIffTag outer = kCACH, inner = MakeTag('I', 'N', 'N', 'R'), chunk = kDATA;
        ASSERT_EQ(f.BeginGroup(&kFOR4, &outer), 0);
        ASSERT_EQ(f.BeginGroup(&kFOR4, &inner), 0);
        ASSERT_EQ(f.BeginChunk(&chunk), 0);
        ASSERT_EQ(f.WriteChunkData("xyz", 3), 3);
        ASSERT_EQ(f.Close(), 0);
    }
    const std::vector<uint8_t> want = Builder()
                                          .tag("FOR4")
                                          .be32(4 + 8 + 4 + 8 + 4)
                                          .tag("CACH")
                                          .tag("FOR4")
                                          .be32(4 + 8 + 4)
                                          .tag("INNR")
                                          .tag("DATA")
                                          .be32(3)
                                          .raw({'x', 'y', 'z', 0})
                                          .b;
    EXPECT_EQ(Bytes(path), want);
}

TEST(Iff, OnAPipeSizesStayOpenEndedWithEndMarkers) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.made);
    {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(fifo.c_str(), "w"));
        const awIffTag type = kCACH, chunk = kDATA;
        EXPECT_EQ(f.BeginGroup(&kFOR4, &type), 0);
        EXPECT_EQ(f.BeginChunk(&chunk), 0);
        EXPECT_EQ(f.WriteChunkData("ab", 2), 2);
        EXPECT_EQ(f.EndChunk(), 0);
        EXPECT_EQ(f.EndGroup(), 0);
        EXPECT_EQ(f.Close(), 0);
    }
    const std::vector<uint8_t> got = reader.Join();
    const std::vector<uint8_t> want = Builder()
                                          .tag("FOR4")
                                          .be32(0x80000002)
                                          .tag("CACH")
                                          .tag("DATA")
                                          .be32(0x80000002)
                                          .raw({'a', 'b', 0, 0})
                                          .tag("EOVC")
                                          .be32(0x80000000)
                                          .tag("GEND")
                                          .be32(0)
                                          .b;
    EXPECT_EQ(got, want);
}

TEST(Iff, DescriptorNamesReadAndWriteOpenDescriptors) {
    TempDir dir;
    const std::string path = dir / "fd.iff";
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(("fd:" + std::to_string(out)).c_str(), "w"));
        const awIffTag type = kCACH, chunk = kDATA;
        ASSERT_EQ(f.BeginGroup(&kFOR4, &type), 0);
        ASSERT_EQ(f.WriteChunk(&chunk, 2, "hi"), 0);
        ASSERT_EQ(f.EndGroup(), 0);
        ASSERT_EQ(f.Close(), 0);
    }
    ::close(out);
    EXPECT_EQ(Bytes(path).size(), 8u + 4 + 8 + 4);  // a seekable descriptor: sizes patched
    const int in = ::open(path.c_str(), O_RDONLY);
    awIffFile4 r;
    ASSERT_TRUE(r.Open(("fd:" + std::to_string(in)).c_str(), "r"));
    ::close(in);  // the handle holds a copy
    awIffTag tag = 0, type = 0;
    ASSERT_EQ(r.OpenGroup(&tag, &type), 0);
    uint32_t size = 0;
    ASSERT_NE(r.ReadChunk(&tag, &size), nullptr);
    EXPECT_EQ(size, 2u);
    for (const char* bad : {"fd:", "fd:x", "fd:-1", "fd:99999"}) EXPECT_FALSE(awIffFile4().Open(bad, "r")) << bad;

    // A pipe name runs its words as a program's arguments: the chunk file is
    // the program's output.
    for (const std::string& prefix : {std::string("pipe:"), std::string("|")}) {
        awIffFile4 p;
        ASSERT_TRUE(p.Open((prefix + "cat " + path).c_str(), "r")) << prefix;
        ASSERT_EQ(p.OpenGroup(&tag, &type), 0) << prefix;
        ASSERT_NE(p.ReadChunk(&tag, &size), nullptr) << prefix;
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(p.Close(), 0);
    }
    const std::string marker = dir / "marker";
    awIffFile4 quoted;
    // cat fails on a file of that name and prints nothing, so there is no
    // chunk file to open; no shell ran "touch".
    EXPECT_FALSE(quoted.Open(("pipe:cat " + path + ";touch " + marker).c_str(), "r"));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A file of one group holding DATA "bytes", as WriteChunk makes it.
const std::vector<uint8_t> kSmall =
    Builder().tag("FOR4").be32(20).tag("CACH").tag("DATA").be32(5).raw({'b', 'y', 't', 'e', 's', 0, 0, 0}).b;

std::string MemName(const void* p, size_t size) {
    return "mem:" + std::to_string(reinterpret_cast<uintptr_t>(p)) + "," + std::to_string(size);
}

// Reopening a file for reading by its own name rewinds it; another mode
// opens it anew.
TEST(Iff, ReopeningRewindsOrOpensAnew) {
    TempDir dir;
    Write(dir / "small.mc", kSmall);
    awIffFile4 f;
    ASSERT_TRUE(f.Open((dir / "small.mc").c_str(), "r"));
    awIffTag tag = 0, type = 0;
    ASSERT_EQ(f.OpenGroup(&tag, &type), 0);
    uint32_t size = 0;
    ASSERT_NE(f.ReadChunk(&tag, &size), nullptr);
    ASSERT_TRUE(f.Reopen(nullptr, "r"));
    EXPECT_EQ(f.Tell(), 0);
    ASSERT_EQ(f.OpenGroup(&tag, &type), 0);
    const char* data = static_cast<const char*>(f.ReadChunk(&tag, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, size), "bytes");
    // For writing: a new file of that name.
    ASSERT_TRUE(f.Reopen((dir / "small.mc").c_str(), "w"));
    EXPECT_EQ(f.Close(), 0);
    EXPECT_TRUE(Bytes(dir / "small.mc").empty());
    EXPECT_FALSE(f.Reopen((dir / "missing.mc").c_str(), "r"));
}

// A handle reopened by another name or mode is the same handle, open on
// the new file; one that cannot be reopened is released.
TEST(Iff, AReopenedHandleIsTheSameHandle) {
    TempDir dir;
    Write(dir / "small.mc", kSmall);
    iff::ChunkFile* file = iff::CfOpen((dir / "small.mc").c_str(), "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(iff::CfReopen((dir / "other.mc").c_str(), "w", file), file);
    EXPECT_EQ(file->Name(), dir / "other.mc");
    EXPECT_TRUE(file->Writing());
    EXPECT_EQ(iff::CfReopen((dir / "small.mc").c_str(), "r", file), file);
    EXPECT_FALSE(file->Writing());
    EXPECT_EQ(iff::CfReopen((dir / "missing.mc").c_str(), "r", file), nullptr);
}

TEST(Iff, ChunksLaidOutInTheWriteBufferMatchWrittenChunks) {
    TempDir dir;
    std::vector<uint8_t> block(64, 0xEE);
    for (const std::string& name : {dir / "buffered.mc", MemName(block.data(), block.size())}) {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(name.c_str(), "w")) << name;
        const awIffTag type = kCACH, chunk = kDATA;
        ASSERT_EQ(f.BeginGroup(&kFOR4, &type), 0);
        // Room for 8 bytes asked, 5 used: the size is rewritten at the end.
        char* p = static_cast<char*>(f.BeginChunkInBuffer(&chunk, 8));
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(f.BeginChunkInBuffer(&chunk, 8), nullptr);  // one at a time
        std::memcpy(p, "bytes", 5);
        EXPECT_EQ(f.EndChunkInBuffer(9), iff::kBadSize);  // more than reserved
        ASSERT_EQ(f.EndChunkInBuffer(5), 0);
        ASSERT_EQ(f.EndGroup(), 0);
        ASSERT_EQ(f.Close(), 0);
    }
    EXPECT_EQ(Bytes(dir / "buffered.mc"), kSmall);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 28), kSmall);
    EXPECT_EQ(block[28], 0xEE);

    // A raw block written through the write buffer.
    awIffFile8 raw;
    ASSERT_TRUE(raw.Open((dir / "raw").c_str(), "w"));
    char* w = static_cast<char*>(raw.GetWriteBuffer(4));
    ASSERT_NE(w, nullptr);
    std::memcpy(w, "abcdef", 6);
    EXPECT_EQ(raw.CommitWriteBuffer(13), iff::kBadSize);  // beyond the reserved 4 + 8
    EXPECT_EQ(raw.CommitWriteBuffer(0), 0);
    raw.CloseUnfinished();
    EXPECT_EQ(Bytes(dir / "raw"), std::vector<uint8_t>({'a', 'b', 'c', 'd'}));
}

TEST(Iff, BlocksAreReadWithoutMovingAndBytesGivenBack) {
    TempDir dir;
    Write(dir / "small.mc", kSmall);
    std::vector<uint8_t> copy = kSmall;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], kSmall.data(), kSmall.size()), ssize_t(kSmall.size()));
    ::close(ends[1]);
    for (const std::string& name :
         {dir / "small.mc", MemName(copy.data(), copy.size()), "fd:" + std::to_string(ends[0])}) {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(name.c_str(), "r")) << name;
        awIffTag tag = 0, type = 0;
        ASSERT_EQ(f.OpenGroup(&tag, &type), 0) << name;
        uint32_t size = 0;
        ASSERT_EQ(f.GetChunk(&tag, &size), 0);
        const char* block = static_cast<const char*>(f.ReadChunkBlock(5));
        ASSERT_NE(block, nullptr) << name;
        EXPECT_EQ(std::string(block, 5), "bytes") << name;
        EXPECT_EQ(f.ReadChunkBlock(6), nullptr);  // more than the chunk holds
        char text[6] = {};
        if (name.rfind("mem:", 0) == 0) {  // the memory's own bytes: the chunk has not moved
            ASSERT_EQ(f.ReadChunkData(text, 2), 2);
            EXPECT_EQ(std::string(text, 2), "by") << name;
        } else {
            // Read into the handle's block: given back to be read again.
            ASSERT_EQ(f.UnreadChunkData("bytes", 5), 5);
            ASSERT_EQ(f.ReadChunkData(text, 2), 2);
            EXPECT_EQ(std::string(text, 2), "by") << name;
        }
        EXPECT_EQ(f.UnreadChunkData("y", 1), 1);
        EXPECT_EQ(f.UnreadChunkData("xyz", 3), 0);  // more than was read
        EXPECT_EQ(iff::fileLibError, iff::kDoesNotFit);
        ASSERT_EQ(f.ReadChunkData(text, 4), 4);
        EXPECT_EQ(std::string(text, 4), "ytes") << name;
        f.Close();
    }
    ::close(ends[0]);
    awIffFile4 whole;
    ASSERT_TRUE(whole.Open((dir / "small.mc").c_str(), "r"));
    EXPECT_EQ(whole.ReadBlock(29), nullptr);
    const uint8_t* all = static_cast<const uint8_t*>(whole.ReadBlock(28));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(all, all + 28), kSmall);
    EXPECT_EQ(whole.UnreadBytes(all, 8), 8);
    EXPECT_EQ(whole.Tell(), 20);
    EXPECT_TRUE(whole.SetRemoveOnClose(true));
    EXPECT_FALSE(whole.IsRaw());
    int64_t overhead = 0;
    EXPECT_GE(whole.GetMemoryUsage(&overhead), 28);
    EXPECT_GT(overhead, 0);
    EXPECT_GE(awIffFile4().GetMemoryUsage(&overhead), 28);  // every open file of the width
    whole.Close();
    EXPECT_FALSE(std::filesystem::exists(dir / "small.mc"));
}

TEST(Iff, GapsOpenedInAMemoryBlockGrowTheChunksAroundThem) {
    std::vector<uint8_t> block(64, 0);
    std::copy(kSmall.begin(), kSmall.end(), block.begin());
    awIffFile4 f;
    ASSERT_TRUE(f.Open(MemName(block.data(), kSmall.size()).c_str(), "r+"));
    awIffTag tag = 0, type = 0;
    ASSERT_EQ(f.OpenGroup(&tag, &type), 0);
    uint32_t size = 0;
    ASSERT_EQ(f.GetChunk(&tag, &size), 0);
    char two[2];
    ASSERT_EQ(f.ReadChunkData(two, 2), 2);
    // 2 bytes asked inside a chunk of the 4-byte width: a gap of 4.
    char* gap = static_cast<char*>(f.ResizeAt(2));
    ASSERT_NE(gap, nullptr);
    std::memcpy(gap, "XXXX", 4);
    f.CloseUnfinished();
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 32),
              Builder()
                  .tag("FOR4")
                  .be32(24)
                  .tag("CACH")
                  .tag("DATA")
                  .be32(9)
                  .raw({'b', 'y', 'X', 'X', 'X', 'X', 't', 'e', 's', 0, 0, 0})
                  .b);
    awIffFile4 file;
    TempDir dir;
    Write(dir / "small.mc", kSmall);
    ASSERT_TRUE(file.Open((dir / "small.mc").c_str(), "r"));
    EXPECT_EQ(file.ResizeAt(4), nullptr);  // memory blocks only
    EXPECT_EQ(iff::fileLibError, 24);
}

TEST(Iff, UpdateWritesToAPipeAreSpooledSoThatSizesArePatched) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open before the writer comes and reads once the
    // writer is gone: the few bytes wait in the pipe.
    const int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(r, 0);
    {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(fifo.c_str(), "w+"));
        const awIffTag type = kCACH, chunk = kDATA;
        EXPECT_EQ(f.BeginGroup(&kFOR4, &type), 0);
        EXPECT_EQ(f.BeginChunk(&chunk), 0);
        EXPECT_EQ(f.WriteChunkData("ab", 2), 2);
        EXPECT_EQ(f.Close(), 0);
    }
    std::vector<uint8_t> got(64);
    const ssize_t n = ::read(r, got.data(), got.size());
    ::close(r);
    ASSERT_GT(n, 0);
    got.resize(size_t(n));
    EXPECT_EQ(got, Builder().tag("FOR4").be32(4 + 8 + 4).tag("CACH").tag("DATA").be32(2).raw({'a', 'b', 0, 0}).b);
}

// Reads a file and answers the result of the first failing operation of a
// walk that enters every group and reads every chunk.
int Walk(awIffFile& f) {
    for (;;) {
        awIffTag tag = 0;
        uint32_t size = 0;
        const int r = f.GetChunk(&tag, &size);
        if (r == 0) {
            if (int e = f.SkipChunk()) return e;
        } else if (r == iff::kIsGroup) {
            awIffTag t = 0, ty = 0;
            if (int e = f.OpenGroup(&t, &ty)) return e;
            if (int e = Walk(f); e != 1) return e;
            if (int e = f.CloseGroup()) return e;
        } else {
            return r;
        }
    }
}

TEST(Iff, StructuralErrorsAndHostileSizes) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int width;
        int result;
    } cases[] = {
        {"data chunk at the top", Builder().tag("DATA").be32(0).b, 4, iff::kNotAGroupAtTop},
        {"PROP directly in a FORM", Builder().tag("FORM").be32(16).tag("TYPE").tag("PROP").be32(4).tag("XXXX").b, 4,
         iff::kPropertyOutsideList},
        {"unknown width", Builder().tag("FOR5").be32(4).tag("TYPE").b, 4, iff::kUnknownWidth},
        {"FOR and a letter at the top", Builder().tag("FORX").be32(0).b, 4, iff::kNotAGroupAtTop},
        {"size beyond the file", Builder().tag("FOR4").be32(0x7FFFFF00).tag("TYPE").b, 4, iff::kBadSize},
        {"chunk beyond its group", Builder().tag("FOR4").be32(16).tag("TYPE").tag("DATA").be32(100).be32(0).b, 4,
         iff::kBadSize},
        {"8-byte size beyond the file", Builder().tag("FOR8").be32(0).be64(5000000000ull).tag("TYPE").b, 8,
         iff::kBadSize},
        {"invalid special size", Builder().tag("FOR4").be32(12).tag("TYPE").tag("DATA").be32(0x80000009).b, 4,
         iff::kBadSize},
        {"GEND disagreeing with the group",
         Builder()
             .tag("FOR4")
             .be32(40)
             .tag("TYPE")
             .tag("GEND")
             .be32(0)
             .be32(0)
             .be32(0)
             .be32(0)
             .be32(0)
             .be32(0)
             .be32(0)
             .be32(0)
             .b,
         4, iff::kGroupEndMismatch},
        {"pending size never patched",
         Builder().tag("FOR4").be32(0x80000001).tag("TYPE").tag("DATA").be32(0x80000001).be32(7).b, 4,
         iff::kUnpatchedSize},
        {"group type cut short", Builder().tag("FOR4").be32(2).raw({'T', 'Y'}).b, 4, iff::kDoesNotFit},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "bad.iff";
        Write(path, c.bytes);
        std::unique_ptr<awIffFile> f;
        if (c.width == 4)
            f = std::make_unique<awIffFile4>();
        else
            f = std::make_unique<awIffFile8>();
        ASSERT_TRUE(f->Open(path.c_str(), "r"));
        EXPECT_EQ(Walk(*f), c.result) << c.name;
        f->Close();
    }
}

TEST(Iff, GroupOfSizeZeroGetsItsSizeFromGend) {
    TempDir dir;
    const std::string path = dir / "gend.iff";
    Write(path,
          Builder().tag("FOR4").be32(0).tag("TYPE").tag("DATA").be32(1).raw({'q', 0, 0, 0}).tag("GEND").be32(0).b);
    awIffFile4 f;
    ASSERT_TRUE(f.Open(path.c_str(), "r"));
    awIffTag tag = 0, type = 0;
    ASSERT_EQ(f.OpenGroup(&tag, &type), 0);
    uint32_t size = 0;
    ASSERT_EQ(f.GetChunk(&tag, &size), 0);
    ASSERT_EQ(f.GetChunk(&tag, &size), 0);  // the same chunk again
    EXPECT_EQ(tag, kDATA);
    EXPECT_EQ(f.SkipChunk(), 0);
    EXPECT_EQ(f.GetChunk(&tag, &size), 1);  // GEND ends the group
    EXPECT_EQ(f.CloseGroup(), 0);
    EXPECT_EQ(f.GetChunk(&tag, &size), 1);  // end of the file
}

TEST(Iff, DeepNestingIsRefused) {
    TempDir dir;
    Builder b;
    for (int i = 0; i < 1000; i++) b.tag("FOR4").be32(0x80000001).tag("TYPE");
    const std::string path = dir / "deep.iff";
    Write(path, b.b);
    awIffFile4 f;
    ASSERT_TRUE(f.Open(path.c_str(), "r"));
    EXPECT_EQ(Walk(f), iff::kBadSize);
}

TEST(Iff, TypedChunksGroupTagsAndTheWalk) {
    TempDir dir;
    const std::string path = dir / "typed.iff";
    {
        awIffFile8 f;
        ASSERT_TRUE(f.Open(path.c_str(), "w"));
        const awIffTag type = kCACH, chunk = kDATA;
        ASSERT_EQ(f.BeginGroup(f.GetGroupTag(0), &type), 0);
        ASSERT_EQ(f.WriteTypedChunk(&chunk, 4, "wxyz", 7), 0);
        ASSERT_EQ(f.BeginGroup(f.GetGroupTag(2), &type), 0);
        ASSERT_EQ(f.WriteChunk(&chunk, 1, "k"), 0);
        ASSERT_EQ(f.EndGroup(), 0);
        ASSERT_EQ(f.EndGroup(), 0);
        ASSERT_EQ(f.Close(), 0);
        EXPECT_EQ(*f.GetGroupTag(1), MakeTag('C', 'A', 'T', '8'));
        EXPECT_EQ(*f.GetGroupTag(2), MakeTag('L', 'I', 'S', '8'));
        EXPECT_EQ(*f.GetGroupTag(7), kFOR8);
    }
    awIffFile8 f;
    ASSERT_TRUE(f.Open(path.c_str(), "r"));
    awIffTag tag = 0, type = 0;
    ASSERT_EQ(f.OpenGroup(&tag, &type), 0);
    uint32_t size = 0, value = 0;
    const char* data = static_cast<const char*>(f.ReadTypedChunk(&tag, &size, &value));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(data, 4), "wxyz");
    f.Close();

    // A walk with callbacks sees both groups and both chunks, then ends with 1.
    static std::vector<std::string> seen;
    seen.clear();
    ASSERT_TRUE(f.Open(path.c_str(), "r"));
    f.form_prop_callback = [](awIffFile*, const awIffTag* t, const awIffTag*) {
        seen.push_back("form " + iff::TagText(*t));
        return 0;
    };
    f.cat_list_callback = [](awIffFile*, const awIffTag* t, const awIffTag*) {
        seen.push_back("list " + iff::TagText(*t));
        return 0;
    };
    f.chunk_callback = [](awIffFile*, const awIffTag* t, uint32_t size) {
        seen.push_back(iff::TagText(*t) + " " + std::to_string(size));
        return 0;
    };
    EXPECT_EQ(f.Parse(), 1);
    const std::vector<std::string> want = {"form FOR8", "DATA 8", "list LIS8", "DATA 1", "GEND 0", "GEND 0", "GEND 0"};
    EXPECT_EQ(seen, want);
}

}  // namespace

namespace {

// A handler that notes what its variant's operations receive.
class NotingHandler : public awIffHandler {
public:
    using awIffHandler::awIffHandler;
    int CatList(int variant, awIffFile*, const awIffTag* tag, const awIffTag*) override {
        seen.push_back(std::to_string(variant) + " list " + iff::TagText(*tag));
        return 5;  // ignored: only callbacks stop the walk at a group
    }
    int FormProp(int variant, awIffFile*, const awIffTag* tag, const awIffTag*) override {
        seen.push_back(std::to_string(variant) + " form " + iff::TagText(*tag));
        return 5;
    }
    int Chunk(int variant, awIffFile*, const awIffTag* tag, uint32_t size) override {
        seen.push_back(std::to_string(variant) + " " + iff::TagText(*tag) + " " + std::to_string(size));
        return 0;
    }
    std::vector<std::string> seen;
};

// The walk with nothing to report to, with handlers of each kind of variant,
// and stopped by a callback: its code is the walk's and the library's last
// error, except 47, which stops the walk without an error.
TEST(Iff, WalkWithoutCallbacksWithHandlersAndStopped) {
    TempDir dir;
    const std::string path = dir / "walk.iff";
    {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(path.c_str(), "w"));
        const awIffTag type = kCACH, chunk = kDATA;
        ASSERT_EQ(f.BeginGroup(f.GetGroupTag(2), &type), 0);
        ASSERT_EQ(f.BeginGroup(f.GetGroupTag(0), &type), 0);
        ASSERT_EQ(f.WriteChunk(&chunk, 3, "abc"), 0);
        ASSERT_EQ(f.EndGroup(), 0);
        ASSERT_EQ(f.EndGroup(), 0);
        ASSERT_EQ(f.Close(), 0);
    }
    int after_walk = 0;
    auto walk = [&](awIffFile4& f) {
        EXPECT_TRUE(f.Open(path.c_str(), "r"));
        iff::fileLibError = 0;
        const int r = f.Parse();
        after_walk = iff::fileLibError;
        f.Close();
        return r;
    };
    {
        awIffFile4 f;
        EXPECT_EQ(walk(f), 1);
    }
    for (int variant : {2, 4, 5}) {
        awIffFile4 f;
        NotingHandler handler(variant);
        f.handler = &handler;
        EXPECT_EQ(walk(f), 1) << variant;
        const std::string v = std::to_string(variant);
        const std::vector<std::string> want =
            variant > 4 ? std::vector<std::string>{}
                        : std::vector<std::string>{v + " list LIS4", v + " form FOR4", v + " DATA 3",
                                                   v + " GEND 0",    v + " GEND 0",    v + " GEND 0"};
        EXPECT_EQ(handler.seen, want) << variant;
    }
    for (int stop : {5, 47}) {
        awIffFile4 f;
        static int code;
        code = stop;
        f.chunk_callback = [](awIffFile*, const awIffTag*, uint32_t) { return code; };
        EXPECT_EQ(walk(f), stop);
        EXPECT_EQ(after_walk, stop == 47 ? 0 : stop);
    }
}

// An 8-byte file's chunk of 5,000,000,000 bytes (a sparse file) is reported
// with the low 32 bits of its size.
TEST(Iff, HugeChunkSizeIsReportedInItsLow32Bits) {
    TempDir dir;
    const std::string path = dir / "huge.iff";
    const uint64_t data = 5000000000ull;
    Write(path, Builder().tag("FOR8").be32(0).be64(4 + 16 + data).tag("CACH").tag("DATA").be32(0).be64(data).b);
    ASSERT_EQ(::truncate(path.c_str(), off_t(16 + 4 + 16 + data)), 0);
    awIffFile8 f;
    ASSERT_TRUE(f.Open(path.c_str(), "r"));
    awIffTag tag = 0, type = 0;
    ASSERT_EQ(f.OpenGroup(&tag, &type), 0);
    uint32_t size = 0;
    ASSERT_EQ(f.GetChunk(&tag, &size), 0);
    EXPECT_EQ(tag, kDATA);
    EXPECT_EQ(size, 705032704u);
    f.Close();
}

}  // namespace

// Frame, group and shape chunks are measured by where the next of them
// starts (at an even offset), whatever their header says; other chunks keep
// their declared sizes, and what follows is read from the right place.
TEST(Iff, FrameGroupAndShapeChunksTakeTheirSizeFromTheNextOne) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> contents;  // the chunks inside a FORM of type CACH
        std::vector<std::pair<std::string, uint32_t>> seen;
    } cases[] = {
        {"declared too small",
         Builder().tag("FRAM").be32(2).raw({1, 2, 3, 4, 5, 6}).tag("GRUP").be32(0).raw({7, 8}).b,
         {{"FRAM", 6}, {"GRUP", 2}}},
        {"declared beyond the file",
         Builder().tag("SHAP").be32(0x7FFFFF00).raw({1, 2}).tag("FRAM").be32(0).b,
         {{"SHAP", 2}, {"FRAM", 0}}},
        {"a tag at an odd offset is data",
         Builder().tag("GRUP").be32(9).raw({0}).tag("FRAM").raw({0, 0, 0}).b,
         {{"GRUP", 8}}},
        {"a plain chunk keeps its size",
         Builder().tag("DATA").be32(2).raw({1, 2}).tag("FRAM").be32(4).raw({9, 9, 9, 9}).b,
         {{"DATA", 2}, {"FRAM", 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "frames.iff";
        Write(path, Builder().tag("FORM").be32(uint32_t(4 + c.contents.size())).tag("CACH").b);
        {
            FILE* f = std::fopen(path.c_str(), "ab");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.contents.data(), 1, c.contents.size(), f);
            std::fclose(f);
        }
        awIffFile4 f;
        ASSERT_TRUE(f.Open(path.c_str(), "r"));
        awIffTag tag = 0, type = 0;
        ASSERT_EQ(f.OpenGroup(&tag, &type), 0);
        std::vector<std::pair<std::string, uint32_t>> seen;
        for (;;) {
            uint32_t size = 0;
            if (f.GetChunk(&tag, &size) != 0) break;
            seen.emplace_back(iff::TagText(tag), size);
            ASSERT_EQ(f.SkipChunk(), 0);
        }
        EXPECT_EQ(seen, c.seen);
        f.Close();
    }
}

// The file library's functions on a handle: plain reads and writes go past
// the chunk layer, strings carry their NUL only inside a chunk, seeks from
// the end need a known end, lines come back in the caller's buffer, and a
// close that could not write everything says so.
TEST(Iff, FileLibraryFunctionsOnAHandle) {
    TempDir dir;
    const std::string path = dir / "plain.bin";
    {
        iff::ChunkFile* w = iff::CfOpen(path.c_str(), "w", 4);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(iff::CfWriteString(w, "line one\n"), 0);
        ASSERT_EQ(iff::CfBeginGroup(w, kFOR4, kCACH), 0);
        ASSERT_EQ(iff::CfBeginChunk(w, kDATA, iff::kSizeUnknown), 0);
        EXPECT_EQ(iff::CfWriteString(w, "ab"), 0);
        ASSERT_EQ(iff::CfEndChunk(w), 0);
        ASSERT_EQ(iff::CfEndGroup(w), 0);
        const std::vector<uint8_t> tail(100 - 9 - 24, 'x');
        EXPECT_EQ(iff::CfWrite(w, tail.data(), int64_t(tail.size())), int64_t(tail.size()));
        EXPECT_EQ(iff::CfClose(w), 0);
    }
    const std::vector<uint8_t> bytes = Bytes(path);
    ASSERT_EQ(bytes.size(), 100u);
    // "line one\n" without a NUL, then FOR4 (16) CACH DATA (3) "ab\0" and a pad.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 9), "line one\n");
    EXPECT_EQ(std::string(bytes.begin() + 29, bytes.begin() + 32), std::string("ab\0", 3));

    iff::ChunkFile* r = iff::CfOpen(path.c_str(), "r", 4);
    ASSERT_NE(r, nullptr);
    char line[64];
    EXPECT_EQ(iff::CfReadLine(r, line, sizeof line), line);
    EXPECT_STREQ(line, "line one\n");
    EXPECT_EQ(iff::CfReadLine(r, line, 1), nullptr);
    uint8_t head[8];
    EXPECT_EQ(iff::CfRead(r, head, 8), 8);  // the group's header, raw
    EXPECT_EQ(std::string(head, head + 4), "FOR4");
    ASSERT_EQ(iff::CfSeek(r, 4, 2), 0);
    EXPECT_EQ(r->Tell(), 96);
    uint8_t rest[8];
    EXPECT_EQ(iff::CfRead(r, rest, 8), 4);
    EXPECT_EQ(iff::CfReadLine(r, line, sizeof line), nullptr);
    EXPECT_EQ(iff::CfClose(r), 0);

    iff::ChunkFile* pipe = iff::CfOpen(("pipe:cat " + path).c_str(), "r", 4);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(iff::CfSeek(pipe, 4, 2), iff::kUnknownEnd);
    EXPECT_EQ(iff::CfClose(pipe), 0);

    // A device that takes nothing: the close reports the failed write.
    iff::ChunkFile* full = iff::CfOpen("/dev/full", "w", 4);
    ASSERT_NE(full, nullptr);
    const std::vector<uint8_t> some(64, 1);
    iff::CfWrite(full, some.data(), int64_t(some.size()));
    EXPECT_EQ(iff::CfClose(full), -1);
    EXPECT_EQ(iff::fileLibError, iff::kSystemError);
    EXPECT_EQ(iff::CfClose(nullptr), 0);
}
