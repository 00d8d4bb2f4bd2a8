// The file library's child processes (argument vectors, no shell), filter
// pipes for compressed chunk files, search lists and temporary files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fbxsdk/components/filelib/awfilepath.h"
#include "fbxsdk/components/filelib/awfileresource.h"
#include "fbxsdk/components/filelib/filelib.h"
#include "fbxsdk/components/iff/awiff.h"
#include "fbxsdk/tests/cache/cache_test_helpers.h"

using cache_test::TempDir;

namespace {

std::string ReadAll(FILE* f) {
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s += char(c);
    return s;
}

TEST(FileLib, ChildArgumentsAreNeverReadByAShell) {
    TempDir dir;
    const std::string marker = dir / "injected";
    const std::string hostile = "a; touch " + marker + " | cat > " + marker + " $(touch " + marker + ")";
    filelib::Pipe p = filelib::CfOpenPipe({"printf", "%s", hostile}, "r", -1);
    ASSERT_NE(p.stream, nullptr);
    EXPECT_EQ(ReadAll(p.stream), hostile);
    EXPECT_EQ(filelib::CfClosePipe(p), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(filelib::CfStartProcess({"/no/such/program"}, -1, -1), -1);
    EXPECT_EQ(filelib::CfStartProcess({}, -1, -1), -1);
}

TEST(FileLib, PipesFeedAndDrainAChild) {
    TempDir dir;
    std::ofstream(dir / "in") << "shout";
    const int in = ::open((dir / "in").c_str(), O_RDONLY);
    filelib::Pipe r = filelib::CfOpenPipe({"tr", "a-z", "A-Z"}, "r", in);
    ::close(in);
    ASSERT_NE(r.stream, nullptr);
    EXPECT_EQ(ReadAll(r.stream), "SHOUT");
    filelib::CfClosePipe(r);

    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    filelib::Pipe w = filelib::CfOpenPipe({"tr", "a-z", "A-Z"}, "w", out);
    ::close(out);
    ASSERT_NE(w.stream, nullptr);
    std::fputs("quiet", w.stream);
    EXPECT_EQ(filelib::CfClosePipe(w), 0);
    std::ifstream back(dir / "out");
    std::string text;
    back >> text;
    EXPECT_EQ(text, "QUIET");
}

// Decoys for "compress" and "zcat" first on PATH, which would spoil the
// bytes: the filters are found in their fixed places, never on PATH.
struct DecoysOnPath {
    TempDir bin;
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    DecoysOnPath() {
        for (const char* name : {"compress", "zcat", "gzip"}) {
            std::ofstream(bin / name) << "#!/bin/sh\necho spoilt\n";
            std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
        }
        setenv("PATH", (bin.path + ":" + old_path).c_str(), 1);
    }
    ~DecoysOnPath() { setenv("PATH", old_path.c_str(), 1); }
};

// The bytes in the form "compress" writes (1F 9D, block mode, up to 16-bit
// codes), each byte as a literal 9-bit code: a valid stream for a short text.
std::vector<uint8_t> LiteralLzw(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out = {0x1F, 0x9D, 0x90};
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t b : bytes) {
        bits |= uint32_t(b) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8) out.push_back(uint8_t(bits & 0xFF));
    }
    if (count > 0) out.push_back(uint8_t(bits & 0xFF));
    return out;
}

TEST(FileLib, FilterProgramsAreFoundInFixedPlaces) {
    DecoysOnPath decoys;
    for (const char* name : {"zcat", "compress"}) {
        const std::vector<std::string> argv = filelib::CfFilterProgram(name);
        ASSERT_FALSE(argv.empty()) << name;
        EXPECT_EQ(argv[0][0], '/') << name;
        EXPECT_EQ(argv[0].find(decoys.bin.path), std::string::npos) << name;
        EXPECT_EQ(::access(argv[0].c_str(), X_OK), 0) << name;
    }
    iff::fileLibError = 0;
    errno = 0;
    EXPECT_TRUE(filelib::CfFilterProgram("unknown").empty());
    EXPECT_EQ(iff::fileLibError, filelib::kSystem);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileLib, CompressedChunkFilesGoThroughFilterPrograms) {
    TempDir dir;
    DecoysOnPath decoys;
    const std::string path = dir / "cache.mc.Z";
    {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(path.c_str(), "w"));
        const awIffTag form = iff::MakeTag('F', 'O', 'R', '4'), type = iff::MakeTag('C', 'A', 'C', 'H'),
                       chunk = iff::MakeTag('D', 'A', 'T', 'A');
        ASSERT_EQ(f.BeginGroup(&form, &type), 0);
        ASSERT_EQ(f.WriteChunk(&chunk, 5, "bytes"), 0);
        ASSERT_EQ(f.EndGroup(), 0);
        ASSERT_EQ(f.Close(), 0);
    }
    std::ifstream raw(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x1f\x9d", 2));
    // Written to a pipe the sizes stay open: read back through "zcat".
    awIffFile4 r;
    ASSERT_TRUE(r.Open(path.c_str(), "r"));
    awIffTag tag = 0, type = 0;
    ASSERT_EQ(r.OpenGroup(&tag, &type), 0);
    EXPECT_EQ(type, iff::MakeTag('C', 'A', 'C', 'H'));
    uint32_t size = 0;
    const char* data = static_cast<const char*>(r.ReadChunk(&tag, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 5), "bytes");
    EXPECT_EQ(r.Close(), 0);
}

TEST(FileLib, SuffixesOfFilteredNames) {
    const std::pair<const char*, bool> cases[] = {{"a.Z", true},  {"a.Z,1", true},     {"a.Z.b", true}, {"a.Zb", false},
                                                  {"a.z", false}, {"pipe:a.Z", false}, {"|a.Z", false}, {"aZ", false}};
    for (const auto& [name, filtered] : cases) EXPECT_EQ(filelib::CfHasSuffix(name, "Z"), filtered) << name;
}

TEST(FileLib, SearchListsFindFiles) {
    TempDir dir;
    std::filesystem::create_directories(dir / "b");
    std::ofstream(dir / "b/found.txt") << "x";
    filelib::SearchList* list = filelib::CfNewSearchList((dir / "a;" + dir.path + "/b//;" + dir.path + "/c").c_str());
    ASSERT_EQ(list->directories.size(), 3u);
    EXPECT_EQ(list->directories[1], dir / "b/");
    filelib::SearchList* previous = filelib::CfSetSearchList(list);
    const char* found = filelib::CfFindFile("found.txt", "r");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), dir / "b/");
    EXPECT_EQ(filelib::CfFindFile("missing.txt", "r"), nullptr);
    EXPECT_EQ(filelib::CfFindFile("found.txt", "w"), nullptr);
    EXPECT_EQ(iff::fileLibError, filelib::kNotReadMode);
    EXPECT_EQ(filelib::CfFindFile("", "r"), nullptr);
    EXPECT_EQ(iff::fileLibError, filelib::kNoName);
    // An absolute name is taken as it is.
    const char* direct = filelib::CfFindFile((dir / "b/found.txt").c_str(), "r");
    ASSERT_NE(direct, nullptr);
    EXPECT_STREQ(direct, "");
    filelib::CfSetSearchList(previous);
    filelib::CfFreeSearchList(list);
    filelib::SearchList* long_entry = filelib::CfNewSearchList(std::string(300, 'x').c_str());
    EXPECT_TRUE(long_entry->directories.empty());
    EXPECT_EQ(iff::fileLibError, filelib::kEntryTooLong);
    filelib::CfFreeSearchList(long_entry);
    const std::string text = filelib::CfDefaultSearchText("drivers");
    EXPECT_EQ(text.rfind(". ", 0), 0u);
    EXPECT_NE(text.find("/.flib/drivers /"), std::string::npos);
    EXPECT_NE(text.find("/usr/local/spi/lib/drivers"), std::string::npos);
    EXPECT_EQ(filelib::CfFindDriver("no-such-host"), "");
}

TEST(FileLib, TemporaryNamesAndAnonymousFiles) {
    // The folder is kept for the process, so it outlives the test.
    struct {
        std::string path = testing::TempDir() + "/filelib_temp_names";
    } dir;
    std::filesystem::create_directories(dir.path);
    setenv("FLTMPDIR", dir.path.c_str(), 1);
    setenv("TMPDIR", "/nowhere", 1);
    const std::string a = filelib::CfTempName("x"), b = filelib::CfTempName("x");
    EXPECT_EQ(a.rfind(dir.path + "/x", 0), 0u);
    EXPECT_NE(a, b);
    // The folder chosen first stays.
    setenv("FLTMPDIR", "/elsewhere", 1);
    EXPECT_EQ(filelib::CfTempName("y").rfind(dir.path + "/y", 0), 0u);
    setenv("FLTMPDIR", dir.path.c_str(), 1);
    const int fd = filelib::CfTempFile();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(filelib::CfWriteAll(fd, "spool", 5), 5u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));  // already removed from the folder
    ::close(fd);
    unsetenv("FLTMPDIR");
    unsetenv("TMPDIR");
}

// A chunk file of one group holding the chunk DATA "bytes"; its bytes.
std::vector<uint8_t> SmallChunkFile(const std::string& path) {
    awIffFile4 f;
    const awIffTag form = iff::MakeTag('F', 'O', 'R', '4'), type = iff::MakeTag('C', 'A', 'C', 'H'),
                   chunk = iff::MakeTag('D', 'A', 'T', 'A');
    EXPECT_TRUE(f.Open(path.c_str(), "w"));
    EXPECT_EQ(f.BeginGroup(&form, &type), 0);
    EXPECT_EQ(f.WriteChunk(&chunk, 5, "bytes"), 0);
    EXPECT_EQ(f.EndGroup(), 0);
    EXPECT_EQ(f.Close(), 0);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the group of SmallChunkFile through the name: its chunk's text.
std::string ReadSmall(const std::string& name, const char* mode = "r") {
    awIffFile4 f;
    if (!f.Open(name.c_str(), mode)) return "(not opened: " + std::to_string(iff::fileLibError) + ")";
    awIffTag tag = 0, type = 0;
    if (f.OpenGroup(&tag, &type) != 0) return "(no group)";
    uint32_t size = 0;
    const char* data = static_cast<const char*>(f.ReadChunk(&tag, &size));
    std::string text = data ? std::string(data, size) : "(no chunk)";
    f.Close();
    return text;
}

std::string MemName(const void* p, long size = -1) {
    return "mem:" + std::to_string(reinterpret_cast<uintptr_t>(p)) + (size >= 0 ? "," + std::to_string(size) : "");
}

TEST(FileLibHandles, MemoryBlocksAndMappedFilesReadAndWriteAsFiles) {
    TempDir dir;
    const std::string path = dir / "small.mc";
    const std::vector<uint8_t> bytes = SmallChunkFile(path);
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(ReadSmall(MemName(bytes.data(), long(bytes.size()))), "bytes");
    EXPECT_EQ(ReadSmall(MemName(bytes.data())), "bytes");  // no size: not bounded
    EXPECT_EQ(ReadSmall("mmap:" + path, "r0"), "bytes");
    EXPECT_EQ(ReadSmall("mmap:" + path), "bytes");  // other modes: a plain file
    for (const char* bad : {"mem:", "mem:x", "mem:0,4", "mem:12,x", "mem:99999999999999999999999"})
        EXPECT_FALSE(awIffFile4().Open(bad, "r")) << bad;

    // A block of 100 bytes reads at most 100 bytes.
    std::vector<uint8_t> block(256, 7);
    block[0] = 'F';
    iff::ChunkFile* m = iff::ChunkFile::Open(MemName(block.data(), 100).c_str(), "r", 4);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->MemoryBacked());
    EXPECT_EQ(m->FileSize(), 100);
    EXPECT_FALSE(m->SetRemoveOnClose(true));
    std::vector<uint8_t> got(200);
    EXPECT_EQ(m->ReadChunkData(got.data(), 200), 100);
    EXPECT_EQ(m->Seek(4, 2), 0);  // back from the end
    EXPECT_EQ(m->Tell(), 96);
    m->Close();

    // Written into a block of the caller, the bytes are the file's.
    std::vector<uint8_t> out(64, 0xEE);
    {
        awIffFile4 w;
        ASSERT_TRUE(w.Open(MemName(out.data(), long(out.size())).c_str(), "w"));
        const awIffTag form = iff::MakeTag('F', 'O', 'R', '4'), type = iff::MakeTag('C', 'A', 'C', 'H'),
                       chunk = iff::MakeTag('D', 'A', 'T', 'A');
        ASSERT_EQ(w.BeginGroup(&form, &type), 0);
        ASSERT_EQ(w.WriteChunk(&chunk, 5, "bytes"), 0);
        ASSERT_EQ(w.EndGroup(), 0);
        EXPECT_FALSE(w.HasError());
        ASSERT_EQ(w.Close(), 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 28), bytes);
    EXPECT_EQ(out[28], 0xEE);
    // A mapped file is read only.
    awIffFile4 mapped;
    ASSERT_TRUE(mapped.Open(("mmap:" + path).c_str(), "r0"));
    EXPECT_EQ(mapped.Write("x", 1), 0);
    mapped.Close();
}

// Blocks owned by a list: kept, replaced or moved as each helper says, and
// freed with the list.
TEST(FileLibBlocks, HelpersKeepReplaceOrMoveTheirBlock) {
    iff::CfBlockList list;
    EXPECT_EQ(iff::CfBlockAlloc(0, &list), nullptr);
    EXPECT_EQ(iff::CfBlockAlloc(-4, &list), nullptr);
    iff::fileLibError = 0;
    EXPECT_EQ(iff::CfBlockAlloc(INT64_MAX, &list), nullptr);
    EXPECT_EQ(iff::fileLibError, 33);
    EXPECT_EQ(list.Count(), 0);

    auto* a = static_cast<char*>(iff::CfBlockAlloc(16, &list));
    ASSERT_NE(a, nullptr);
    std::memcpy(a, "sixteen bytes!!", 16);
    EXPECT_EQ(iff::CfBlockCapacity(a), 16);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Bytes(), 16);

    struct Case {
        const char* what;
        void* (*helper)(void*, int64_t, iff::CfBlockList*);
        int64_t n;
        bool same;         // the block itself comes back
        bool keeps;        // its first bytes are kept
        int64_t capacity;  // the capacity afterwards
    } cases[] = {
        {"ensure, large enough", iff::CfBlockEnsure, 10, true, true, 16},
        {"grow, large enough", iff::CfBlockGrow, 16, true, true, 16},
        {"grow, too small", iff::CfBlockGrow, 4096, false, true, 4096},
        {"resize smaller", iff::CfBlockResize, 8, false, true, 8},
        {"ensure, too small", iff::CfBlockEnsure, 64, false, false, 64},
    };
    void* block = a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memcpy(block, "sixteen!", 8);
        void* next = c.helper(block, c.n, &list);
        ASSERT_NE(next, nullptr);
        if (c.same) {
            EXPECT_EQ(next, block);
        }
        if (c.keeps) {
            EXPECT_EQ(std::memcmp(next, "sixteen!", 8), 0);
        }
        EXPECT_EQ(iff::CfBlockCapacity(next), c.capacity);
        // The list still holds exactly the one block, with its capacity.
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Bytes(), c.capacity);
        block = next;
    }
    EXPECT_EQ(iff::CfBlockResize(block, 0, &list), nullptr);
    EXPECT_EQ(list.Count(), 0);

    // Null data: a new block; freeing the middle of three keeps the others.
    void* b1 = iff::CfBlockResize(nullptr, 10, &list);
    void* b2 = iff::CfBlockGrow(nullptr, 20, &list);
    void* b3 = iff::CfBlockEnsure(nullptr, 30, &list);
    ASSERT_TRUE(b1 && b2 && b3);
    iff::CfBlockFree(b2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Bytes(), 40);
    iff::CfBlockFree(b3);
    EXPECT_EQ(list.Bytes(), 10);
    // b1 goes with the list; a block of no list is the caller's.
    void* loose = iff::CfBlockAlloc(8, nullptr);
    ASSERT_NE(loose, nullptr);
    iff::CfBlockFree(loose);
}

// A handle's memory use is what its blocks hold; the overhead counts 32
// bytes a block and the handle with the extra bytes it was opened with.
TEST(FileLibHandles, MemoryUseCountsTheHandlesBlocksAndExtraBytes) {
    TempDir dir;
    const std::string path = dir / "small.mc";
    SmallChunkFile(path);
    iff::ChunkFile* plain = iff::ChunkFile::Open(path.c_str(), "r", 8);
    ASSERT_NE(plain, nullptr);
    int64_t overhead = -1;
    EXPECT_EQ(iff::ChunkFile::GetMemoryUsage(plain, 8, &overhead), 0);
    const int64_t record = overhead;
    EXPECT_GT(record, 0);
    EXPECT_EQ(plain->Extra(), nullptr);

    iff::ChunkFile* sized = iff::ChunkFile::OpenSized(path.c_str(), "r", 8, record + 100);
    ASSERT_NE(sized, nullptr);
    ASSERT_NE(sized->Extra(), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(sized->Extra())[99], 0);
    ASSERT_NE(sized->ReadBlock(20), nullptr);
    // The reusable block holds the 20 bytes and a NUL after them.
    EXPECT_EQ(iff::ChunkFile::GetMemoryUsage(sized, 8, &overhead), 21);
    EXPECT_EQ(overhead, record + 100 + 32);
    // Unread bytes of a file move its position; no block for them.
    EXPECT_EQ(sized->Unread(nullptr, 4), 4);
    EXPECT_EQ(iff::ChunkFile::GetMemoryUsage(sized, 8, &overhead), 21);

    // Every open handle of the width; the other width has its own.
    const int64_t before = iff::ChunkFile::GetMemoryUsage(nullptr, 8, &overhead);
    EXPECT_GE(before, 21);
    EXPECT_GE(overhead, 2 * record + 100 + 32);
    iff::ChunkFile* four = iff::ChunkFile::Open(path.c_str(), "r", 4);
    ASSERT_NE(four, nullptr);
    ASSERT_NE(four->ReadBlock(28), nullptr);
    EXPECT_EQ(iff::ChunkFile::GetMemoryUsage(nullptr, 8, nullptr), before);
    EXPECT_GE(iff::ChunkFile::GetMemoryUsage(nullptr, 4, nullptr), 29);
    four->Close();
    sized->Close();
    EXPECT_EQ(iff::ChunkFile::GetMemoryUsage(nullptr, 8, nullptr), before - 21);
    plain->Close();
}

// Lines end after a line feed or a carriage return, or at a NUL; text
// inside a chunk keeps its NUL, text between chunks has none.
TEST(FileLibHandles, LinesAndStringsInAndOutsideChunks) {
    TempDir dir;
    const std::string path = dir / "text.iff";
    const uint32_t data = iff::MakeTag('T', 'E', 'X', 'T');
    {
        iff::ChunkFile* w = iff::ChunkFile::Open(path.c_str(), "w", 4);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->WriteString("head\r\n"), 6);
        ASSERT_EQ(w->BeginGroup(iff::MakeTag('F', 'O', 'R', '4'), iff::MakeTag('T', 'X', 'T', 'S')), 0);
        ASSERT_EQ(w->BeginChunk(data, 8), 0);
        EXPECT_EQ(w->WriteString("ab\rcd\ne"), 8);
        ASSERT_EQ(w->EndChunk(), 0);
        ASSERT_EQ(w->EndGroup(), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The text, the group's header and type, the chunk's header, its 7
    // characters and NUL.
    ASSERT_GE(bytes.size(), 6u + 12 + 8 + 8);
    EXPECT_EQ(bytes.substr(0, 6), "head\r\n");
    EXPECT_EQ(bytes.substr(26, 8), std::string("ab\rcd\ne") + '\0');

    iff::ChunkFile* r = iff::ChunkFile::Open(path.c_str(), "r", 4);
    ASSERT_NE(r, nullptr);
    char line[16];
    EXPECT_EQ(r->ReadLine(line, 1), -1);
    auto next = [&]() {
        r->ReadLine(line, sizeof line);
        return std::string(line);
    };
    EXPECT_EQ(next(), "head\r");
    EXPECT_EQ(next(), "\n");
    uint32_t tag = 0, type = 0;
    int64_t size = 0;
    ASSERT_EQ(r->OpenGroup(&tag, &type), 0);
    ASSERT_EQ(r->GetChunk(&tag, &size), 0);
    EXPECT_EQ(size, 8);
    for (const char* text : {"ab\r", "cd\n", "e"}) EXPECT_EQ(next(), text);
    r->Close();
}

// Files written from their start go through the handle's own buffer: the
// bytes reach the file when it is flushed or closed, sizes patched at the
// end of a chunk land in the buffer or, once it was written out, in the
// file, and data larger than the buffer goes straight through.
TEST(FileLibHandles, WritesGoThroughTheWriteBuffer) {
    TempDir dir;
    const uint32_t form = iff::MakeTag('F', 'O', 'R', '4'), type = iff::MakeTag('T', 'E', 'S', 'T'),
                   data = iff::MakeTag('D', 'A', 'T', 'A');
    const int64_t big = iff::ChunkFile::kWriteBufferSize;
    const struct {
        const char* what;
        int64_t size, piece;  // the chunk's bytes, written in pieces of this size
    } cases[] = {
        {"within the buffer", (1 << 20) + 3, 1000},  // far more than a stream's own buffer holds
        {"one write beyond the buffer", big + 100, big + 100},
        {"many writes beyond the buffer", big + 4096, 4096},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "buffered.iff";
        std::vector<uint8_t> bytes(size_t(c.size));
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 + i / 251);
        iff::ChunkFile* w = iff::ChunkFile::Open(path.c_str(), "w", 4);
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(w->WriteBufferCapacity(), big) << c.what;
        ASSERT_EQ(w->BeginGroup(form, type), 0) << c.what;
        ASSERT_EQ(w->BeginChunk(data, iff::kSizeUnknown), 0) << c.what;
        for (int64_t at = 0; at < c.size; at += c.piece)
            ASSERT_EQ(w->WriteChunkData(bytes.data() + at, std::min(c.piece, c.size - at)),
                      std::min(c.piece, c.size - at))
                << c.what;
        ASSERT_EQ(w->EndChunk(), 0) << c.what;
        ASSERT_EQ(w->EndGroup(), 0) << c.what;
        const int64_t written = w->Tell();
        EXPECT_EQ(written, 12 + 8 + c.size + (c.size & 1)) << c.what;
        // What is still in the buffer counts for a seek from the end.
        EXPECT_EQ(int64_t(std::filesystem::file_size(path)) + w->WriteBufferFill(), written) << c.what;
        if (c.size < big) {
            EXPECT_EQ(std::filesystem::file_size(path), 0u) << c.what;
            ASSERT_EQ(w->Seek(0, 2), 0);
            EXPECT_EQ(w->Tell(), written);
            EXPECT_EQ(w->Flush(), 0);
            EXPECT_EQ(int64_t(std::filesystem::file_size(path)), written);
        }
        ASSERT_EQ(w->Close(), 0) << c.what;
        EXPECT_EQ(int64_t(std::filesystem::file_size(path)), written) << c.what;

        iff::ChunkFile* r = iff::ChunkFile::Open(path.c_str(), "r", 4);
        ASSERT_NE(r, nullptr) << c.what;
        uint32_t tag = 0, kind = 0;
        int64_t size = 0;
        ASSERT_EQ(r->OpenGroup(&tag, &kind), 0) << c.what;
        EXPECT_EQ(kind, type);
        ASSERT_EQ(r->GetChunk(&tag, &size), 0) << c.what;
        EXPECT_EQ(tag, data);
        ASSERT_EQ(size, c.size) << c.what;
        std::vector<uint8_t> back(static_cast<size_t>(size));
        EXPECT_EQ(r->ReadChunkData(back.data(), size), size) << c.what;
        EXPECT_TRUE(back == bytes) << c.what;
        r->Close();
    }
    // A handle that only reads, and a memory block, have no buffer: the
    // block holds every byte as soon as it is written.
    std::vector<uint8_t> block(64, 0);
    iff::ChunkFile* m = iff::ChunkFile::Open(MemName(block.data(), 64).c_str(), "w", 4);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->WriteBufferCapacity(), 0);
    EXPECT_EQ(m->WriteString("now"), 3);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 3), "now");
    m->Close();
    const std::string path = dir / "buffered.iff";
    iff::ChunkFile* r = iff::ChunkFile::Open(path.c_str(), "r", 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->WriteBufferCapacity(), 0);
    r->Close();
}

TEST(FileLibHandles, PlainFilesDirectoriesAndRemovalOnClose) {
    TempDir dir;
    const std::string path = dir / "small.mc";
    SmallChunkFile(path);
    iff::ChunkFile* f = iff::ChunkFile::Open(path.c_str(), "r", 4);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Seek(4, 2), 0);
    EXPECT_EQ(f->Tell(), 24);
    EXPECT_TRUE(f->SetRemoveOnClose(true));
    f->Close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(iff::ChunkFile::Open(dir.path.c_str(), "r", 4), nullptr);
    EXPECT_EQ(iff::fileLibError, filelib::kNotRegular);
    std::ofstream(dir / "empty.mc").flush();
    EXPECT_EQ(iff::ChunkFile::Open((dir / "empty.mc").c_str(), "r", 4), nullptr);
    for (const char* mode : {"a", "x", "", "+r"}) {
        EXPECT_EQ(iff::ChunkFile::Open(path.c_str(), mode, 4), nullptr) << mode;
        EXPECT_EQ(iff::fileLibError, filelib::kNotReadMode) << mode;
    }
    // A folder whose name holds ':' is part of a path, not a host.
    std::filesystem::create_directories(dir / "take:2");
    SmallChunkFile(dir / "take:2/small.mc");
    EXPECT_EQ(ReadSmall(dir / "take:2/small.mc"), "bytes");
}

TEST(FileLibHandles, HostNamesAreReadAndWrittenByTheirDriverProgram) {
    TempDir dir, flib;
    std::filesystem::create_directories(flib / "drivers");
    // The driver's arguments: "read" or "write" and the path; it moves the
    // bytes unchanged and notes each call.
    std::ofstream(flib / "drivers/cachehost") << "#!/bin/sh\necho \"$1 $2\" >> " << (dir / "calls")
                                              << "\ncase \"$1\" in read) exec cat \"$2\";; write) exec cat > \"$2\";; "
                                                 "esac\nexit 3\n";
    std::filesystem::permissions(flib / "drivers/cachehost", std::filesystem::perms::owner_all);
    const char* old = std::getenv("FLIB");
    const std::string old_flib = old ? old : "";
    setenv("FLIB", flib.path.c_str(), 1);
    const std::string remote = dir / "remote.mc";
    iff::ChunkFile* w = iff::ChunkFile::Open(("cachehost:" + remote).c_str(), "w", 4);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Remote());
    EXPECT_FALSE(w->Seekable());
    ASSERT_EQ(w->BeginGroup(iff::MakeTag('F', 'O', 'R', '4'), iff::MakeTag('C', 'A', 'C', 'H')), 0);
    ASSERT_EQ(w->WriteChunk(iff::MakeTag('D', 'A', 'T', 'A'), 5, "bytes"), 0);
    ASSERT_EQ(w->EndGroup(), 0);
    EXPECT_EQ(w->Close(), 0);
    EXPECT_EQ(ReadSmall("someone@cachehost:" + remote), "bytes");
    std::ifstream calls(dir / "calls");
    std::string a, b;
    std::getline(calls, a);
    std::getline(calls, b);
    EXPECT_EQ(a, "write " + remote);
    EXPECT_EQ(b, "read " + remote);
    // No driver for the host: the path after ':' is a plain file.
    SmallChunkFile(dir / "plain.mc");
    EXPECT_EQ(ReadSmall("otherhost:" + (dir / "plain.mc")), "bytes");
    if (old)
        setenv("FLIB", old_flib.c_str(), 1);
    else
        unsetenv("FLIB");
}

// A pipe holding the bytes, its read end as a descriptor name.
struct BytesInAPipe {
    int ends[2] = {-1, -1};
    explicit BytesInAPipe(const std::vector<uint8_t>& bytes) {
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(filelib::CfWriteAll(ends[1], bytes.data(), bytes.size()), bytes.size());
        ::close(ends[1]);
    }
    ~BytesInAPipe() { ::close(ends[0]); }
    std::string Name() const { return "fd:" + std::to_string(ends[0]); }
};

// A stream seeks only forward, reading the bytes it passes over; lines read
// from it end at a NUL, and a NUL first gives an empty line.
TEST(FileLibHandles, StreamsSeekForwardOnlyAndLinesEndAtANul) {
    const std::string text = std::string("0123456789") + '\0' + '\0' + "line\n";
    BytesInAPipe p(std::vector<uint8_t>(text.begin(), text.end()));
    iff::ChunkFile* f = iff::CfOpen(p.Name().c_str(), "r");
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->Seekable());
    char line[16];
    EXPECT_EQ(iff::CfSeek(f, 4, 0), 0);
    EXPECT_EQ(iff::CfSeek(f, 0, 1), 0);
    ASSERT_NE(iff::CfReadLine(f, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "456789");
    EXPECT_EQ(iff::CfSeek(f, 2, 0), iff::kBackwardSeekOnStream);
    ASSERT_EQ(iff::CfReadLine(f, line, sizeof line), line);
    EXPECT_STREQ(line, "");
    ASSERT_EQ(iff::CfReadLine(f, line, sizeof line), line);
    EXPECT_STREQ(line, "line\n");
    EXPECT_EQ(iff::CfReadLine(f, line, sizeof line), nullptr);
    EXPECT_EQ(iff::CfSeek(f, 100, 1), iff::kDoesNotFit);
    iff::CfClose(f);
}

// On a file that can be read, a move forward of at most 256 bytes reads over
// them, so one that meets the end fails; longer moves, and any move on a
// file only written, reposition.
TEST(FileLibHandles, ShortForwardSeeksReadOverTheBytes) {
    TempDir dir;
    const std::string path = dir / "hundred.bin";
    std::string bytes(100, 0);
    for (int i = 0; i < 100; i++) bytes[i] = char(i);
    std::ofstream(path, std::ios::binary) << bytes;
    struct Case {
        const char* mode;
        int64_t to;
        int result;
    } cases[] = {
        {"r", 60, 0},
        {"r", 200, iff::kSystemError},
        {"r", 356, 0},
        {"r+", 200, iff::kSystemError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.to));
        iff::ChunkFile* f = iff::CfOpen(path.c_str(), c.mode);
        ASSERT_NE(f, nullptr);
        char b[4] = {};
        ASSERT_EQ(iff::CfRead(f, b, 4), 4);
        EXPECT_EQ(iff::CfSeek(f, c.to, 0), c.result);
        if (c.result == 0) {
            EXPECT_EQ(f->Tell(), c.to);
        }
        if (c.to < 100) {
            ASSERT_EQ(iff::CfRead(f, b, 1), 1);
            EXPECT_EQ(b[0], char(c.to));
        }
        iff::CfClose(f);
    }
    // An update after writing reads on from where the writes left it.
    iff::ChunkFile* u = iff::CfOpen(path.c_str(), "r+");
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(iff::CfWrite(u, "abcd", 4), 4);
    EXPECT_EQ(iff::CfSeek(u, 10, 1), 0);
    char b = 0;
    ASSERT_EQ(iff::CfRead(u, &b, 1), 1);
    EXPECT_EQ(b, char(14));
    iff::CfClose(u);
    // A file only written leaves a gap.
    const std::string out = dir / "gap.bin";
    iff::ChunkFile* w = iff::CfOpen(out.c_str(), "w");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(iff::CfWrite(w, "ab", 2), 2);
    EXPECT_EQ(iff::CfSeek(w, 8, 1), 0);
    ASSERT_EQ(iff::CfWrite(w, "z", 1), 1);
    EXPECT_EQ(iff::CfClose(w), 0);
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("ab") + std::string(8, '\0') + "z");
}

// A seek inside a chunk counts as read: the chunk's data ends where it did.
TEST(FileLibHandles, SeeksInsideAChunkCountAsRead) {
    TempDir dir;
    const std::string path = dir / "small.mc";
    SmallChunkFile(path);
    iff::ChunkFile* f = iff::CfOpen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    uint32_t tag = 0, type = 0;
    int64_t size = 0;
    ASSERT_EQ(iff::CfOpenGroup(f, &tag, &type), 0);
    ASSERT_EQ(iff::CfGetChunk(f, &tag, &size), 0);
    ASSERT_EQ(size, 5);
    EXPECT_EQ(iff::CfSeek(f, 2, 1), 0);
    char data[16] = {};
    EXPECT_EQ(iff::CfReadChunkData(f, data, sizeof data), 3);
    EXPECT_EQ(std::string(data), "tes");
    iff::CfClose(f);
}

TEST(FileLibHandles, StreamsAreReadAheadSpooledForUpdateAndFedToFilters) {
    TempDir dir;
    const std::vector<uint8_t> bytes = SmallChunkFile(dir / "small.mc");
    // The bytes read ahead to look for a compressed file are read again.
    EXPECT_EQ(ReadSmall(BytesInAPipe(bytes).Name()), "bytes");
    EXPECT_EQ(ReadSmall(BytesInAPipe({}).Name()), "(not opened: 40)");
    // "r+" on a stream: copied into a temporary file that can seek.
    {
        BytesInAPipe p(bytes);
        iff::ChunkFile* f = iff::ChunkFile::Open(p.Name().c_str(), "r+", 4);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->Seekable());
        EXPECT_EQ(f->Seek(0, 2), 0);
        EXPECT_EQ(f->Tell(), 28);
        f->Close();
    }
    EXPECT_EQ(iff::ChunkFile::Open(BytesInAPipe({}).Name().c_str(), "r+", 4), nullptr);
    {
        // A command's output, read and spooled for update.
        iff::ChunkFile* f = iff::ChunkFile::Open(("pipe:cat " + (dir / "small.mc")).c_str(), "r+", 4);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->Seekable());
        EXPECT_EQ(f->FileSize(), 28);
        f->Close();
    }
    // A seek back from the end of a stream has no end to go by.
    {
        BytesInAPipe p(bytes);
        iff::ChunkFile* f = iff::ChunkFile::Open(p.Name().c_str(), "r", 4);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Seek(4, 2), iff::kUnknownEnd);
        f->Close();
    }
    // Compressed bytes from a stream or a memory block reach "zcat" through
    // a feeder thread: the form "compress" writes, and a hand-made one.
    DecoysOnPath decoys;
    const std::string packed = dir / "small.mc.Z";
    const std::vector<uint8_t> z = SmallChunkFile(packed);
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[0], 0x1F);
    EXPECT_EQ(z[1], 0x9D);
    const std::vector<uint8_t> literal = LiteralLzw(bytes);
    EXPECT_EQ(ReadSmall(MemName(literal.data(), long(literal.size()))), "bytes");
    EXPECT_EQ(ReadSmall(BytesInAPipe(literal).Name()), "bytes");
    EXPECT_EQ(ReadSmall("pipe:cat " + packed), "bytes");
    EXPECT_EQ(ReadSmall(BytesInAPipe(z).Name()), "bytes");
    EXPECT_EQ(ReadSmall(MemName(z.data(), long(z.size()))), "bytes");
    EXPECT_EQ(ReadSmall(packed), "bytes");
    // A feeder whose reader stops early ends without harm.
    std::vector<uint8_t> big = z;
    big.resize(1 << 20, 0);
    awIffFile4 early;
    ASSERT_TRUE(early.Open(MemName(big.data(), long(big.size())).c_str(), "r"));
    EXPECT_EQ(early.Close(), 0);
}

TEST(FileLibHandles, DrainsCopyAChildsOutputIntoAStream) {
    char buffer[64] = {};
    FILE* memory = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(memory, nullptr);
    filelib::Pipe p = filelib::CfOpenFilter({"tr", "a-z", "A-Z"}, "w", memory, true, {}, true);
    ASSERT_NE(p.stream, nullptr);
    std::fputs("quiet", p.stream);
    EXPECT_EQ(filelib::CfClosePipe(p), 0);
    EXPECT_STREQ(buffer, "QUIET");
}

}  // namespace

namespace {

TEST(FilePath, NormalisesAndSplits) {
    struct Case {
        const char* text;
        const char* path;
        const char* directory;
        const char* file;
        const char* base;
        const char* extension;
        bool absolute;
    } cases[] = {
        {"C:/dir//sub/", "C:\\dir\\sub", "C:\\dir", "sub", "sub", "", true},
        {"C:\\", "C:\\", "C:\\", "", "", "", true},
        {"\\\\server\\share\\dir\\file.txt", "\\\\server\\share\\dir\\file.txt", "\\\\server\\share\\dir", "file.txt",
         "file", "txt", true},
        {"a\\b\\..\\c", "a\\c", "a", "c", "c", "", false},
        {".\\..\\c", "..\\c", "..", "c", "c", "", false},
        {"..\\..\\c", "..\\..\\c", "..\\..", "c", "c", "", false},
        {".hidden", ".hidden", "", ".hidden", "", "hidden", false},
        {"a.", "a.", "", "a.", "a", "", false},
        {"a.b.c", "a.b.c", "", "a.b.c", "a.b", "c", false},
        {"relative\\file", "relative\\file", "relative", "file", "file", "", false},
        {"C:file", "C:file", "C:", "file", "file", "", false},
        {"C:\\file", "C:\\file", "C:\\", "file", "file", "", true},
    };
    for (const Case& c : cases) {
        const awFilePath p(c.text);
        EXPECT_EQ(p.GetPath(), c.path) << c.text;
        EXPECT_EQ(p.GetDirectory(), c.directory) << c.text;
        EXPECT_EQ(p.GetFileName(), c.file) << c.text;
        EXPECT_EQ(p.GetBaseName(), c.base) << c.text;
        EXPECT_EQ(p.GetExtension(), c.extension) << c.text;
        EXPECT_EQ(p.IsAbsolute(), c.absolute) << c.text;
    }
    EXPECT_EQ(awFilePath("\\\\server\\share\\x").GetDrive(), "\\\\server\\share");
    EXPECT_EQ(awFilePath("cacheFrame10Tick125.mc", '/').GetBaseName(), "cacheFrame10Tick125");
}

// Paths are split by character, not by byte: a name beyond ASCII keeps
// every character in its parts.
TEST(FilePath, NamesBeyondAsciiSplitByCharacter) {
    const awFilePath p(
        "C:/donn\xC3\xA9"
        "es//\xE5\xBD\xA2/\xC3\xA9t\xC3\xA9.m\xC3\xA7/");
    EXPECT_EQ(p.GetPath(),
              "C:\\donn\xC3\xA9"
              "es\\\xE5\xBD\xA2\\\xC3\xA9t\xC3\xA9.m\xC3\xA7");
    EXPECT_EQ(p.GetDirectory(),
              "C:\\donn\xC3\xA9"
              "es\\\xE5\xBD\xA2");
    EXPECT_EQ(p.GetBaseName(), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(p.GetExtension(), "m\xC3\xA7");
    EXPECT_EQ(p.GetText().Length(), 19u);  // code units, not bytes
}

TEST(FilePath, StatusValues) {
    const awFileStatus empty;
    EXPECT_EQ(empty.GetCode(), 0);
    EXPECT_EQ(empty.GetMessage(), "");
    const std::string long_text(1000, 'q');
    awFileStatus s(5, "%s: %d", long_text.c_str(), 42);
    EXPECT_EQ(s.GetMessage(), long_text + ": 42");
    awFileStatus copy;
    copy = s;
    EXPECT_EQ(copy.GetCode(), 5);
    EXPECT_EQ(copy.GetMessage(), s.GetMessage());
    // A wide format gives the same message; an empty one none.
    const awFileStatus wide(7, L"%ls at %d", L"No Overwrite", 3);
    EXPECT_EQ(wide.GetCode(), 7);
    EXPECT_EQ(wide.GetMessage(), "No Overwrite at 3");
    EXPECT_EQ(awFileStatus(4, L"").GetMessage(), "");
    // The empty format comes from elsewhere, as a caller's does.
    const std::string empty_format;
    EXPECT_EQ(awFileStatus(4, empty_format.c_str()).GetMessage(), "");
}

}  // namespace

namespace {

TEST(FileResources, CopyListAndRemoveTrees) {
    TempDir dir;
    std::filesystem::create_directories(dir / "src/sub");
    std::ofstream(dir / "src/a.mc") << "aaaa";
    std::ofstream(dir / "src/sub/b.mc") << std::string(10000, 'b');  // more than one copy block
    std::filesystem::create_directories(dir / "dst");                // an existing destination is entered
    EXPECT_EQ(awFileResourceStartUp().Initialize().GetCode(), 0);
    EXPECT_EQ(&awFileResourceStartUp(), &awFileResourceStartUp());
    awFileSystem& fs = awFileSystem::Get();
    auto src = fs.CreateHandle(dir / "src");
    auto dst = fs.CreateHandle(dir / "dst");
    ASSERT_EQ(src->CopyTo(*dst).GetCode(), 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "dst/sub/b.mc"), 10000u);
    std::ifstream a(dir / "dst/a.mc");
    std::string text;
    a >> text;
    EXPECT_EQ(text, "aaaa");
    std::vector<std::string> names;
    ASSERT_EQ(src->List(names, true).GetCode(), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), dir / "src/."), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), dir / "src/a.mc"), names.end());
    auto file = fs.CreateHandle(dir / "src/a.mc");
    EXPECT_EQ(file->List(names, false).GetCode(), kAwNotDirectory);
    auto same = fs.CreateHandle(dir / "src/a.mc");
    const awFileStatus onto_itself = file->CopyTo(*same);
    EXPECT_EQ(onto_itself.GetCode(), kAwNoOverwrite);
    EXPECT_EQ(onto_itself.GetMessage(), "No Overwrite permission");
    ASSERT_EQ(file->Resource().Open(kAwRead).GetCode(), 0);
    EXPECT_EQ(file->CopyTo(*dst).GetCode(), kAwIsOpen);
    file->Resource().Close();
    EXPECT_EQ(dst->Resource().Remove().GetCode(), kAwDirectoryNotEmpty);
    EXPECT_EQ(dst->Remove().GetCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "dst"));
    awFileInfo info;
    ASSERT_EQ(fs.CreateResource(dir / "dst")->GetInfo(info).GetCode(), 0);
    EXPECT_FALSE(info.exists);
    ASSERT_EQ(fs.CreateResource("file://" + dir.path + "/src/a.mc")->GetInfo(info).GetCode(), 0);
    EXPECT_TRUE(info.is_file);
    EXPECT_EQ(info.size, 4);
    auto missing = fs.CreateResource(dir / "none.mc");
    EXPECT_EQ(missing->Open(kAwRead).GetCode(), kAwDoesNotExist);
    auto deep = fs.CreateResource(dir / "x/y/z");
    EXPECT_EQ(deep->MakeDirectories().GetCode(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));
    EXPECT_EQ(deep->GetName(), "z");
    EXPECT_EQ(deep->GetDirectory(), dir / "x/y/");
    auto temp = fs.CreateResource(dir / "tmp");
    ASSERT_EQ(temp->OpenTemporary(kAwWrite).GetCode(), 0);
    EXPECT_EQ(temp->GetPath().rfind(dir / "tmp", 0), 0u);
    size_t written = 0;
    EXPECT_EQ(temp->Write("x", 1, written).GetCode(), 0);
    temp->Close();
    EXPECT_TRUE(std::filesystem::exists(temp->GetPath()));
}

}  // namespace

namespace {

// An in-memory transport for "mem:" paths that provides only what a
// transport must: the base's other operations answer for it.
std::string g_memory_file;

class MemoryResource : public awFileResource {
public:
    explicit MemoryResource(std::string path) : path_(std::move(path)) {}
    awFileStatus Read(void* buffer, size_t count, size_t& got) override {
        got = std::min(count, g_memory_file.size() - at_);
        std::memcpy(buffer, g_memory_file.data() + at_, got);
        at_ += got;
        return at_ == g_memory_file.size() ? awStatusOf(kAwEndOfFile) : awFileStatus();
    }
    awFileStatus Write(const void* bytes, size_t count, size_t& written) override {
        g_memory_file.append(static_cast<const char*>(bytes), count);
        written = count;
        return awFileStatus();
    }
    awFileStatus Open(int mode) override {
        if (mode & kAwWrite) g_memory_file.clear();
        open_ = true;
        at_ = 0;
        return awFileStatus();
    }
    awFileStatus Close() override {
        open_ = false;
        return awFileStatus();
    }
    awFileStatus MakeDirectory() override { return awStatusOf(kAwNotImplemented); }
    awFileStatus List(std::vector<std::string>&, bool) override { return awStatusOf(kAwNotDirectory); }
    awFileStatus Remove() override { return awFileStatus(); }
    bool IsDirectory() override { return false; }
    bool IsOpen() const override { return open_; }
    std::string GetPath() const override { return path_; }
    std::string GetDirectory() const override { return "mem:"; }
    std::string GetName() const override { return path_.substr(4); }
    char GetSeparator() const override { return '|'; }
    std::string GetTransportName() const override { return "MemoryTransport"; }
    awFileStatus GetInfo(awFileInfo& info) override {
        info = awFileInfo();
        info.exists = info.is_file = true;
        info.size = int64_t(g_memory_file.size());
        return awFileStatus();
    }

private:
    std::string path_;
    size_t at_ = 0;
    bool open_ = false;
};

class MemoryTransport : public awFileTransport {
public:
    std::unique_ptr<awFileResource> Create(const std::string& path) override {
        return path.rfind("mem:", 0) == 0 ? std::make_unique<MemoryResource>(path) : nullptr;
    }
};

// A registered transport answers for its paths before the local one, which
// takes every other path; what a transport leaves out answers "not
// implemented"; files copy between transports in blocks up to the end.
TEST(FileResources, TransportsAndTheBaseOperations) {
    awFileSystem& fs = awFileSystem::Get();
    fs.RegisterTransport(std::make_unique<MemoryTransport>());
    TempDir dir;
    EXPECT_EQ(fs.CreateResource("mem:take")->GetTransportName(), "MemoryTransport");
    EXPECT_EQ(fs.CreateResource(dir / "take")->GetTransportName(), "LocalFileTransport");

    auto memory = fs.CreateResource("mem:take");
    struct Case {
        const char* what;
        awFileStatus status;
        const char* message;
    } cases[] = {
        {"temporary directory", memory->MakeTemporaryDirectory(), "This function is not implemented."},
        {"directories", memory->MakeDirectories(), "This function is not implemented."},
        {"temporary file", memory->OpenTemporary(kAwWrite), "This function is not implemented. mode=8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status.GetCode(), -1) << c.what;
        EXPECT_EQ(c.status.GetMessage(), c.message) << c.what;
    }
    awFileInfo info;
    const awFileStatus owner = memory->GetOwnerAndGroup(info);
    EXPECT_EQ(owner.GetCode(), -1);
    EXPECT_EQ(owner.GetMessage(), "This function still not supported.");
    EXPECT_EQ(info.owner, "Unknown");
    EXPECT_EQ(info.group, "Unknown");
    EXPECT_EQ(awStatusOf(kAwParentOfRoot).GetMessage(), "Cannot become the parent of a root directory");
    EXPECT_EQ(awStatusOf(0).GetMessage(), "");

    // More than one block, through the handles, both ways.
    g_memory_file = std::string(9000, 'm') + "end";
    auto source = fs.CreateHandle("mem:take");
    auto local = fs.CreateHandle(dir / "copied.bin");
    ASSERT_EQ(source->CopyTo(*local).GetCode(), 0);
    std::ifstream in(dir / "copied.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), g_memory_file);
    const std::string copied = g_memory_file;
    g_memory_file.clear();
    ASSERT_EQ(local->CopyTo(*source).GetCode(), 0);
    EXPECT_EQ(g_memory_file, copied);
    // An open source is not copied, and not moved.
    ASSERT_EQ(source->Resource().Open(kAwRead).GetCode(), 0);
    EXPECT_EQ(source->CopyTo(*local).GetCode(), kAwIsOpen);
    EXPECT_EQ(source->Resource().MoveTo(local->Resource()).GetCode(), kAwIsOpen);
    source->Resource().Close();
}

}  // namespace

// The last error is each thread's own: two threads failing in different
// ways at once each read back their own error.
TEST(FileLib, EachThreadReadsItsOwnLastError) {
    constexpr int kRounds = 20000;
    int mismatches[2] = {0, 0};
    auto fail = [&](int which) {
        for (int i = 0; i < kRounds; i++) {
            if (which == 0) {
                filelib::CfFindFile("found.txt", "w");
                mismatches[0] += iff::fileLibError != filelib::kNotReadMode;
            } else {
                filelib::CfFindFile("", "r");
                mismatches[1] += iff::fileLibError != filelib::kNoName;
            }
        }
    };
    std::thread a(fail, 0), b(fail, 1);
    a.join();
    b.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

// A driver look-up on one thread leaves the search list another thread
// made current in place: that thread keeps finding its files.
TEST(FileLib, DriverLookUpsLeaveTheCurrentSearchList) {
    TempDir dir;
    std::ofstream(dir / "found.txt") << "x";
    filelib::SearchList* list = filelib::CfNewSearchList(dir.path.c_str());
    filelib::SearchList* previous = filelib::CfSetSearchList(list);
    constexpr int kRounds = 5000;
    int misses = 0;
    std::thread finder([&] {
        for (int i = 0; i < kRounds; i++) misses += filelib::CfFindFile("found.txt", "r") == nullptr;
    });
    std::thread drivers([] {
        for (int i = 0; i < kRounds; i++) filelib::CfFindDriver("no-such-host");
    });
    finder.join();
    drivers.join();
    EXPECT_EQ(misses, 0);
    filelib::CfSetSearchList(previous);
    filelib::CfFreeSearchList(list);
}
